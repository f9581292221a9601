#!/usr/bin/env bash
# Start-up time (process start until the web view has painted the rendered
# root), also with the process held to two CPUs, and the memory of the idle
# window after load (summed PSS of quarrow-app and all its child processes),
# and the start-up of an empty page in the same window for comparison.
#   QUARROW_APP  the program (default build/quarrow-app)
#   BENCH_RUNS   runs per figure (default 5; the median is printed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi
# A desktop session always has a session bus; without one GTK and WebKit spend
# their start-up launching one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- bash "$0" "$@"
fi
app=${QUARROW_APP:-$root/build/quarrow-app}
runs=${BENCH_RUNS:-5}
work=$(mktemp -d /tmp/quarrow-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# All descendants of a process, itself included.
tree_pids() {
  local pid=$1
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree_pids "$child"; done
}

pss_kib() {
  local total=0 pid kib
  for pid in $(tree_pids "$1"); do
    kib=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR % 2) print a[(NR+1)/2]; else printf "%.1f\n", (a[NR/2]+a[NR/2+1])/2}'; }

# One start: prints "<ms until painted> <PSS KiB after load>".
one_run() {
  local prefix=("$@") home
  home=$(mktemp -d "$work/run-XXXXXX")
  mkdir -p "$home"/{home,data,state,config,run}
  chmod 700 "$home/run"
  local start_ns
  start_ns=$(date +%s%N)
  env HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" QUARROW_BENCH_PAINT=1 \
    "${prefix[@]}" "$app" >"$home/out.log" 2>&1 &
  local pid=$! painted=""
  for _ in $(seq 1 300); do
    painted=$(grep -a -o 'PAINTED [0-9.]*' "$home/out.log" | head -n 1 | cut -d' ' -f2 || true)
    [ -n "$painted" ] && break
    sleep 0.05
  done
  if [ -z "$painted" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "the page did not report painting" >&2
    tail -n 20 "$home/out.log" >&2
    return 1
  fi
  sleep 3  # let the idle window settle before measuring memory
  local pss
  pss=$(pss_kib "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local window
  window=$(awk '/^STAGE window/ {print $3}' "$home/out.log" | head -n 1)
  awk -v s="$start_ns" -v p="$painted" -v m="$pss" -v w="${window:-0}" \
    'BEGIN {printf "%.1f %d %.1f\n", p - s / 1e6, m, w - s / 1e6}'
}

measure() {
  local label=$1
  shift
  : >"$work/$label"
  for _ in $(seq 1 "$runs"); do one_run "$@" >>"$work/$label"; done
  local ms mem window
  ms=$(cut -d' ' -f1 "$work/$label" | median)
  mem=$(cut -d' ' -f2 "$work/$label" | median)
  window=$(cut -d' ' -f3 "$work/$label" | median)
  echo "$label: start until painted ${ms} ms (median of $runs: $(cut -d' ' -f1 "$work/$label" | tr '\n' ' '));" \
    "window and page load started after ${window} ms; idle PSS ${mem} KiB ($((${mem%.*} / 1024)) MiB)"
}

one_run env >/dev/null  # warm-up: the display server's first client and cold file caches are not the program's start
measure "all-cpus" env
measure "two-cpus" taskset -c 0,1
# The same start with a page of one paragraph (ui/bench/emptyPageBench.ts): the
# part of the start-up that no page can shorten.
measure "empty-page" env "QUARROW_START_URL=/bench.html?suite=emptyPage"
