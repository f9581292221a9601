#!/usr/bin/env bash
# Keys typed just before a save press are kept: in the real window a sentence
# is typed through the X server at about 1,000 keys a second into the task
# player's answer box (the email task of the sample set "Writing 1"), faster
# than the page takes it in, and "기록 저장" is clicked 20 ms and 100 ms after
# the last key. The entry stored at each press (read from the database) and
# what the box holds afterwards must together be the sentence: the box keeps
# the keys that came after the press, and none is lost at the seam. The page's
# side is ui/bench/keySeamChecksBench.ts.
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# The X server, the program and the typing are held to two CPUs, as on a busy
# machine, so that the keys come faster than the page takes them in.
if [ -z "${KEY_SEAM_ON_TWO_CPUS:-}" ]; then
  cpus=$(taskset -pc $$ | sed 's/.*: //')
  two=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
  echo "held to CPUs $two (of $cpus)"
  KEY_SEAM_ON_TWO_CPUS=1 exec taskset -c "$two" bash "$0" "$@"
fi
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
. "$root/tests/gui/lib/window.sh"
app=${QUARROW_APP:-$root/build/quarrow-app}
window_work key-seam
window_sandbox "$work"
unset QUARROW_PRINT_TO

QUARROW_START_URL="/bench.html?suite=keySeamChecks" timeout 300 "$app" >"$work/app.log" 2>"$work/app-err.log" &
pid=$!
wait_for_window "$pid"
read -r wx wy < <(xwininfo -id "$wid" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} END {print x+0, y+0}')

# Answers each "SEAM ready <delay> <x> <y> <text>": the pointer rests on the
# button while the sentence is typed, and the click follows the last key.
handled=0
text=""
while kill -0 "$pid" 2>/dev/null; do
  ready=$(cat "$work/app.log" "$work/app-err.log" | grep -a -o 'SEAM ready .*' | sed -n "$((handled + 1))p" || true)
  if [ -z "$ready" ]; then
    sleep 0.05
    continue
  fi
  handled=$((handled + 1))
  read -r delay x y text <<<"${ready#SEAM ready }"
  timeout 10 xdotool windowfocus --sync "$wid" || fail "the window could not be given the keyboard focus"
  xdotool mousemove "$((wx + x))" "$((wy + y))"
  xdotool type --delay 1 "$text"
  xdotool sleep "$(printf '0.%03d' "$delay")" click 1
done
wait "$pid" || true
pid=""
logs=$(cat "$work/app.log" "$work/app-err.log")
line=$(grep -a -o 'BENCH keySeamChecks .*' <<<"$logs" | tail -n 1 || true)
[ -n "$line" ] || fail "the page printed no result: $(tail -n 20 <<<"$logs")"
echo "$line"
grep -a -o 'SEAM box .*' <<<"$logs" >"$work/boxes" || true
sqlite3 "$XDG_DATA_HOME/com.quarrow.app/vrno.db" "SELECT json_group_array(body) FROM (SELECT body FROM practice_entry ORDER BY id)" >"$work/stored"

python3 - "${line#BENCH keySeamChecks }" "$work/boxes" "$work/stored" "$text" <<'PY' || fail "a key typed around a save press was lost"
import json, sys
figures = json.loads(sys.argv[1])
assert "error" not in figures, figures
boxes = []
for row in open(sys.argv[2]):
    _, _, delay, box = row.rstrip("\n").split(" ", 3)
    boxes.append((int(delay), json.loads(box)))
stored = json.loads(open(sys.argv[3]).read())
typed = sys.argv[4]
assert [d for d, _ in boxes] == [20, 100], boxes
assert len(stored) == len(boxes), (stored, boxes)
bad = []
for (delay, box), body in zip(boxes, stored):
    # The entry is the answer trimmed, so white space at the seam may go from it.
    whole = typed.endswith(box) and typed[: len(typed) - len(box)].strip() == body
    print("press %3d ms after the last key: stored %r, box %r%s" % (delay, body, box, "" if whole else "  <- keys lost"))
    if not whole:
        bad.append(delay)
assert not bad, bad
PY
echo "ok: every key typed before and after a save press 20 ms and 100 ms after the last key is in the entry or the box"
