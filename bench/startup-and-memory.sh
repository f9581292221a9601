#!/usr/bin/env bash
# Start-up time (process start until the web view has painted the rendered
# root) and the memory of the idle window after load (summed PSS of
# quarrow-app and all its child processes), each beside the same window
# showing an empty page (ui/bench/emptyPageBench.ts): the part of the start-up
# and of the memory that no page can shorten. The program and the empty page
# run interleaved, round after round, so both see the same load on the
# machine; the program's own cost is the difference, its memory the ratio.
# A third page shows the interface's Korean words as plain text
# (ui/bench/interfaceTextBench.ts); the program is compared with it as well.
#   QUARROW_APP     the program (default build/quarrow-app)
#   BENCH_RUNS      rounds (default 7; medians and ranges are printed)
#   BENCH_TWO_CPUS  set to 1 to repeat every round with the processes held to two CPUs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/display-session.sh"
app=${QUARROW_APP:-$root/build/quarrow-app}
runs=${BENCH_RUNS:-7}
work=$(mktemp -d /tmp/quarrow-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
empty_page=("QUARROW_START_URL=/bench.html?suite=emptyPage")
text_page=("QUARROW_START_URL=/bench.html?suite=interfaceText")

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

# "median min–max" of the numbers on standard input.
summary() {
  sort -g | awk '{a[NR]=$1} END {
    m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2
    printf "%.3f %.3f %.3f\n", m, a[1], a[NR] }'
}

# One start: prints "<painted> <PSS KiB after load> <window created>
# <navigation started> <DOM parsed> <module scripts run> <root filled>", the
# times in ms after the process start.
one_run() {
  local home
  home=$(mktemp -d "$work/run-XXXXXX")
  mkdir -p "$home"/{home,data,state,config,run}
  chmod 700 "$home/run"
  local start_ns
  start_ns=$(date +%s%N)
  env HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" QUARROW_BENCH_PAINT=1 \
    "$@" "$app" >"$home/out.log" 2>&1 &
  local pid=$! painted=""
  for _ in $(seq 1 300); do
    painted=$(grep -a -o 'PAINTED [0-9.]*' "$home/out.log" | head -n 1 | cut -d' ' -f2 || true)
    [ -n "$painted" ] && break
    sleep 0.02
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
  local window page
  window=$(awk '/^STAGE window/ {print $3}' "$home/out.log" | head -n 1)
  page=$(grep -a -o 'PAGE start .*' "$home/out.log" | head -n 1 || true)
  awk -v s="$start_ns" -v p="$painted" -v m="$pss" -v w="${window:-0}" -v page="$page" \
    'BEGIN {split(page, g, " "); printf "%.1f %d %.1f %.1f %.1f %.1f %.1f\n", p - s / 1e6, m, w - s / 1e6,
      g[3] - s / 1e6, g[5] - s / 1e6, g[7] - s / 1e6, g[9] - s / 1e6}'
}

# One round: the program, the empty page and the interface-text page, in an
# order that turns between rounds so that none always runs on the warmer
# machine. $1 round number, $2 label of the round's files, the rest the command prefix.
run_round() {
  local round=$1 label=$2
  shift 2
  local kinds=(program empty text) i
  for i in 0 1 2; do
    case ${kinds[$(((round + i) % 3))]} in
      program) one_run "$@" >>"$work/$label-program" ;;
      empty) one_run "$@" "${empty_page[@]}" >>"$work/$label-empty" ;;
      text) one_run "$@" "${text_page[@]}" >>"$work/$label-text" ;;
    esac
  done
}

# Column $2 of file $1 as "median (min–max)".
figure() {
  cut -d' ' -f"$2" "$1" | summary | awk '{printf "%.1f (%.1f–%.1f)", $1, $2, $3}'
}

# The program against one floor page: own cost (difference) and PSS ratio.
# $1 program file, $2 floor file, $3 the floor's name, $4 target text.
report_against() {
  local program=$1 floor=$2 name=$3 targets=$4
  local program_ms floor_ms program_pss floor_pss own pss_ratio
  program_ms=$(cut -d' ' -f1 "$program" | summary)
  floor_ms=$(cut -d' ' -f1 "$floor" | summary)
  program_pss=$(cut -d' ' -f2 "$program" | summary)
  floor_pss=$(cut -d' ' -f2 "$floor" | summary)
  own=$(paste -d' ' "$program" "$floor" | awk '{print $1 - $8}' | summary)
  pss_ratio=$(paste -d' ' "$program" "$floor" | awk '{print $2 / $9}' | summary)
  # Only the first word of each summary (the median) is used from here.
  awk -v p="${program_ms%% *}" -v e="${floor_ms%% *}" -v own="$own" -v name="$name" -v t="$targets" \
    'BEGIN {split(own, o, " "); printf "  own cost (program - %s): %.1f ms from the medians; per round %.1f (%.1f–%.1f) ms%s\n", name, p - e, o[1], o[2], o[3], (t ? "; target <= 150 ms" : "")}'
  awk -v p="${program_pss%% *}" -v e="${floor_pss%% *}" -v ratio="$pss_ratio" -v name="$name" -v t="$targets" \
    'BEGIN {split(ratio, r, " "); printf "  PSS ratio (program / %s): %.3f from the medians (%.0f / %.0f MiB); per round %.3f (%.3f–%.3f)%s\n", name, p / e, p / 1024, e / 1024, r[1], r[2], r[3], (t ? "; target <= 1.15" : "")}'
}

report_round() {
  local label=$1
  echo "$label, $runs rounds, median (min–max):"
  local name file
  for name in program "empty page" "text page"; do
    case $name in
      program) file=$work/$label-program ;;
      "empty page") file=$work/$label-empty ;;
      *) file=$work/$label-text ;;
    esac
    printf "  %-11s start until painted %s ms; idle PSS %s KiB\n" "$name:" "$(figure "$file" 1)" "$(figure "$file" 2)"
    printf "  %-11s window %s, navigation %s, DOM parsed %s, scripts run %s, root filled %s ms\n" "" \
      "$(figure "$file" 3)" "$(figure "$file" 4)" "$(figure "$file" 5)" "$(figure "$file" 6)" "$(figure "$file" 7)"
  done
  report_against "$work/$label-program" "$work/$label-empty" "empty page" 1
  # The interface's own text alone (ui/bench/interfaceTextBench.ts): what any
  # page showing these words pays the web view, for comparison.
  report_against "$work/$label-program" "$work/$label-text" "text page" ""
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
one_run >/dev/null  # warm-up: the display server's first client and cold file caches are not the program's start
for round in $(seq 1 "$runs"); do
  run_round "$round" all-cpus env
  if [ "${BENCH_TWO_CPUS:-0}" = 1 ]; then run_round "$round" two-cpus taskset -c 0,1 env; fi
done
report_round all-cpus
if [ "${BENCH_TWO_CPUS:-0}" = 1 ]; then report_round two-cpus; fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
