#!/usr/bin/env bash
# Web module figures against the command-line tools, in the same run:
#   fetch_page of a 20 MiB loopback page (two transfers, peak memory) vs curl,
#   an endless body vs curl's time for 30 MiB, 20 MiB of EUC-KR vs iconv,
#   extract_pdf_bytes of a 300-page text PDF vs pdftotext.
# Builds bench/web_bench.cpp against the static libraries of a build folder.
#
# usage: bench/web.sh [build folder]   (default: build); ROUNDS runs per figure (3), best taken
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
[ -f "$build/libquarrow_web.a" ] || { echo "no libraries in $build: build first" >&2; exit 1; }
for tool in curl iconv pdftotext; do
  command -v "$tool" >/dev/null || { echo "the floor needs $tool (curl, libc-bin, poppler-utils)" >&2; exit 1; }
done
work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-web-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# shellcheck disable=SC2046
g++ -std=c++23 -O2 -I"$root/src" -I"$root/tests/native" "$root/bench/web_bench.cpp" -o "$work/web_bench" \
  "$build/libquarrow_web.a" "$build/libquarrow_platform.a" "$build/libquarrow_embedded.a" \
  -lcurl -lssl -lcrypto -lz $(pkg-config --libs icu-uc glib-2.0 gio-2.0 libsecret-1 libzip) -pthread
python3 "$root/bench/web_inputs.py" "$work"

echo "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$work/web_bench" fetch
"$work/web_bench" decode "$work/euc-kr.txt"
"$work/web_bench" pdf "$work/300-pages.pdf" "$build/quarrow-pdf-text"
