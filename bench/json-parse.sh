#!/usr/bin/env bash
# The reader of outside JSON against nlohmann::json::parse of the same bytes,
# measured in the same run (target: at most 2x), best of N runs each.
#
# usage: bench/json-parse.sh [build folder] [runs]   (default: build, 5 runs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
[ -f "$build/libquarrow_platform.a" ] || { echo "no libraries in $build: build first" >&2; exit 1; }

out="$(mktemp -d /tmp/quarrow-json-bench-bin-XXXXXX)"
trap 'rm -rf "$out"' EXIT
g++ -std=c++23 -O2 -I"$root/src" "$root/bench/json_parse.cpp" -o "$out/json_parse" "$build/libquarrow_platform.a" -pthread
"$out/json_parse" "$runs"
