#!/usr/bin/env bash
# The AI tool runs and the Gemini model list through quarrow-headless with the
# stand-in tools of tests/standins and a loopback server, each against its floor
# measured in the same run.
#
# usage: bench/ai.sh [path of quarrow-headless]   (default: build/quarrow-headless)
# ROUNDS sets the rounds of the timed calls (20).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
headless="${1:-$here/../build/quarrow-headless}"
[ -x "$headless" ] || { echo "no quarrow-headless at $headless" >&2; exit 1; }
work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-ai-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/ai_bench.py" "$headless" "$here/../tests/standins/ai-tool.sh" "$work"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
