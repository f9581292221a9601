# Shared by the window tests that play or record sound (sourced, not run): a
# private PulseAudio for one run and a tone fed into it. The test defines
# $work (its folder, with run/ inside) and `fail`, and kills $pulse_pid and
# $feed_pid when it ends.

# Starts a private PulseAudio whose socket lies in $work/run, loading the
# modules given (one argument each, as after -L), points PULSE_SERVER at it and
# waits up to 30 s until it answers; sets $pulse_pid.
sound_server() {
  local loads=()
  for module in "$@"; do loads+=(-L "$module"); done
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L "module-native-protocol-unix socket=$work/run/pulse-native" "${loads[@]}" >"$work/pulse.log" 2>&1 &
  pulse_pid=$!
  export PULSE_SERVER="unix:$work/run/pulse-native"
  for _ in $(seq 1 300); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "the private sound server did not start"
}

# Plays a 440 Hz tone at half scale (48 kHz mono, a 3 s file) in a loop into
# the sink $1; sets $feed_pid.
feed_tone() {
  python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(48000)
    out.writeframes(b"".join(struct.pack("<h", int(16000 * math.sin(2 * math.pi * 440 * i / 48000))) for i in range(48000 * 3)))
PY
  (while true; do paplay --device="$1" "$work/tone.wav" || exit 0; done) >"$work/paplay.log" 2>&1 &
  feed_pid=$!
}
