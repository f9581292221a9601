#!/usr/bin/env bash
# How long clearing a staged restore holds up a start, a cancel and the
# program's end, beside `rm -rf` of as many files on the same disk (target:
# each answers within 2 s, whatever the number of files); and the start that
# swaps in a restore whose recordings the archive holds already, beside
# `sha256sum` of them.
#
# usage: bench/restore-clearing.sh [path of quarrow-headless]   (default: build/quarrow-headless)
# BENCH_DIR picks the folder (and so the disk) to work in (default /var/tmp);
# FILES (200000) the staged files, ENTRIES (1000000) the recordings of the archive whose prepare is ended,
# SWAP_MIB (1000) the recordings of the swap.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
headless="${1:-$here/../build/quarrow-headless}"
[ -x "$headless" ] || { echo "no quarrow-headless at $headless" >&2; exit 1; }

work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-clearing-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "disk: $(df --output=source "$work" | tail -1), folder $work; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/restore_clearing_bench.py" "$headless" "$work" "${FILES:-200000}" "${ENTRIES:-1000000}" "${SWAP_MIB:-1000}"
