#!/usr/bin/env bash
# Speech synthesis figure: `ai_tts` answered at once by a loopback server with
# 60 s of 24 kHz PCM, against `save_audio_as` of the same audio as WAV to MP3.
#
# usage: bench/tts.sh [path of quarrow-headless]   (default: build/quarrow-headless)
# ROUNDS the number of rounds (7).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
headless="${1:-$here/../build/quarrow-headless}"
[ -x "$headless" ] || { echo "no quarrow-headless at $headless" >&2; exit 1; }
work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-tts-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/tts_bench.py" "$headless" "$work" "${ROUNDS:-7}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
