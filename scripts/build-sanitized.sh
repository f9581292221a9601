#!/usr/bin/env bash
# Configures and builds the core and its native tests into build-asan/ with
# AddressSanitizer and UndefinedBehaviorSanitizer: no window program and no
# page build, since the native tests need neither. QUARROW_WERROR is passed on
# as in scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# GCC's may-be-uninitialized analysis misreads the instrumented code inside
# the standard library's headers, so that one warning stays off here.
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-maybe-uninitialized"
werror=()
[ -n "${QUARROW_WERROR:-}" ] && werror=(-DQUARROW_WERROR="$QUARROW_WERROR")
# Optimised as the sanitizers' makers advise (-O1), with line tables only
# (-g1): reports still name every frame's file and line, and the build takes
# about half the time of -O2 with full debug information.
optimise="-O1 -g1 -DNDEBUG"
if [ ! -f build-asan/build.ninja ] || ! grep -q -- "$flags" build-asan/CMakeCache.txt ||
  ! grep -q -- "RELWITHDEBINFO:STRING=$optimise\$" build-asan/CMakeCache.txt; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUARROW_BUILD_GUI=OFF -DQUARROW_BUILD_UI=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" "${werror[@]}"
elif [ -n "${QUARROW_WERROR:-}" ] && ! grep -qx "QUARROW_WERROR:BOOL=$QUARROW_WERROR" build-asan/CMakeCache.txt; then
  cmake -S . -B build-asan "${werror[@]}"
fi
cmake --build build-asan -j "$(nproc)"
