#!/usr/bin/env bash
# Configures and builds into build/: the targets named as arguments (with what
# they need), or, without arguments, everything (the core, the page and the tests).
#   usage: scripts/build.sh [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "$(nproc)" ${targets[@]+"${targets[@]}"}
