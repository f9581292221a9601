#!/usr/bin/env bash
# Installs the Debian packages and the page's npm packages that the build and the tests need.
# Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libsqlite3-dev nlohmann-json3-dev libsimdjson-dev libzip-dev libssl-dev zlib1g-dev
  libcurl4-openssl-dev libmp3lame-dev libsecret-1-dev libpoppler-cpp-dev libicu-dev libfontconfig-dev
  libgtest-dev googletest
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  nodejs
  xvfb xauth dbus dbus-x11 gnome-keyring
  chromium fonts-noto-cjk sqlite3 unzip zip poppler-utils python3 curl
  xdotool x11-utils imagemagick desktop-file-utils shared-mime-info
  pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f ui/package-lock.json ]; then
  if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
    (cd ui && npm ci --no-audit --no-fund)
  fi
fi
