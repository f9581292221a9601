#!/usr/bin/env bash
# Configures and builds into build/: the targets named as arguments (with what
# they need), or, without arguments, everything (the core, the page and the tests).
#   usage: scripts/build.sh [target...]
# With QUARROW_WERROR set (./test.sh sets ON) the build folder is configured
# with it; unset, the folder keeps what it has (warnings are not errors in a new one).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=()
[ -n "${QUARROW_WERROR:-}" ] && werror=(-DQUARROW_WERROR="$QUARROW_WERROR")
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}"
elif [ -n "${QUARROW_WERROR:-}" ] && ! grep -qx "QUARROW_WERROR:BOOL=$QUARROW_WERROR" build/CMakeCache.txt; then
  cmake -S . -B build "${werror[@]}"
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "$(nproc)" ${targets[@]+"${targets[@]}"}
