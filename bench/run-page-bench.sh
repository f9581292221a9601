#!/usr/bin/env bash
# Runs one page benchmark suite inside quarrow-app's own web view and prints its
# "BENCH <suite> <json>" line. Usage: bench/run-page-bench.sh <suite>
# The page gets the run's temporary folder as "dir" for scratch files.
#   QUARROW_APP   the program (default build/quarrow-app)
#   BENCH_TIMEOUT seconds before giving up (default 120)
set -euo pipefail
suite=${1:?usage: $0 <suite>}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
home=$(mktemp -d /tmp/quarrow-bench-XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home"/{home,data,state,config,run}
chmod 700 "$home/run"

# The tasks suite sends recordings to a loopback Gemini server that answers at
# once with the time the request arrived, with the key in a private keyring on a
# session bus of its own.
launcher=()
extra_env=()
server_pid=""
if [ "$suite" = tasks ]; then
  python3 - "$home/port" >"$home/server.log" 2>&1 <<'PY' &
import http.server, json, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        # When the whole request had arrived (wall clock, ms), for the page to compare with its own start.
        arrived = time.time() * 1000
        text = json.dumps({"transcript": "bench", "overall": 4, "arrivedAtMs": arrived})
        reply = json.dumps({"candidates": [{"content": {"parts": [{"text": text}]}}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$home"' EXIT
  for _ in $(seq 1 50); do [ -s "$home/port" ] && break; sleep 0.1; done
  extra_env=(QUARROW_GEMINI_BASE_URL="http://127.0.0.1:$(cat "$home/port")")
  launcher=(dbus-run-session -- sh "$root/tests/standins/private-keyring.sh")
fi

# The writer's job suite runs stand-in "claude" and "codex" tools from
# "<dir>/bin" (the page writes their replies there) and watches when the
# process group of the tool it cancels is gone.
watcher_pid=""
if [ "$suite" = writerJobs ]; then
  mkdir -p "$home/bin"
  for tool in claude codex; do
    { echo "#!$(command -v node)"; cat "$root/ui/test-support/writerStandins/writerTool.cjs"; } >"$home/bin/$tool"
    chmod 755 "$home/bin/$tool"
  done
  extra_env+=(PATH="$home/bin:$PATH" WRITER_STANDIN_CONFIG="$home/bin/writer-config.csv")
  (
    while [ ! -s "$home/bin/sleeping.pgid" ]; do sleep 0.01; done
    group=$(cat "$home/bin/sleeping.pgid")
    while kill -0 -- "-$group" 2>/dev/null; do sleep 0.002; done
    date +%s%3N >"$home/group-gone"
  ) &
  watcher_pid=$!
  trap 'kill "$watcher_pid" 2>/dev/null || true; rm -rf "$home"' EXIT
fi

env HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
  XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  QUARROW_START_URL="/bench.html?suite=$suite&dir=$home" ${extra_env[@]+"${extra_env[@]}"} \
  ${launcher[@]+"${launcher[@]}"} timeout "${BENCH_TIMEOUT:-120}" "$app" >"$home/out.log" 2>"$home/err.log" || true

# The page's console reaches standard output or standard error depending on the WebKit build.
line=$(cat "$home/out.log" "$home/err.log" | grep -a -o "BENCH $suite .*" | tail -n 1 || true)
if [ -z "$line" ]; then
  echo "no BENCH line from suite $suite" >&2
  tail -n 20 "$home/out.log" "$home/err.log" >&2 || true
  exit 1
fi
if [ "$suite" = writerJobs ] && [ -s "$home/group-gone" ]; then
  # Milliseconds from the cancel to the cancelled tool's process group being gone.
  line=$(python3 -c 'import json, sys
head, _, body = sys.argv[1].partition("{")
figures = json.loads("{" + body)
if "cancel_epoch_ms" in figures:
    figures["cancel_to_group_gone_ms"] = int(sys.argv[2]) - figures["cancel_epoch_ms"]
print(head + json.dumps(figures))' "$line" "$(cat "$home/group-gone")")
fi
echo "$line"
