# Sourced first by the benchmarks of the window program: runs the calling
# script again under Xvfb when there is no display, and on a session bus of
# its own when there is none (a desktop session always has one; without it
# GTK and WebKit spend their start-up launching one).
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$root/tests/standins/own-display.sh" bash "$0" "$@"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- bash "$0" "$@"
fi
