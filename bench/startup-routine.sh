#!/usr/bin/env bash
# The start-up routine with nothing to restore (target: at most 5 ms).
# Builds bench/startup_routine.cpp against the static libraries of a build folder
# and runs it in a temporary data folder.
#
# usage: bench/startup-routine.sh [build folder] [runs]   (default: build, 200 runs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-200}"

out="$(mktemp -d /tmp/quarrow-startup-bench-bin-XXXXXX)"
trap 'rm -rf "$out"' EXIT
bash "$root/bench/compile-against-build.sh" "$root/bench/startup_routine.cpp" "$out/startup_routine" "$build"
"$out/startup_routine" "$runs"
