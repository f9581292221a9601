#!/usr/bin/env bash
# A window saved at 1600x1000 on a larger screen, reopened on a 1100x700 one:
# it opens wholly on the screen, cut to the screen's size.
#   QUARROW_APP  the program (default build/quarrow-app)
#   QUARROW_SMALL_SCREEN_SHOT  a file: a screenshot of the screen with the window
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# An X server of its own at 1100x700, also when started on a display of another size.
if [ -z "${DISPLAY:-}" ] || [ "${QUARROW_SCREEN_SIZE:-}" != 1100x700 ]; then
  QUARROW_SCREEN_SIZE=1100x700 exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
source "$root/tests/gui/lib/window.sh"
window_work small-screen
window_sandbox "$work"
unset QUARROW_START_URL QUARROW_PRINT_TO

fail() {
  echo "FAIL: $*" >&2
  [ -e "$work/app.err" ] && { echo "--- app.err" >&2; tail -n 20 "$work/app.err" >&2; }
  exit 1
}
pass() { echo "ok: $*"; }

read -r sw sh < <(xwininfo -root | awk -F: '/Width/{w=$2} /Height/{h=$2} END {print w+0, h+0}')
[ "$sw $sh" = "1100 700" ] || fail "the screen is ${sw}x${sh}, not 1100x700"

mkdir -p "$XDG_DATA_HOME/com.quarrow.app"
cat >"$XDG_DATA_HOME/com.quarrow.app/.window-state.json" <<'EOF'
{"main": {"width": 1600, "height": 1000, "x": 80, "y": 40, "maximized": false, "visible": true, "decorated": false, "fullscreen": false}}
EOF

"$app" >"$work/app.out" 2>>"$work/app.err" &
pid=$!
wait_for_window "$pid"

# Width, height, x and y of the window as the X server has it.
geometry() { xwininfo -id "$wid" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} /Width/{w=$2} /Height/{h=$2} END {print w+0, h+0, x+0, y+0}'; }
inside() { [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ]; }
for _ in $(seq 1 300); do
  read -r w h x y < <(geometry)
  inside && [ "$w $h" = "1100 700" ] && break
  sleep 0.1
done
inside || fail "the window ${w}x${h} at ($x, $y) runs past the ${sw}x${sh} screen"
[ "$w $h" = "1100 700" ] || fail "the window is ${w}x${h}, not cut to the screen's 1100x700"
pass "saved 1600x1000 at (80, 40), opened ${w}x${h} at ($x, $y) on the ${sw}x${sh} screen"

if [ -n "${QUARROW_SMALL_SCREEN_SHOT:-}" ]; then
  # The page drawn, then the screen as the learner sees it.
  for _ in $(seq 1 60); do
    import -window root "$QUARROW_SMALL_SCREEN_SHOT" 2>/dev/null || true
    [ "$(convert "$QUARROW_SMALL_SCREEN_SHOT" -format %k info: 2>/dev/null || echo 0)" -ge 16 ] && break
    sleep 0.5
  done
fi

kill -TERM "$pid"
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the window did not close within 30 s"
wait "$pid" || fail "the program exited with status $?"
pid=""
echo "gui small-screen test passed"
