#!/usr/bin/env bash
# Installs what is missing, builds the program (the tests are left to ./test.sh), registers the set-file types for this user and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
bash scripts/build.sh quarrow-app
bash scripts/install-desktop-entry.sh || echo "could not register the set-file types" >&2
exec ./build/quarrow-app "$@"
