#!/usr/bin/env bash
# Closing the window while a page statement never ends: the close hooks get
# their 1,500 ms, the running statement is interrupted, and the process is
# gone within 2 s after that, with status 0.
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
source "$root/tests/gui/lib/window.sh"
window_work close-busy
window_sandbox "$work"
unset QUARROW_START_URL QUARROW_PRINT_TO

QUARROW_START_URL="/bench.html?suite=busyClose" "$app" >"$work/app.log" 2>"$work/app-err.log" &
pid=$!
wait_for_window "$pid"
# The suite's answer (a console line on standard error) comes just before the
# page closes its window.
asked=""
for _ in $(seq 1 1200); do
  if grep -q 'BENCH busyClose ' "$work/app-err.log"; then asked=$(date +%s%N); break; fi
  kill -0 "$pid" 2>/dev/null || fail "the program ended before the page closed its window"
  sleep 0.05
done
[ -n "$asked" ] || fail "the page did not start its endless select within 60 s"
grep -q 'BENCH busyClose {"closingAt"' "$work/app-err.log" || fail "the suite failed: $(grep 'BENCH' "$work/app-err.log")"
# 1,500 ms for the close hooks, 2,000 ms for the exit.
limit_ms=3500
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
gone=$(date +%s%N)
kill -0 "$pid" 2>/dev/null && fail "the program still runs 10 s after its window was asked to close"
status=0
wait "$pid" || status=$?
pid=""
took_ms=$(((gone - asked) / 1000000))
[ "$status" -eq 0 ] || fail "the program exited with status $status"
[ "$took_ms" -lt "$limit_ms" ] || fail "the program took $took_ms ms to end after its window was asked to close"
echo "ok: closed while a statement ran, gone after $took_ms ms (limit $limit_ms ms)"
