#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb with one screen at 24 bits,
# 1600x1000 unless QUARROW_SCREEN_SIZE gives another size (e.g. 1100x700).
# The server picks a free display number itself and writes it to -displayfd
# once it accepts clients, so two tests started at once never race for a
# number, and the command never starts before its display is there.
# Clients need this run's cookie (XAUTHORITY). The server is ended when the
# command ends; the command's exit status is this script's.
#   usage: own-display.sh <command> [args...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <command> [args...]" >&2; exit 2; }
size=${QUARROW_SCREEN_SIZE:-1600x1000}
[[ "$size" =~ ^[1-9][0-9]{0,4}x[1-9][0-9]{0,4}$ ]] || { echo "own-display: QUARROW_SCREEN_SIZE must be WIDTHxHEIGHT, not $size" >&2; exit 2; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/quarrow-display-XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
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

mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -auth "$dir/auth" \
  3>"$dir/number" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
# Blocks until the server has written its number, or has ended without one
# (the pipe then closes); the limit only guards against a server that hangs.
number=""
read -r -t 120 number <"$dir/number" || true
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "own-display: Xvfb did not start a display" >&2
  cat "$dir/xvfb.log" >&2 || true
  exit 1
fi

status=0
DISPLAY=":$number" XAUTHORITY="$dir/auth" "$@" || status=$?
exit "$status"
