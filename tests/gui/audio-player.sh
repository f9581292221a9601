#!/usr/bin/env bash
# The audio player in the real window with a private sound server (a PulseAudio
# null sink, PULSE_SERVER pointing at it): for a sample Listening clip, an MP3
# that states no length and a WAV recording, the player's own controls show the
# length and a seek bar before any play (the figures say how soon), the player
# loads nothing before the first press (a stream opened ahead and left waiting
# starts its sound late by as long as it waited), a seek before any play shows
# at once and the play starts there, and the first press of play starts the clip
# with its sound on: at once on the first use of the sound server, after a wait
# of 4 s, and after a seek. How soon it sounds is printed, not held to a limit.
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
. "$root/tests/gui/lib/window.sh"
. "$root/tests/gui/lib/sound.sh"
app=${QUARROW_APP:-$root/build/quarrow-app}
window_work audio-player
window_sandbox "$work"
pulse_pid=""
cleanup() {
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  window_cleanup
}
trap cleanup EXIT
unset QUARROW_PRINT_TO

sound_server "module-null-sink sink_name=null"
pactl set-default-sink null

QUARROW_START_URL="/bench.html?suite=audioControls" timeout 120 "$app" >"$work/app.log" 2>"$work/app-err.log" || true
line=$(cat "$work/app.log" "$work/app-err.log" | grep -a -o 'BENCH audioControls .*' | tail -n 1 || true)
[ -n "$line" ] || fail "the page printed no player figures"
echo "$line"
python3 - "${line#BENCH audioControls }" <<'PY' || fail "the player's controls are not ready before play: $line"
import json, sys
r = json.loads(sys.argv[1])
assert "error" not in r, r
lengths = {"sample": None, "bare_mp3": 4, "wav": 3}
for clip, seconds in lengths.items():
    assert r[f"{clip}_played_before"] == 0, (clip, r)
    # Shown before any play (the time it took is printed above, not held to a limit).
    assert r[f"{clip}_shown_ms"] >= 0, (clip, r)
    assert r[f"{clip}_length_s"] > 0 and r[f"{clip}_seek_max"] >= r[f"{clip}_length_s"], (clip, r)
    if seconds is not None:
        assert r[f"{clip}_length_s"] == seconds, (clip, r)
    # Nothing loaded before the press, so no paused stream waits on the sound server.
    assert r[f"{clip}_loaded_before"] == 0, (clip, r)
    # The first press plays (from the seek where there was one), with the sound on.
    assert r[f"{clip}_play_ms"] >= 0 and r[f"{clip}_sound_on"] == 1, (clip, r)
assert r["bare_mp3_wait_ms"] > 0, r
# The seek before any play shows in the position and the slider.
assert r["sample_seek_shown"] == 1, r
print("first press to 0.2 s of sound (ms): at once on first use %d, after %d ms shown %d, after a seek %d"
      % (r["wav_play_ms"], r["bare_mp3_wait_ms"], r["bare_mp3_play_ms"], r["sample_play_ms"]))
PY
echo "ok: length and seek bar before play, nothing loaded before it, first press plays (sample MP3 after a seek, MP3 without length after a wait, WAV at once) with a sound server"
