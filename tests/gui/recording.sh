#!/usr/bin/env bash
# The real window records from a private sound server: a null sink whose
# monitor is remapped as the default source "mic", fed a tone by paplay. A page
# suite records about 2 s through the recorder's capture and reports the WAV's
# length and level beside how long it recorded by its own clock. (WebKitGTK
# offers no monitor source as a microphone, hence the remap.)
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
. "$root/tests/gui/lib/window.sh"
. "$root/tests/gui/lib/sound.sh"
app=${QUARROW_APP:-$root/build/quarrow-app}
window_work recording
window_sandbox "$work"
pulse_pid=""
feed_pid=""
cleanup() {
  [ -n "$feed_pid" ] && kill "$feed_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  window_cleanup
}
trap cleanup EXIT
unset PULSE_SERVER QUARROW_PRINT_TO

sound_server "module-null-sink sink_name=null" "module-remap-source master=null.monitor source_name=mic"
pactl set-default-source mic
pactl set-default-sink null
# The tone, played in a loop into the null sink.
feed_tone null

QUARROW_START_URL="/bench.html?suite=microphone" timeout 90 "$app" >"$work/app.log" 2>"$work/app-err.log" || true
line=$(cat "$work/app.log" "$work/app-err.log" | grep -a -o 'BENCH microphone .*' | tail -n 1 || true)
[ -n "$line" ] || fail "the page printed no recording figures"
echo "$line"
json=${line#BENCH microphone }
python3 - "$json" <<'PY' || fail "the recording is not the tone for as long as it was recorded: $json"
import json, sys
r = json.loads(sys.argv[1])
assert "error" not in r, r
assert r["wavRate"] == 16000, r
# The page's 2 s timer runs late on a busy machine: the WAV is as long as the
# capture ran by the page's clock (from its start to the stop asked, less the
# capture's start-up; to the stop's end, plus what the sound server held
# queued at the start, up to 0.6 s), with its length in whole seconds beside it.
asked, stopped = r["stopAskedMs"] / 1000, r["stoppedMs"] / 1000
assert asked >= 2, r
assert asked - 0.5 <= r["samples"] / 16000 <= stopped + 0.6, r
assert abs(r["seconds"] - r["samples"] / 16000) <= 0.5, r
# The tone plays at about 0.49 of full scale (RMS about 0.35) before echo cancellation and noise suppression.
assert r["rms"] > 0.02 and r["peak"] > 0.05, r
PY
echo "ok: about 2 s recorded from the private sound server, as long as the capture ran"
