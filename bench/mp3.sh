#!/usr/bin/env bash
# MP3 conversion figures: `save_audio_as` of a 10-minute recording against
# Debian's `lame` on the same WAV, and 16 conversions at once against one.
#
# usage: bench/mp3.sh [path of quarrow-headless]   (default: build/quarrow-headless)
# ROUNDS the number of rounds (3). Needs Debian's `lame` for the floor.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
headless="${1:-$here/../build/quarrow-headless}"
[ -x "$headless" ] || { echo "no quarrow-headless at $headless" >&2; exit 1; }
command -v lame >/dev/null || { echo "the floor needs Debian's lame: apt-get install lame" >&2; exit 1; }
work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/mp3_bench.py" "$headless" "$work" "${ROUNDS:-3}"
