#!/usr/bin/env bash
# Runs the browser suite (and, with --gui, the window tests) several times on
# two CPUs that two busy loops keep busy as well, as on a loaded machine, and
# prints each failing test with its message and a summary of each run. Each run
# takes place in a private session of its own, as ./test.sh runs its suites.
# Several of these can run at once on different CPU pairs.
#   usage: stress-tests.sh [--runs N] [--cpus A,B] [--gui] [--log-dir DIR] [vitest filters...]
# It runs what is built (bash scripts/build.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=3
cpus=0,1
gui=0
log_dir=""
filters=()
usage() { sed -n 's/^#   usage: /usage: /p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
    --cpus) [ $# -ge 2 ] || usage; cpus=$2; shift 2 ;;
    --gui) gui=1; shift ;;
    --log-dir) [ $# -ge 2 ] || usage; log_dir=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "stress-tests: unknown option $1" >&2; usage ;;
    *) filters+=("$1"); shift ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "stress-tests: --runs must be a positive number, not $runs" >&2; exit 2; }
[[ "$cpus" =~ ^[0-9]+,[0-9]+$ ]] || { echo "stress-tests: --cpus must be two CPU numbers as A,B, not $cpus" >&2; exit 2; }
for file in build/quarrow-headless build/ui/index.html; do
  [ -e "$file" ] || { echo "stress-tests: $file is missing; build first (bash scripts/build.sh)" >&2; exit 2; }
done
command -v taskset >/dev/null || { echo "stress-tests: taskset is missing (Debian package util-linux)" >&2; exit 2; }
[ -n "$log_dir" ] || log_dir=$(mktemp -d "${TMPDIR:-/tmp}/quarrow-stress-XXXXXX")
mkdir -p "$log_dir"
log_dir=$(cd "$log_dir" && pwd)

# Two busy loops on the same two CPUs, for as long as this script runs.
busy=()
stop_busy() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
for _ in 1 2; do
  taskset -c "$cpus" sh -c 'while :; do :; done' &
  busy+=("$!")
done

# One run of the suites inside a private session, pinned to the CPU pair.
# Writes the browser suite's JSON report and each window test's log into $1.
run_suites() {
  local dir=$1
  local filter_args=""
  [ ${#filters[@]} -eq 0 ] || filter_args=$(printf ' %q' "${filters[@]}")
  QUARROW_TEST_SESSION=1 STRESS_DIR="$dir" STRESS_GUI="$gui" \
    QUARROW_HEADLESS="$root/build/quarrow-headless" QUARROW_UI_DIR="$root/build/ui" \
    taskset -c "$cpus" bash tests/standins/private-session.sh bash -c '
      status=0
      (cd ui && npx --no-install vitest run --config vitest.browser.config.ts --reporter=default \
        --reporter=json --outputFile.json="$STRESS_DIR/browser.json"'"$filter_args"') \
        > "$STRESS_DIR/browser.log" 2>&1 || status=1
      if [ "$STRESS_GUI" = 1 ]; then
        for t in tests/gui/*.sh; do
          name=$(basename "$t" .sh)
          if bash tests/standins/own-display.sh bash "$t" > "$STRESS_DIR/gui-$name.log" 2>&1; then
            echo passed > "$STRESS_DIR/gui-$name.status"
          else
            echo failed > "$STRESS_DIR/gui-$name.status"
            status=1
          fi
        done
      fi
      exit "$status"'
}

# Prints each failing browser test with its message, then one line of counts.
report_browser() {
  local report=$1
  if [ ! -s "$report" ]; then
    echo "  browser suite: no report (see ${report%.json}.log)"
    tail -n 20 "${report%.json}.log" | sed 's/^/    /'
    return
  fi
  node -e '
    const report = require(process.argv[1]);
    for (const file of report.testResults) {
      const name = file.name.replace(/^.*\/ui\//, "ui/");
      if (file.status === "failed" && file.assertionResults.every((t) => t.status !== "failed")) {
        console.log(`  FAILED ${name}: ${(file.message || "the file failed").split("\n").slice(0, 6).join("\n    ")}`);
      }
      for (const test of file.assertionResults) {
        if (test.status !== "failed") continue;
        const message = (test.failureMessages[0] || "").split("\n").filter((l) => !/^\s+at /.test(l)).slice(0, 6);
        console.log(`  FAILED ${name} > ${test.fullName}\n    ${message.join("\n    ")}`);
      }
    }
    console.log(`  browser suite: ${report.numPassedTests} passed, ${report.numFailedTests} failed, ` +
      `${report.numPendingTests + report.numTodoTests} skipped, in ${report.testResults.length} files`);
  ' "$report"
}

report_gui() {
  local dir=$1 passed=0 failed=0
  for status in "$dir"/gui-*.status; do
    [ -e "$status" ] || continue
    local name
    name=$(basename "$status" .status)
    if [ "$(cat "$status")" = passed ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      echo "  FAILED tests/gui/${name#gui-}.sh (last lines of $dir/$name.log):"
      tail -n 15 "$dir/$name.log" | sed 's/^/    /'
    fi
  done
  echo "  window tests: $passed passed, $failed failed"
}

echo "stress-tests: $runs run(s) on CPUs $cpus with two busy loops; logs in $log_dir"
summary=()
failed_runs=0
for run in $(seq 1 "$runs"); do
  dir="$log_dir/run-$run"
  mkdir -p "$dir"
  began=$SECONDS
  outcome=passed
  run_suites "$dir" || { outcome=failed; failed_runs=$((failed_runs + 1)); }
  took=$((SECONDS - began))
  echo "== run $run of $runs: $outcome in ${took} s"
  report_browser "$dir/browser.json"
  [ "$gui" = 0 ] || report_gui "$dir"
  summary+=("run $run: $outcome in ${took} s")
done
echo "== summary (CPUs $cpus)"
printf '  %s\n' "${summary[@]}"
echo "  $failed_runs of $runs run(s) failed"
[ "$failed_runs" -eq 0 ]
