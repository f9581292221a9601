#!/bin/sh
# Runs a command apart from the user who starts it: a throwaway home with its
# own XDG folders and runtime folder, no display (tests that need one start
# Xvfb), and a session bus of its own whose keyring is unlocked with a test
# password (private-keyring.sh). Nothing the command does reaches the user's
# home, keyring or display. The folder is removed afterwards; the command's
# exit status is this script's.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/quarrow-session-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/state" "$root/cache" "$root/run"
chmod 700 "$root/run"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XAUTHORITY
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
  XDG_STATE_HOME="$root/state" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
status=0
/usr/bin/dbus-run-session -- /bin/sh "$here/private-keyring.sh" "$@" || status=$?
exit "$status"
