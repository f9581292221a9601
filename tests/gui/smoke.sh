#!/usr/bin/env bash
# The real window under X: size, position, frame and icon; the page rendered; a
# later launch that hands over and exits; the saved geometry restored; printing
# to PDF; the desktop entry with its icon.
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
source "$root/tests/gui/lib/window.sh"
window_work smoke
window_sandbox "$work"
mkdir -p "$work/sets"
unset QUARROW_START_URL QUARROW_PRINT_TO

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do [ -e "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}
pass() { echo "ok: $*"; }

start_app() {
  "$app" "$@" >"$work/app.out" 2>>"$work/app.err" &
  pid=$!
  wait_for_window "$pid"
}

# Waits for the process to end after SIGTERM (the close flow saves the window state).
stop_app() {
  kill -TERM "$pid"
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the window did not close within 30 s"
  wait "$pid" || fail "the program exited with status $?"
  pid=""
}

geometry() { xwininfo -id "$wid" | awk -F: '/Absolute upper-left X/{x=$2} /Absolute upper-left Y/{y=$2} /Width/{w=$2} /Height/{h=$2} END {gsub(/ /,"",x); gsub(/ /,"",y); gsub(/ /,"",w); gsub(/ /,"",h); print w"x"h"+"x"+"y}'; }

# --- first start: size, centred position, frame, title, minimum size
start_app
screen=$(xwininfo -root | awk -F: '/Width/{w=$2} /Height/{h=$2} END {gsub(/ /,"",w); gsub(/ /,"",h); print w" "h}')
read -r sw sh <<<"$screen"
expected="1440x920+$(((sw - 1440) / 2))+$(((sh - 920) / 2))"
[ "$(geometry)" = "$expected" ] || fail "first start geometry $(geometry), expected $expected"
pass "window 1440x920 centred ($expected)"
xprop -id "$wid" _MOTIF_WM_HINTS | grep -q '= 0x2, 0x0,' || fail "the window asks for a system frame: $(xprop -id "$wid" _MOTIF_WM_HINTS)"
xprop -id "$wid" WM_NORMAL_HINTS | grep -q 'minimum size: 1100 by 700' || fail "no 1100x700 minimum size"
xprop -id "$wid" _NET_WM_NAME | grep -q '"lintaVARNO"' || fail "wrong title"
pass "undecorated, titled lintaVARNO, minimum 1100x700"
icon_sizes=$(python3 "$root/tests/gui/lib/window_icon.py" "$wid" "$root/icons" 2>"$work/icon.err") ||
  fail "the window icon is not the built-in picture ($icon_sizes): $(cat "$work/icon.err")"
pass "window icon set from the built-in pictures ($icon_sizes)"

# --- the page rendered: the screen shows more than a blank window
colours=0
for _ in $(seq 1 60); do
  import -window root "$work/screen.png" 2>/dev/null || true
  colours=$(convert "$work/screen.png" -format %k info: 2>/dev/null || echo 0)
  [ "$colours" -ge 16 ] && break
  sleep 0.5
done
[ "$colours" -ge 16 ] || fail "the screenshot looks blank ($colours colours)"
pass "page rendered ($colours colours on screen)"

# --- a later launch hands over its set file and exits without a window
printf 'x' >"$work/sets/a.vrno"
began=$(date +%s%N)
(cd "$work/sets" && timeout 60 "$app" a.vrno >"$work/later.out" 2>"$work/later.err") || fail "the later launch exited with status $?"
elapsed=$((($(date +%s%N) - began) / 1000000))
for _ in $(seq 1 200); do grep -q 'a later launch handed over 1 set file' "$work/app.err" && break; sleep 0.1; done
grep -q 'a later launch handed over 1 set file' "$work/app.err" || fail "the running window did not receive the set file"
[ "$(xdotool search --name '^lintaVARNO$' | wc -l)" -eq 1 ] || fail "a second window appeared"
kill -0 "$pid" || fail "the running window ended"
pass "later launch handed over and exited 0 in $elapsed ms"

# --- closing saves the geometry; the next start restores it
xdotool windowmove "$wid" 31 17
xdotool windowsize "$wid" 1200 760
for _ in $(seq 1 100); do [ "$(geometry)" = "1200x760+31+17" ] && break; sleep 0.1; done
sleep 1
stop_app
state="$XDG_DATA_HOME/com.quarrow.app/.window-state.json"
[ -f "$state" ] || fail "no window state saved"
start_app
[ "$(geometry)" = "1200x760+31+17" ] || fail "restored geometry $(geometry), expected 1200x760+31+17"
pass "geometry saved on close and restored (1200x760+31+17)"
stop_app

# --- the page bridge inside the real web view (ui/bench/windowBench.ts): navigation
# refused, page files with the policy, command texts, the relative set file of this
# launch resolved against its folder, and the event of a later launch
printf 'x' >"$work/sets/b.vrno"
printf 'x' >"$work/sets/first.vrno"
pushd "$work/sets" >/dev/null
QUARROW_START_URL="/bench.html?suite=window" start_app first.vrno
popd >/dev/null
# An event sent before the page listens is lost by design; hand over once it listens.
for _ in $(seq 1 600); do grep -q 'BENCH window listening' "$work/app.out" "$work/app.err" && break; sleep 0.1; done
(cd "$work/sets" && timeout 60 "$app" b.vrno >>"$work/later.out" 2>>"$work/later.err") || fail "the later launch exited with status $?"
for _ in $(seq 1 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the window checks did not finish within 120 s"
wait "$pid" || fail "the window checks' run exited with status $?"
pid=""
checks=$(cat "$work/app.out" "$work/app.err" | grep -a -o 'BENCH window {.*}' | tail -n 1 | sed 's/^BENCH window //')
[ -n "$checks" ] || fail "the window checks reported nothing"
failed=$(printf '%s' "$checks" | tr -d '{}"' | tr ',' '\n' | awk -F: '$2 != 1 {print $1}')
[ -z "$failed" ] || fail "window checks failed: $failed ($checks)"
pass "page bridge in the web view: $(printf '%s' "$checks" | tr -d '{}"' | tr ',' '\n' | grep -c .) checks held"

# --- printing through the print window into a PDF file, without a dialog: the
# main page hands a sheet to the window "print", which prints and closes itself;
# the main window waits for "q", pressed here once the print is done
pdf="$work/print.pdf"
QUARROW_PRINT_TO="$pdf" QUARROW_START_URL="/bench.html?suite=print" timeout 120 "$app" >"$work/print.out" 2>"$work/print.err" &
pid=$!
seen=0
closed=0
for _ in $(seq 1 1200); do
  kill -0 "$pid" 2>/dev/null || break
  if xdotool search --name '^인쇄$' >/dev/null 2>&1; then
    seen=1
  elif [ "$seen" -eq 1 ] && [ "$closed" -eq 0 ] && tail -c 16 "$pdf" 2>/dev/null | grep -q '%%EOF'; then
    closed=1
    main=$(xdotool search --name '^lintaVARNO$' 2>/dev/null | head -n 1) || true
    [ -n "$main" ] || fail "the main window went before the print was done"
    xdotool windowfocus --sync "$main"
    xdotool key --clearmodifiers q
  fi
  sleep 0.1
done
wait "$pid" || fail "the print run exited with status $?"
pid=""
[ "$seen" -eq 1 ] || fail "no print window appeared"
[ "$closed" -eq 1 ] || fail "the print window did not close itself after printing"
grep -aq 'BENCH print {.*"printed_seen":1' "$work/print.out" "$work/print.err" || fail "the main window did not wait for the print: $(grep -ah 'BENCH print' "$work/print.out" "$work/print.err")"
[ "$(head -c 5 "$pdf" 2>/dev/null)" = "%PDF-" ] || fail "no PDF was printed"
tail -c 16 "$pdf" | grep -q '%%EOF' || fail "the PDF is incomplete"
# The window kept its title "인쇄" (found by it above); the job, and so the PDF, is named after the set and its sheets.
title=$(pdfinfo "$pdf" | sed -n 's/^Title: *//p')
[ "$title" = "Volcanoes · 세 모듈 모두 · 문제지" ] || fail "the PDF's title is \"$title\""
# The PDF's text holds the sheet's words letter for letter (no ligature that
# drops letters when the text is copied or searched).
text=$(pdftotext "$pdf" - | tr -s '[:space:]' ' ')
for words in "software" "turned off" "the water" "office" "little kitten"; do
  case "$text" in *"$words"*) ;; *) fail "the PDF's text lacks \"$words\": $text" ;; esac
done
pass "print window printed to PDF ($(stat -c %s "$pdf") bytes) and closed itself"

# --- the desktop entry and the set-file types for this user
QUARROW_APP="$app" bash "$root/scripts/install-desktop-entry.sh" >/dev/null || fail "install-desktop-entry.sh failed"
printf 'PK\003\004set file' >"$work/sets/c.VRNO"
printf 'PK\003\004set file' >"$work/sets/d.dedudozi"
export XDG_DATA_DIRS="$XDG_DATA_HOME:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for f in c.VRNO:application/x-vrno d.dedudozi:application/x-dedudozi; do
  type=$(gio info -a standard::content-type "$work/sets/${f%%:*}" | awk '/content-type/ {print $2}')
  [ "$type" = "${f#*:}" ] || fail "${f%%:*} has the type $type"
  # GIO reads the desktop entries anew in each process, but a busy machine has
  # been seen to answer before the registration was visible: ask for a while.
  default=""
  for _ in $(seq 1 200); do
    default=$(gio mime "${f#*:}" 2>&1 || true)
    printf '%s' "$default" | grep -q 'com.quarrow.app.desktop' && break
    sleep 0.1
  done
  printf '%s' "$default" | grep -q 'com.quarrow.app.desktop' || fail "no default program for ${f#*:}: $default"
done
pass "set files have their MIME types and open with com.quarrow.app.desktop"
grep -qx 'Icon=com.quarrow.app' "$XDG_DATA_HOME/applications/com.quarrow.app.desktop" || fail "the desktop entry names no icon"
for size in 32 128 256; do
  installed="$XDG_DATA_HOME/icons/hicolor/${size}x${size}/apps/com.quarrow.app.png"
  cmp -s "$installed" "$root/icons/${size}x${size}.png" || fail "no ${size}x${size} icon installed at $installed"
  [ "$(identify -format %wx%h "$installed")" = "${size}x${size}" ] || fail "$installed is not ${size}x${size}"
done
pass "desktop entry names Icon=com.quarrow.app, found in the hicolor theme at 32, 128 and 256 pixels"
echo "gui smoke test passed"
