#!/usr/bin/env bash
# Compiles one benchmark source against the static libraries of a build folder.
#   usage: bench/compile-against-build.sh <source.cpp> <output> <build folder>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source_file="$1" output="$2" build="$3"
[ -f "$build/libquarrow_shell.a" ] || { echo "no libraries in $build: build first" >&2; exit 1; }
libs=("$build"/libquarrow_*.a)
# shellcheck disable=SC2046
g++ -std=c++23 -O2 -I"$root/src" -I"$root/bench" -I"$build/generated" $(pkg-config --cflags glib-2.0) \
  "$source_file" -o "$output" \
  -Wl,--start-group "${libs[@]}" -Wl,--end-group \
  -lsqlite3 -lssl -lcrypto -lcurl -lz -lmp3lame \
  $(pkg-config --libs libzip libsecret-1 poppler-cpp glib-2.0 gio-2.0 gio-unix-2.0) -pthread
