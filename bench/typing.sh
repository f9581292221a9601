#!/usr/bin/env bash
# How many keys a second the page's text fields take in under real typing,
# each beside a bare <textarea> in the same web view and the same run. The
# page (ui/bench/typingBench.ts) opens each field in turn and prints
# "TYPING ready <field> <text>"; this script then types the text with xdotool
# into the focused window, so that the keys come through the X server, GTK and
# the web view's own key path, and the page times each key's arrival in the
# field. Fields: the bare textarea, the task player's answer box (the email
# task of the sample set "Writing 1"), a Complete-the-Words blank of the test
# player and the library search; besides these, a bare textarea in the task
# player's layout and one fixed above it show whether a slow answer box loses
# its time to the page's code or to laying out and painting the player.
# Prints per field the keys taken in a second, the ratio to the bare textarea
# and the keys lost, then the BENCH line.
#   QUARROW_APP         the program (default build/quarrow-app)
#   BENCH_KEY_DELAY_MS  xdotool's delay between keys (default 3, which sends above 200 a second)
#   BENCH_TWO_CPUS      set to 1 to hold the X server and the program to CPUs 0 and 1
#   BENCH_TIMEOUT       seconds before giving up (default 900: a slow field takes minutes on a busy machine)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
two_cpus=${BENCH_TWO_CPUS:-0}
# Held before the X server starts, so that the server runs on the two CPUs too.
if [ "$two_cpus" = 1 ] && [ -z "${BENCH_HELD_TO_TWO_CPUS:-}" ]; then
  BENCH_HELD_TO_TWO_CPUS=1 exec taskset -c 0,1 bash "$0" "$@"
fi
. "$root/bench/display-session.sh"
. "$root/tests/gui/lib/window.sh"
app=${QUARROW_APP:-$root/build/quarrow-app}
delay=${BENCH_KEY_DELAY_MS:-3}
launcher=()
if [ "$two_cpus" = 1 ]; then
  # Only the X server and the program stay on the two CPUs: the typing is the
  # learner's keyboard, not the machine's work.
  taskset -pc "0-$(($(nproc --all) - 1))" $$ >/dev/null
  launcher=(taskset -c 0,1)
fi
window_work typing
window_sandbox "$work"

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) CPUs$([ "$two_cpus" = 1 ] && echo "; X server and program on CPUs 0 and 1")"
QUARROW_START_URL="/bench.html?suite=typing" ${launcher[@]+"${launcher[@]}"} \
  timeout "${BENCH_TIMEOUT:-900}" "$app" >"$work/app.log" 2>"$work/app-err.log" &
pid=$!
wait_for_window "$pid"

# Types each text the page asks for, and notes when the sending began and
# ended (wall clock, ms): "<field> <start> <end> <keys>".
handled=0
line=""
: >"$work/sent"
while true; do
  logs=$(cat "$work/app.log" "$work/app-err.log")
  line=$(grep -a -o 'BENCH typing .*' <<<"$logs" | tail -n 1 || true)
  [ -n "$line" ] && break
  ready=$(grep -a -o 'TYPING ready .*' <<<"$logs" | sed -n "$((handled + 1))p" || true)
  if [ -n "$ready" ]; then
    handled=$((handled + 1))
    ready=${ready#TYPING ready }
    field=${ready%% *}
    text=${ready#* }
    timeout 10 xdotool windowfocus --sync "$wid" || fail "the window could not be given the keyboard focus"
    start=$(date +%s%3N)
    xdotool type --delay "$delay" "$text"
    echo "$field $start $(date +%s%3N) ${#text}" >>"$work/sent"
    continue
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
wait "$pid" || true
pid=""
# The program may have printed its figures just before it ended.
[ -n "$line" ] || line=$(cat "$work/app.log" "$work/app-err.log" | grep -a -o 'BENCH typing .*' | tail -n 1 || true)
[ -n "$line" ] || fail "the page printed no typing figures"

python3 - "${line#BENCH typing }" "$work/sent" <<'PY' || exit 1
import json, sys
figures = json.loads(sys.argv[1])
if "error" in figures:
    sys.exit("the typing benchmark failed: " + figures["error"])
sent = {}
for row in open(sys.argv[2]):
    field, start, end, keys = row.split()
    sent[field] = (int(start), int(end), int(keys))
labels = {
    "plain": "bare <textarea>",
    "task": "task player answer box (Writing 1, email)",
    "inlayout": "bare <textarea> in the task player's layout",
    "overlay": "bare <textarea> fixed over the task player",
    "test": "test player blank (Complete the Words)",
    "library": "library search",
}
for field, label in labels.items():
    start, end, keys = sent[field]
    sent_rate = keys * 1000 / max(end - start, 1)
    behind = figures[field + "_last_ms"] - end
    figures[field + "_sent_keys_per_s"] = round(sent_rate, 1)
    figures[field + "_behind_ms"] = behind
    print("%-45s %6.1f keys/s  %5.2fx the bare textarea  lost %d  (sent at %.0f keys/s; last key in %d ms after the"
          " last sent; longest wait between keys %d ms)"
          % (label + ":", figures[field + "_keys_per_s"], figures[field + "_ratio"], figures[field + "_lost"],
             sent_rate, behind, figures[field + "_max_gap_ms"]))
    if sent_rate < 200:
        print("  (sent below 200 keys/s: the machine is busy, or lower BENCH_KEY_DELAY_MS)")
print("goal: each field 0.9x the bare textarea or better, on two CPUs")
print("BENCH typing " + json.dumps(figures))
PY
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
