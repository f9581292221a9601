#!/usr/bin/env bash
# Self-updater figures through quarrow-headless against a loopback update
# server: download, signature check and write of a 50 MB package against
# `curl -o` into the same folder + fsync + `openssl pkeyutl -verify -rawin` of
# that file in the same run; install (the rename) and check times.
#
# usage: bench/update.sh [path of quarrow-headless]   (default: build/quarrow-headless)
# BENCH_DIR picks the folder (and so the disk) to work in; ROUNDS the number of rounds (5);
# PACKAGE_MB the package size (50).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
headless="${1:-$here/../build/quarrow-headless}"
[ -x "$headless" ] || { echo "no quarrow-headless at $headless" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is needed for the floor" >&2; exit 1; }

work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "disk: $(df --output=source "$work" | tail -1), folder $work; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/update_bench.py" "$headless" "$work" "${PACKAGE_MB:-50}" "${ROUNDS:-5}"
