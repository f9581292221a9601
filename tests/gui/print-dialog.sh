#!/usr/bin/env bash
# The print dialog of the real window: accepting it prints into the learner's
# Documents folder under the set's and sheets' name, not "output.pdf" in the
# working folder, and the print window keeps its title.
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
source "$root/tests/gui/lib/window.sh"
window_work print-dialog
window_sandbox "$work"
unset QUARROW_START_URL QUARROW_PRINT_TO

fail() {
  echo "FAIL: $*" >&2
  [ -e "$work/print.err" ] && tail -n 20 "$work/print.err" >&2
  exit 1
}

documents="$HOME/Documents"
mkdir -p "$documents" "$work/cwd"
# The print page of the bench names its sheet "Volcanoes · 세 모듈 모두 · 문제지".
expected="$documents/Volcanoes · 세 모듈 모두 · 문제지.pdf"
(cd "$work/cwd" && LANG=C.UTF-8 QUARROW_START_URL="/bench.html?suite=print" exec timeout 60 "$app") >"$work/print.out" 2>"$work/print.err" &
pid=$!

dialog=""
for _ in $(seq 1 300); do
  dialog=$(xdotool search --onlyvisible --name '^Print$' 2>/dev/null | head -n 1) || true
  [ -n "$dialog" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before the print dialog appeared"
  sleep 0.1
done
[ -n "$dialog" ] || fail "no print dialog appeared"
xdotool search --name '^인쇄$' >/dev/null 2>&1 || fail "the print window lost its title 인쇄"
sleep 0.5
# No window manager runs under Xvfb: focus the dialog directly, choose its
# only printer "Print to File" (the first row of the list), then accept it.
xdotool windowfocus --sync "$dialog"
xdotool mousemove --window "$dialog" 83 86 click 1
sleep 0.5
xdotool key --clearmodifiers Return

for _ in $(seq 1 100); do
  [ -s "$expected" ] && tail -c 16 "$expected" | grep -q '%%EOF' && break
  sleep 0.1
done
wait "$pid" || true
pid=""
[ -s "$expected" ] || fail "nothing printed to $expected; found: $(find "$work" -name '*.pdf' -printf '%P ' 2>/dev/null)"
[ -z "$(find "$work/cwd" -name '*.pdf')" ] || fail "a PDF landed in the working folder"
title=$(pdfinfo "$expected" | sed -n 's/^Title: *//p')
[ "$title" = "Volcanoes · 세 모듈 모두 · 문제지" ] || fail "the PDF's title is \"$title\""
echo "ok: the print dialog printed into Documents as \"$(basename "$expected")\", titled as the set and its sheets"
