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
wait_for_suite_answer busyClose "its endless select"
# 1,500 ms for the close hooks, 2,000 ms for the exit.
expect_exit_within 3500
echo "ok: closed while a statement ran, gone after $took_ms ms (limit 3500 ms)"
