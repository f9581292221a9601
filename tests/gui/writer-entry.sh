#!/usr/bin/env bash
# The set writer's sidebar entry: in the window's own web view it sits in the
# library group and opens the writer's page with its form; in the real window
# a mouse click on it makes it the current page's entry in place of the home's.
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}

line=$(bash "$root/bench/run-page-bench.sh" writerEntryChecks)
echo "$line"
json=${line#BENCH writerEntryChecks }
python3 - "$json" <<'PY'
import json, sys
got = json.loads(sys.argv[1])
want = {"writer_entry": 1, "entry_in_library_group": 1, "writer_page": 1, "entry_active": 1, "form_shown": 1}
bad = {k: got.get(k) for k, v in want.items() if got.get(k) != v}
if bad:
    sys.exit(f"FAIL: {bad}")
print("ok: the sidebar's set writer entry opens the writer's page in the web view")
PY

source "$root/tests/gui/lib/window.sh"
window_work writer-entry
window_sandbox "$work"
unset QUARROW_START_URL QUARROW_PRINT_TO
fail() {
  echo "FAIL: $*" >&2
  tail -n 20 "$work/app.err" >&2 || true
  exit 1
}

"$app" >"$work/app.out" 2>"$work/app.err" &
pid=$!
wait_for_window "$pid"
read -r wx wy < <(xwininfo -id "$wid" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} END {print x+0, y+0}')

# The sidebar's entries under the 38-pixel title bar: "홈", "전체 세트", then
# "세트 만들기", 33 pixels apart. Their right end shows only the entry's
# background: the accent colour on the current page's entry.
home_y=$((wy + 96))
writer_y=$((wy + 162))
right_x=$((wx + 200))
pixel() {
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -format "%[pixel:p{$1,$2}]" info:
}
# Until the page has painted its sidebar, the window is black, then white.
home_on=""
writer_off=""
for _ in $(seq 1 150); do
  home_on=$(pixel "$right_x" "$home_y")
  writer_off=$(pixel "$right_x" "$writer_y")
  unpainted='^(gray\((0|255)\)|srgb\((0,0,0|255,255,255)\))$'
  if ! [[ "$home_on" =~ $unpainted || "$writer_off" =~ $unpainted ]] && [ "$home_on" != "$writer_off" ]; then break; fi
  sleep 0.2
done
[ "$home_on" != "$writer_off" ] || fail "the home entry does not stand out from the writer's ($home_on)"

xdotool mousemove "$((wx + 100))" "$writer_y" click 1
changed=0
for _ in $(seq 1 150); do
  if [ "$(pixel "$right_x" "$writer_y")" = "$home_on" ] && [ "$(pixel "$right_x" "$home_y")" = "$writer_off" ]; then
    changed=1
    break
  fi
  sleep 0.2
done
[ "$changed" -eq 1 ] || fail "before: home $home_on, writer $writer_off; after the click the writer's entry is $(pixel "$right_x" "$writer_y"), the home's $(pixel "$right_x" "$home_y")"
echo "ok: a click on the sidebar's set writer entry in the window makes it the current page's entry"
kill -TERM "$pid"
wait "$pid" || true
pid=""
