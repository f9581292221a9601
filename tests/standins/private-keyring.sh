#!/bin/sh
# Run inside dbus-run-session: starts one keyring daemon on that bus, unlocked
# with a password, and waits (at most about 20 s, else exits 1) until it owns
# the service name and its login collection is the default and unlocked. Then
# runs the command given, or with none prints the bus address and stays.
#
# There is no "gnome-keyring-daemon --start" after "--unlock": the second
# daemon it may start can take the service name without the password, and a
# store then asks for the password in a prompt window that nobody answers.
printf 'test-password' | /usr/bin/gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
ask() { dbus-send --session --print-reply "$@" 2>/dev/null; }
ready() {
  # The name first: asking the service itself would start one on demand.
  ask --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets | grep -q true &&
  ask --dest=org.freedesktop.secrets /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias \
      string:default | grep -q collection/login &&
  ask --dest=org.freedesktop.secrets /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
      string:org.freedesktop.Secret.Collection string:Locked | grep -q false
}
tries=0
until ready; do
  tries=$((tries + 1))
  if [ "$tries" -ge 400 ]; then
    echo "private-keyring.sh: the keyring was not unlocked" >&2
    exit 1
  fi
  sleep 0.05
done
[ $# -gt 0 ] && exec "$@"
echo "$DBUS_SESSION_BUS_ADDRESS"
exec sleep 3600
