#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb with one screen at 24 bits,
# 1600x1000 unless QUARROW_SCREEN_SIZE gives another size (e.g. 1100x700).
# The server picks a free display number itself and writes it to -displayfd
# once it accepts clients, so two tests started at once never race for a
# number, and the command never starts before its display is there; a client
# is then let in once more before the command starts.
# Clients need this run's cookie (XAUTHORITY). The server is ended when the
# command ends; the command's exit status is this script's.
# When the command fails and the server no longer lets a client in, the
# server (not the command) failed: its log is shown and the command runs once
# more on a new server, saying so.
#   usage: own-display.sh <command> [args...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <command> [args...]" >&2; exit 2; }
size=${QUARROW_SCREEN_SIZE:-1600x1000}
[[ "$size" =~ ^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$ ]] || { echo "own-display: QUARROW_SCREEN_SIZE must be WIDTHxHEIGHT, not $size" >&2; exit 2; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/quarrow-display-XXXXXX")
xvfb_pid=""
number=""
stop_server() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=""
}
cleanup() {
  stop_server
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# One cookie for any display number (family "wild", no number): the number is
# known only once the server runs, and the server reads its cookies at start.
touch "$dir/auth"
chmod 600 "$dir/auth"
printf 'ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 %s\n' "$(mcookie)" |
  xauth -q -f "$dir/auth" nmerge -

show_server_log() {
  echo "--- Xvfb's log (display :$number)" >&2
  tail -n 30 "$dir/xvfb.log" >&2 || true
}

# True when the server runs and lets a client of this run's cookie in.
server_answers() {
  [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null &&
    DISPLAY=":$number" XAUTHORITY="$dir/auth" timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1
}

# Starts a server and sets $number; fails when it reports no display or lets
# no client in within about 10 s.
start_server() {
  rm -f "$dir/number"
  mkfifo "$dir/number"
  # -noreset: the server does not reset each time its last client leaves, so a
  # program started just after another has ended never meets a server that is
  # resetting and refuses it (as a busy machine makes likely).
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -auth "$dir/auth" \
    3>"$dir/number" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # Blocks until the server has written its number, or has ended without one
  # (the pipe then closes); the limit only guards against a server that hangs.
  number=""
  read -r -t 120 number <"$dir/number" || true
  if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "own-display: Xvfb did not start a display" >&2
    show_server_log
    return 1
  fi
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    server_answers && return 0
    sleep 1
  done
  echo "own-display: Xvfb on :$number lets no client in" >&2
  show_server_log
  return 1
}

# Runs the command on a new server; its status is the command's, or 125 when
# no server could be started.
run_once() {
  local tries=0
  stop_server
  until start_server; do
    stop_server
    tries=$((tries + 1))
    [ "$tries" -lt 3 ] || return 125
  done
  local status=0
  DISPLAY=":$number" XAUTHORITY="$dir/auth" "$@" || status=$?
  if [ "$status" -ne 0 ] && ! server_answers; then
    echo "own-display: the X server on :$number failed during the command (status $status)" >&2
    show_server_log
    return 124
  fi
  return "$status"
}

status=0
run_once "$@" || status=$?
if [ "$status" -eq 124 ]; then
  echo "own-display: running the command again on a new X server" >&2
  status=0
  run_once "$@" || status=$?
fi
exit "$status"
