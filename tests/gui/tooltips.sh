#!/usr/bin/env bash
# The printer button's tooltip in the real window, with the real pointer: it
# shows (drawn by the page, above the button) while the pointer rests on the
# button, and neither it nor a tooltip of the web view's own covers the menu
# the press opened, while the pointer stays on the button.
#   QUARROW_APP  the program (default build/quarrow-app)
#   QUARROW_TOOLTIP_SHOTS  a folder: screenshots of the screen before and after the press
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
. "$root/tests/gui/lib/window.sh"
app=${QUARROW_APP:-$root/build/quarrow-app}
window_work tooltips
window_sandbox "$work"

shot() {
  [ -n "${QUARROW_TOOLTIP_SHOTS:-}" ] && import -window root "$QUARROW_TOOLTIP_SHOTS/$1.png" 2>/dev/null || true
}

QUARROW_START_URL="/bench.html?suite=tooltipChecks" timeout 300 "$app" >"$work/app.log" 2>"$work/app-err.log" &
pid=$!
wait_for_window "$pid"
ready=""
for _ in $(seq 1 300); do
  ready=$(cat "$work/app.log" "$work/app-err.log" | grep -a -o 'TIPCHECK ready [0-9]* [0-9]*' | tail -n 1 || true)
  [ -n "$ready" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before placing the button"
  sleep 0.1
done
[ -n "$ready" ] || fail "the page did not place the printer button"
read -r _ _ x y <<<"$ready"
# Waits until the page has printed a line, while the program runs.
wait_for_line() {
  for _ in $(seq 1 600); do
    grep -a -q "$1" "$work/app.log" "$work/app-err.log" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before \"$1\""
    sleep 0.1
  done
  fail "the page did not print \"$1\""
}
# Rest on the button until the tooltip shows, then press it and stay.
xdotool mousemove --window "$wid" 10 10
sleep 0.3
xdotool mousemove --window "$wid" "$x" "$y"
wait_for_line 'TIPCHECK shown'
# (Under Xvfb the view presents a change made by a timer with the next pointer event.)
xdotool mousemove --window "$wid" "$((x + 1))" "$y"
sleep 0.5
shot before-press
xdotool click 1
wait_for_line 'TIPCHECK menu'
# A small move on the button, after which a tooltip of the web view's own would show.
xdotool mousemove --window "$wid" "$x" "$y"
sleep 1.5
shot menu-open
wait "$pid" || true
pid=""
line=$(cat "$work/app.log" "$work/app-err.log" | grep -a -o 'BENCH tooltipChecks .*' | tail -n 1 || true)
[ -n "$line" ] || fail "the page printed no tooltip figures"
echo "$line"
python3 - "${line#BENCH tooltipChecks }" <<'PY' || fail "the tooltip covers the menu or does not show: $line"
import json, sys
r = json.loads(sys.argv[1])
assert "error" not in r, r
assert r["native_title"] == 0, r
assert r["tip_before_press"] == 1 and r["tip_above_button"] == 1, r
assert r["menu_opened"] == 1 and r["tip_while_menu_open"] == 0, r
PY
echo "ok: the printer button's tooltip shows above it and stays away while its menu is open"
