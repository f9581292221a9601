#!/usr/bin/env bash
# The real window under X: size, position and frame; the page rendered; a later
# launch that hands over and exits; the saved geometry restored; printing to PDF.
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
work=$(mktemp -d /tmp/quarrow-smoke-XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work"/{home,data,state,config,run,sets}
chmod 700 "$work/run"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" \
  XDG_RUNTIME_DIR="$work/run"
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
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^lintaVARNO$' 2>/dev/null | head -n 1) || true
  [ -n "$wid" ] || fail "no window named lintaVARNO appeared"
}

# Waits for the process to end after SIGTERM (the close flow saves the window state).
stop_app() {
  kill -TERM "$pid"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the window did not close within 10 s"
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
(cd "$work/sets" && timeout 10 "$app" a.vrno >"$work/later.out" 2>"$work/later.err") || fail "the later launch exited with status $?"
elapsed=$((($(date +%s%N) - began) / 1000000))
[ "$elapsed" -lt 3000 ] || fail "the later launch took $elapsed ms"
for _ in $(seq 1 30); do grep -q 'a later launch handed over 1 set file' "$work/app.err" && break; sleep 0.1; done
grep -q 'a later launch handed over 1 set file' "$work/app.err" || fail "the running window did not receive the set file"
[ "$(xdotool search --name '^lintaVARNO$' | wc -l)" -eq 1 ] || fail "a second window appeared"
kill -0 "$pid" || fail "the running window ended"
pass "later launch handed over and exited 0 in $elapsed ms"

# --- closing saves the geometry; the next start restores it
xdotool windowmove "$wid" 31 17
xdotool windowsize "$wid" 1200 760
sleep 0.5
stop_app
state="$XDG_DATA_HOME/com.quarrow.app/.window-state.json"
[ -f "$state" ] || fail "no window state saved"
start_app
[ "$(geometry)" = "1200x760+31+17" ] || fail "restored geometry $(geometry), expected 1200x760+31+17"
pass "geometry saved on close and restored (1200x760+31+17)"
stop_app

# --- printing into a PDF file without a dialog
pdf="$work/print.pdf"
QUARROW_PRINT_TO="$pdf" QUARROW_START_URL="/bench.html?suite=print" timeout 60 "$app" >"$work/print.out" 2>"$work/print.err" ||
  fail "the print run exited with status $?"
[ "$(head -c 5 "$pdf" 2>/dev/null)" = "%PDF-" ] || fail "no PDF was printed"
tail -c 16 "$pdf" | grep -q '%%EOF' || fail "the PDF is incomplete"
pass "printed to PDF ($(stat -c %s "$pdf") bytes)"
echo "gui smoke test passed"
