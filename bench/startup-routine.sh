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
[ -f "$build/libquarrow_shell.a" ] || { echo "no libraries in $build: build first" >&2; exit 1; }

out="$(mktemp -d /tmp/quarrow-startup-bench-bin-XXXXXX)"
trap 'rm -rf "$out"' EXIT
libs=("$build"/libquarrow_*.a)
# shellcheck disable=SC2046
g++ -std=c++23 -O2 -I"$root/src" -I"$build/generated" $(pkg-config --cflags glib-2.0) \
  "$root/bench/startup_routine.cpp" -o "$out/startup_routine" \
  -Wl,--start-group "${libs[@]}" -Wl,--end-group \
  -lsqlite3 -lssl -lcrypto -lcurl -lz -lmp3lame \
  $(pkg-config --libs libzip libsecret-1 poppler-cpp glib-2.0 gio-2.0 gio-unix-2.0) -pthread
"$out/startup_routine" "$runs"
