#!/usr/bin/env bash
# Closing the window while a restore reads and unpacks an archive of 100,000
# recordings: the prepare stops, the process is gone within 2 s of the
# close (after the close hooks' 1,500 ms) with status 0, nothing stays staged,
# and the next start prepares a restore.
#   QUARROW_APP       the program (default build/quarrow-app)
#   QUARROW_HEADLESS  the core without a window (default build/quarrow-headless)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
headless=${QUARROW_HEADLESS:-$root/build/quarrow-headless}
source "$root/tests/gui/lib/window.sh"
window_work close-restoring
window_sandbox "$work"
unset QUARROW_START_URL QUARROW_PRINT_TO
staging="$XDG_DATA_HOME/com.quarrow.app/restore-staging"

# A study database as the core makes it, with 100,000 tiny recordings (their
# unpacking outlasts the 300 ms before the window closes by seconds); the
# database alone, for the next start.
printf '{"id":1,"cmd":"sql|load","args":{"db":"sqlite:vrno.db"}}\n' |
  XDG_DATA_HOME="$work/maker" "$headless" >"$work/maker.log" 2>&1 || fail "the core could not make a study database"
python3 - "$work/many.zip" "$work/alone.zip" "$work/study.db" "$work/maker/com.quarrow.app/vrno.db" <<'PY'
import sqlite3, sys, zipfile
many, alone, db, made = sys.argv[1:5]
sqlite3.connect(made).execute("VACUUM INTO ?", (db,))
with zipfile.ZipFile(many, "w") as z:
    z.write(db, "vrno.db")
    for i in range(100000):
        z.writestr("raw/aud-%032x.wav" % i, b"RIFF recording")
with zipfile.ZipFile(alone, "w") as z:
    z.write(db, "vrno.db")
PY

QUARROW_START_URL="/bench.html?suite=restoreClose&source=$work/many.zip" "$app" >"$work/app.log" 2>"$work/app-err.log" &
pid=$!
wait_for_window "$pid"
# The prepare must be under way when the suite answers and the window closes:
# the program holds the archive open (reading its directory) or has staged
# recordings already.
under_way=0
note_prepare_under_way() {
  if [ -n "$(ls -A "$staging/raw" 2>/dev/null | head -n 1)" ]; then under_way=1; fi
  if ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF -- "-> $work/many.zip"; then under_way=1; fi
}
wait_for_suite_answer restoreClose "the restore" note_prepare_under_way
note_prepare_under_way
[ "$under_way" = 1 ] || fail "the prepare was not under way when the window closed"
# 1,500 ms for the close hooks, 2,000 ms for the exit.
expect_exit_within 3500
[ ! -e "$staging" ] || fail "the staging folder stayed: $(ls -A "$staging/raw" | wc -l) recordings"

# The input stays open until the reply: its end would stop the prepare.
next=$(python3 - "$headless" "$work/alone.zip" 2>>"$work/next-err.log" <<'PY'
import json, subprocess, sys
core = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
core.stdin.write(json.dumps({"id": 1, "cmd": "restore_prepare", "args": {"source": sys.argv[2]}}) + "\n")
core.stdin.flush()
print(core.stdout.readline().strip())
core.stdin.close()
core.wait(timeout=60)
PY
)
case "$next" in
  *'"ok":'*) ;;
  *) fail "the next start could not prepare a restore: $next" ;;
esac
echo "ok: closed while a restore was prepared, gone after $took_ms ms (limit 3500 ms), nothing staged"
