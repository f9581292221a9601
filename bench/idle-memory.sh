#!/usr/bin/env bash
# Where the idle window's memory goes, per process and per kind of mapping,
# against the same window with an empty page (see bench/idle_memory.py).
#   QUARROW_APP  the program (default build/quarrow-app)
#   BENCH_RUNS   rounds (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/display-session.sh"
work=$(mktemp -d /tmp/quarrow-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/idle_memory.py" "${QUARROW_APP:-$root/build/quarrow-app}" "$work" "${BENCH_RUNS:-5}"
