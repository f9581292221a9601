#!/usr/bin/env bash
# The print dialog of the real window, reached through the test player's own
# print menu: each print suggests a file in the learner's Documents folder
# named after its job (the set and the sheets), also when it is printed again
# with the fonts already loaded, never the print window's "인쇄" nor
# "output.pdf" in the working folder; the print window keeps its title; a
# cancelled dialog takes the print window with it.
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
  [ -e "$work/print.out" ] && tail -n 20 "$work/print.out" >&2
  exit 1
}

documents="$HOME/Documents"
mkdir -p "$documents" "$work/cwd"
(cd "$work/cwd" && LANG=C.UTF-8 QUARROW_START_URL="/bench.html?suite=printMenu" exec timeout 300 "$app") \
  >"$work/print.out" 2>"$work/print.err" &
pid=$!
# The page's console lines, wherever the program writes them.
logged() { cat "$work/print.out" "$work/print.err" | grep -q -- "$1"; }
wait_for_window "$pid"
main=$wid
for _ in $(seq 1 300); do
  logged 'BENCH-READY printMenu' && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before the player showed its print menu"
  sleep 0.1
done
logged 'BENCH-READY printMenu' || fail "the player's print menu did not appear"

# Presses F8 in the main window: the bench page chooses the next entry of the
# player's print menu. Sets $dialog to the print dialog that opens.
print_next() {
  xdotool windowfocus --sync "$main"
  xdotool key --clearmodifiers F8
  dialog=""
  for _ in $(seq 1 300); do
    dialog=$(xdotool search --onlyvisible --name '^Print$' 2>/dev/null | head -n 1) || true
    [ -n "$dialog" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before the print dialog appeared"
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "no print dialog appeared"
  xdotool search --name '^인쇄$' >/dev/null 2>&1 || fail "the print window lost its title 인쇄"
  # The dialog fills its printer list after it shows.
  wait_for_dark "$printer_row" "the print dialog listed no printer"
  # No window manager runs under Xvfb: the dialog is focused directly.
  xdotool windowfocus --sync "$dialog"
}

# Regions of the dialog (635 x 516): the first printer's name, and the label of its Print button.
printer_row=70x14+46+79
print_label=36x14+562+479

# Waits up to 30 s until the dialog's region WxH+X+Y shows text drawn in black (not greyed out).
wait_for_dark() {
  local dark
  for _ in $(seq 1 300); do
    dark=$(import -window "$dialog" png:- 2>/dev/null |
      convert png:- -crop "$1" +repage -colorspace Gray -threshold 30% -format '%[fx:round(w*h*(1-mean))]' info: 2>/dev/null) || dark=0
    [ "${dark:-0}" -gt 5 ] && return 0
    sleep 0.1
  done
  fail "$2"
}

# Waits up to 30 s until no print window is left.
print_window_gone() {
  for _ in $(seq 1 300); do
    xdotool search --name '^인쇄$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Accepts the dialog with its only printer "Print to File" (the first row of
# the list) and its suggested file, which must be "$1.pdf" in Documents, with
# $1 as the PDF's title.
accept_as() {
  local expected="$documents/$1.pdf"
  xdotool mousemove --window "$dialog" 83 86 click 1
  # Print is offered once the printer is chosen and its settings are in.
  wait_for_dark "$print_label" "the Print button stayed greyed out after choosing the printer"
  xdotool key --clearmodifiers Return
  for _ in $(seq 1 600); do
    [ -s "$expected" ] && tail -c 16 "$expected" | grep -q '%%EOF' && break
    sleep 0.1
  done
  [ -s "$expected" ] || fail "nothing printed to $expected; found: $(find "$work" -name '*.pdf' -printf '%P ' 2>/dev/null)"
  [ -z "$(find "$work/cwd" -name '*.pdf')" ] || fail "a PDF landed in the working folder"
  local title
  title=$(pdfinfo "$expected" | sed -n 's/^Title: *//p')
  [ "$title" = "$1" ] || fail "the PDF's title is \"$title\", not \"$1\""
  print_window_gone || fail "the print window stayed after printing \"$1\""
  # The same name comes again in a later round: no replace question then.
  rm -f "$expected"
}

rounds=("Volcanoes · 문제지" "Volcanoes · 문제지 + 정답" "Volcanoes · 문제지" "Volcanoes · 문제지 + 정답")
for name in "${rounds[@]}"; do
  print_next
  accept_as "$name"
  echo "ok: printed through the player's menu into Documents as \"$name.pdf\""
done

# A cancelled dialog leaves no print window behind.
print_next
xdotool key --clearmodifiers Escape
print_window_gone || fail "the print window stayed after its dialog was cancelled"
[ -z "$(find "$work" -name '*.pdf')" ] || fail "a cancelled print wrote a file"
echo "ok: cancelling the print dialog closes the print window"

xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers q
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
wait "$pid" || true
pid=""
logged 'BENCH printMenu {"prints":5}' || fail "the bench ended with: $(cat "$work/print.out" "$work/print.err" | grep 'BENCH printMenu')"
