#!/usr/bin/env bash
# A take just recorded plays in the page's own player before it is sent, in the
# real window with a private sound server: a tone played into the null sink
# "feed" reaches the program as the microphone "mic" (feed's monitor remapped),
# and the program plays into the default null sink "out", whose monitor this
# test reads. The page records 3 s with the recorder, stops it, and presses
# play after the take's player has been shown for 4 s. The player must show
# the take's length and a seek bar before any play, leave no native media
# controls, load nothing before the press, and the take's sound must reach the
# sink within a second of the press (the time is printed): the press is timed
# to the moment the take's own sound begins, since a capture can open with a
# stretch of silence that no player sounds sooner.
# Then a take that goes lets go of its sound: the program's playback streams on
# "out" are sampled while two takes are played (the first replaced with
# "다시 녹음", the second handed over for storing), the stored recording plays
# in an entry's player that then goes, and the recorder goes: after each of
# these no more streams are left than the player's shared sound path holds
# before any play, and once that path has closed after the last player, none.
#   QUARROW_APP  the program (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
. "$root/tests/gui/lib/window.sh"
. "$root/tests/gui/lib/sound.sh"
app=${QUARROW_APP:-$root/build/quarrow-app}
window_work recorded-take
window_sandbox "$work"
pulse_pid=""
feed_pid=""
listen_pid=""
sampler_pid=""
cleanup() {
  for p in "$sampler_pid" "$listen_pid" "$feed_pid" "$pulse_pid"; do
    [ -n "$p" ] && kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  window_cleanup
}
trap cleanup EXIT
unset QUARROW_PRINT_TO

sound_server "module-null-sink sink_name=out" "module-null-sink sink_name=feed" \
  "module-remap-source master=feed.monitor source_name=mic"
pactl set-default-sink out
pactl set-default-source mic
feed_tone feed

# Reads what reaches "out" in 10 ms blocks as they arrive; writes "ready" once
# blocks flow, then the wall-clock time (ms) of the first block with sound and
# its peak. The program's own idle streams are digital silence.
python3 - "$work/sound" <<'PY' >"$work/listen.log" 2>&1 &
import subprocess, sys, time
out = sys.argv[1]
parec = subprocess.Popen(["parec", "-d", "out.monitor", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                          "--latency-msec=10"], stdout=subprocess.PIPE)
block = 320
ready = False
while True:
    data = parec.stdout.read1(block)
    if not data:
        break
    if not ready:
        open(out + ".ready", "w").close()
        ready = True
    samples = memoryview(data[: len(data) // 2 * 2]).cast("h")
    peak = max((abs(s) for s in samples), default=0) / 32768
    if peak > 0.01:
        with open(out, "w") as f:
            f.write("%d %.3f\n" % (round(time.time() * 1000), peak))
        break
parec.kill()
PY
listen_pid=$!
for _ in $(seq 1 300); do [ -e "$work/sound.ready" ] && break; sleep 0.1; done
[ -e "$work/sound.ready" ] || fail "nothing could be read from the sink's monitor"

QUARROW_START_URL="/bench.html?suite=recordedTake" timeout 120 "$app" >"$work/app.log" 2>"$work/app-err.log" || true
line=$(cat "$work/app.log" "$work/app-err.log" | grep -a -o 'BENCH recordedTake .*' | tail -n 1 || true)
[ -n "$line" ] || fail "the page printed no figures of the take"
echo "$line"
# The sound has reached the sink by the time the take has played to its end.
[ -s "$work/sound" ] || fail "no sound of the take reached the sound server: $line"
sound=$(cat "$work/sound")
echo "sound: $sound"
python3 - "${line#BENCH recordedTake }" "$sound" <<'PY' || fail "the take does not play in the page's own player at once: $line / $sound"
import json, sys
r = json.loads(sys.argv[1])
sound_at, peak = sys.argv[2].split()
assert "error" not in r, r
# Length and seek bar before any play; about 3 s recorded (the capture may lag on a busy machine).
assert r["shown_ms"] >= 0 and 2 <= r["length_s"] <= 4 and r["seek_max"] >= r["length_s"], r
assert r["native_controls"] == 0, r
assert r["played_before"] == 0 and r["loaded_before"] == 0, r
assert r["play_ms"] >= 0 and r["sound_on"] == 1, r
assert r["onset_ms"] >= 0, r
# From the press to the take's first sound at the sink, less the silence the take opens with.
delay = int(sound_at) - r["press_at_ms"] - r["onset_ms"]
print("press to sound at the sink after %d ms shown: %d ms (the take's sound begins %d ms in; peak %s)"
      % (r["shown_before_press_ms"], delay, r["onset_ms"], peak))
# A few ms of slack below 0: the onset is found in the take and at the sink after resampling.
assert -50 <= delay <= 1000, delay
PY
echo "ok: the take's length and seek bar before play, no native controls, its sound within a second of the first press"

# Counts the playback streams on "out" (only the program plays there; the tone
# goes to "feed") every 100 ms, each line the wall-clock ms and the count.
out_sink=$(pactl list short sinks | awk '$2 == "out" {print $1}')
[ -n "$out_sink" ] || fail "the sink out is gone"
(
  while true; do
    count=$(pactl list short sink-inputs | awk -v sink="$out_sink" '$2 == sink' | wc -l)
    echo "$(date +%s%3N) $count"
    sleep 0.1
  done
) >"$work/streams.log" 2>/dev/null &
sampler_pid=$!
QUARROW_START_URL="/bench.html?suite=takeRelease" timeout 150 "$app" >"$work/release.log" 2>"$work/release-err.log" || true
kill "$sampler_pid" 2>/dev/null || true
sampler_pid=""
line=$(cat "$work/release.log" "$work/release-err.log" | grep -a -o 'BENCH takeRelease .*' | tail -n 1 || true)
[ -n "$line" ] || fail "the page printed no stretches of the takes"
python3 - "${line#BENCH takeRelease }" "$work/streams.log" <<'PY' || fail "a player that went left its stream on the sound server: $line"
import json, sys
r = json.loads(sys.argv[1])
assert "error" not in r, r
samples = [tuple(map(int, l.split())) for l in open(sys.argv[2]) if len(l.split()) == 2]
def streams(name):
    # The stretch after its first 1.5 s, once the sound server has dropped what
    # was let go (a busy machine samples slowly).
    seen = [n for at, n in samples if r[name + "_from"] + 1500 <= at <= r[name + "_to"]]
    assert seen, (name, "no samples")
    return max(seen)
counts = {name: streams(name) for name in ["shown", "played", "again", "stored", "entry_gone", "left", "lingered"]}
print("playback streams of the program:", counts)
path = counts["shown"]
# The sampler sees the program's streams: a take played to its end and still shown keeps one.
assert counts["played"] > path, counts
for name in ["again", "stored", "entry_gone", "left"]:
    assert counts[name] == path, (name, counts)
assert counts["lingered"] == 0, counts
PY
echo "ok: takes replaced or stored, an entry's player that went and the recorder that went leave no playback stream"
