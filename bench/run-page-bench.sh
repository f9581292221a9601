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
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
home=$(mktemp -d /tmp/quarrow-bench-XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home"/{home,data,state,config,run}
chmod 700 "$home/run"

env HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
  XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  QUARROW_START_URL="/bench.html?suite=$suite&dir=$home" \
  timeout "${BENCH_TIMEOUT:-120}" "$app" >"$home/out.log" 2>"$home/err.log" || true

# The page's console reaches standard output or standard error depending on the WebKit build.
line=$(cat "$home/out.log" "$home/err.log" | grep -a -o "BENCH $suite .*" | tail -n 1 || true)
if [ -z "$line" ]; then
  echo "no BENCH line from suite $suite" >&2
  tail -n 20 "$home/out.log" "$home/err.log" >&2 || true
  exit 1
fi
echo "$line"
