#!/usr/bin/env bash
# Registers the program for the current user: a desktop entry with the
# application icon (in the hicolor theme's folders) and the MIME types of set
# files (".vrno", ".dedudozi"), so that opening a set file from the file manager
# starts the program with its path (or hands it to the running one).
#   QUARROW_APP  the program to register (default build/quarrow-app)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=${QUARROW_APP:-$root/build/quarrow-app}
data=${XDG_DATA_HOME:-$HOME/.local/share}
apps="$data/applications"
mime="$data/mime"
mkdir -p "$apps" "$mime/packages"

for size in 32 128 256; do
  folder="$data/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$folder"
  install -m 644 "$root/icons/${size}x${size}.png" "$folder/com.quarrow.app.png"
done

# Desktop entries quote Exec arguments with double quotes and escape \ " ` $ inside them.
quoted=$(printf '%s' "$app" | sed -e 's/[\\"`$]/\\\\&/g')

cat >"$apps/com.quarrow.app.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=lintaVARNO
Comment=QUARROW - TOEFL iBT study app
Exec="$quoted" %F
Icon=com.quarrow.app
Terminal=false
Categories=Education;
MimeType=application/x-vrno;application/x-dedudozi;
StartupWMClass=quarrow-app
ENTRY

cat >"$mime/packages/com.quarrow.app.xml" <<'TYPES'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-vrno">
    <comment>lintaVARNO practice set</comment>
    <sub-class-of type="application/zip"/>
    <glob pattern="*.vrno"/>
  </mime-type>
  <mime-type type="application/x-dedudozi">
    <comment>lintaVARNO practice set</comment>
    <sub-class-of type="application/zip"/>
    <glob pattern="*.dedudozi"/>
  </mime-type>
</mime-info>
TYPES

if command -v update-mime-database >/dev/null; then update-mime-database "$mime" >/dev/null; fi
# A changed theme folder tells running desktops to look for new icons.
touch "$data/icons/hicolor"
if command -v update-desktop-database >/dev/null; then update-desktop-database "$apps" >/dev/null 2>&1 || true; fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default com.quarrow.app.desktop application/x-vrno application/x-dedudozi
fi
echo "registered $app for .vrno and .dedudozi files"
