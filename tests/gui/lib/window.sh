# Shared by the window tests (sourced, not run): a private home and data
# folders for one run, the report of a failure, and the wait for the program's
# window.

# Sets $work to a new folder named after $1 and $pid to "" (the window program's
# process, once started); on exit that process is killed and the folder removed.
window_work() {
  work=$(mktemp -d "/tmp/quarrow-$1-XXXXXX")
  pid=""
  trap window_cleanup EXIT
}

window_cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Reports a failure with the end of each log of $work, and ends the test.
# A test that reports otherwise defines its own after sourcing this file.
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do [ -e "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}

# Makes the folders under $1 and points the program's home and XDG folders at them.
window_sandbox() {
  mkdir -p "$1"/{home,data,state,config,run}
  chmod 700 "$1/run"
  export HOME="$1/home" XDG_DATA_HOME="$1/data" XDG_STATE_HOME="$1/state" XDG_CONFIG_HOME="$1/config" \
    XDG_RUNTIME_DIR="$1/run"
}

# Sets $wid to the visible window named lintaVARNO of the process $1, waiting up
# to 60 s; calls `fail` when the process ends first or no window appears.
wait_for_window() {
  wid=""
  # Polled rather than --sync: a search can fail outright while other windows come and go.
  for _ in $(seq 1 600); do
    wid=$(xdotool search --onlyvisible --name '^lintaVARNO$' 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && return 0
    kill -0 "$1" 2>/dev/null || fail "the program ended before showing its window"
    sleep 0.1
  done
  fail "no window named lintaVARNO appeared"
}

# Waits for the program $pid, asked to close its window at $asked (date +%s%N),
# to end; calls `fail` unless it ended with status 0 within $1 ms of the ask
# (it gets 10 s to end at all). Sets $took_ms and clears $pid.
expect_exit_within() {
  local limit_ms=$1 gone status=0
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  gone=$(date +%s%N)
  kill -0 "$pid" 2>/dev/null && fail "the program still runs 10 s after its window was asked to close"
  wait "$pid" || status=$?
  pid=""
  took_ms=$(((gone - asked) / 1000000))
  [ "$status" -eq 0 ] || fail "the program exited with status $status"
  [ "$took_ms" -lt "$limit_ms" ] || fail "the program took $took_ms ms to end after its window was asked to close"
}

# Waits up to 60 s for the page's bench suite $1 to answer (its console line on
# standard error comes just before the page closes its window), running the
# command $3, if given, at each poll; sets $asked to the time of the answer
# (date +%s%N). Calls `fail` when it does not answer or answers with an
# error; $2 says what the suite starts, for the failure.
wait_for_suite_answer() {
  local suite=$1 starts=$2 each=${3:-true}
  asked=""
  for _ in $(seq 1 1200); do
    $each
    if grep -q "BENCH $suite " "$work/app-err.log"; then asked=$(date +%s%N); break; fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before the page closed its window"
    sleep 0.05
  done
  [ -n "$asked" ] || fail "the page did not start $starts within 60 s"
  grep -q "BENCH $suite {\"closingAt\"" "$work/app-err.log" || fail "the suite failed: $(grep 'BENCH' "$work/app-err.log")"
}
