#!/usr/bin/env bash
# Restore figures: the prepare of a backup archive in the program's own layout
# against `unzip -q` + `sync -f` of the same archive on the same disk, in one
# run, as a ratio (target: the staging at most 3x, the checks' own time aside).
# Builds bench/restore_bench.cpp against the static libraries of a build folder.
#
# usage: bench/restore.sh [build folder]   (default: build)
# BENCH_DIR picks the folder (and so the disk) to work in (default /var/tmp);
# RECORDINGS (5000), RECORDING_BYTES (16384), ENTRIES (20000) and ROUNDS (3) the sizes.
# An archive of 200,000 tiny recordings: RECORDINGS=200000 RECORDING_BYTES=170 ROUNDS=1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

out="$(mktemp -d /tmp/quarrow-restore-bench-bin-XXXXXX)"
work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-restore-bench-XXXXXX")"
trap 'rm -rf "$out" "$work"' EXIT
bash "$root/bench/compile-against-build.sh" "$root/bench/restore_bench.cpp" "$out/restore_bench" "$build"
echo "disk: $(df --output=source "$work" | tail -1), folder $work; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$out/restore_bench" "$work" "${RECORDINGS:-5000}" "${RECORDING_BYTES:-16384}" "${ENTRIES:-20000}" "${ROUNDS:-3}"
