#!/usr/bin/env bash
# Makes the spoken audio of the built-in sample sets offline: every audio key
# and its turns come from the page's own builder, each turn is spoken with
# flite, and the MP3 is encoded by the program's own converter through
# quarrow-headless. Writes ui/public/sample-audio/ and ui/sets/sampleAudioFiles.ts.
# Needs Debian's flite and a built build/quarrow-headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v flite >/dev/null || { echo "flite is missing: apt-get install flite" >&2; exit 1; }
headless=${QUARROW_HEADLESS:-$root/build/quarrow-headless}
[ -x "$headless" ] || { echo "build quarrow-headless first: $headless" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$root/ui" && npx rolldown "$root/scripts/sample-audio/make.ts" --file "$work/make.mjs" --format esm --platform node >/dev/null)
QUARROW_HEADLESS="$headless" node "$work/make.mjs" "$root" "$work"
