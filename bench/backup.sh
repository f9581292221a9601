#!/usr/bin/env bash
# Backup figures: a backup archive of a 50 MiB database and 500 MiB of
# recordings against `dd bs=1M conv=fdatasync` and zlib's default level in the
# same run, the daily snapshot of the database, and listing 1,000 snapshots.
#
# usage: bench/backup.sh [path of quarrow-headless]   (default: build/quarrow-headless)
# BENCH_DIR picks the folder (and so the disk) to work in; ROUNDS the number of rounds (3);
# DB_MIB and RECORDINGS_MIB the sizes (50 and 500).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
headless="${1:-$here/../build/quarrow-headless}"
[ -x "$headless" ] || { echo "no quarrow-headless at $headless" >&2; exit 1; }

work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "disk: $(df --output=source "$work" | tail -1), folder $work; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/backup_bench.py" "$headless" "$work" "${DB_MIB:-50}" "${RECORDINGS_MIB:-500}" "${ROUNDS:-3}"
