#!/usr/bin/env bash
# How long a learner sees no window after an update's download, beside the
# program's plain cold start, in the same run: the window program is built
# with a loopback update server and a bench key (its own build folder), and
# each round runs
#   - a plain cold start (process start until the page has painted);
#   - an update: the page's own install sequence (ui/bench/updateRestartBench.ts)
#     downloads the program's own file as the new version, installs it over a
#     copy of the program and restarts; timed from the download's end and from
#     the moment the old window goes (the exec) until the new program has
#     painted its page, with the new start's stages.
#   BENCH_BUILD  build folder of the bench program (default build-update-bench)
#   BENCH_PORT   the loopback port built into it (default 38517)
#   BENCH_RUNS   rounds (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/display-session.sh"
build=${BENCH_BUILD:-$root/build-update-bench}
port=${BENCH_PORT:-38517}
mkdir -p "$build"

# One key for the bench build, kept beside it so that a rebuild keeps its setting.
key=$build/bench-key.pem
[ -f "$key" ] || openssl genpkey -algorithm ed25519 -out "$key" 2>/dev/null
raw=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0)
setting=$(printf 'untrusted comment: bench key\n%s\n' "$raw" | base64 -w0)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARROW_BUILD_TESTS=OFF "${launcher[@]}" \
  -DQUARROW_UPDATE_SERVER="http://127.0.0.1:$port" -DQUARROW_UPDATE_PUBKEY="$setting" >/dev/null
cmake --build "$build" --target quarrow-app -j "${JOBS:-4}" >/dev/null

work=$(mktemp -d /tmp/quarrow-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
python3 "$root/bench/update_restart_bench.py" "$build/quarrow-app" "$key" "$port" "$work" "${BENCH_RUNS:-5}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
