#!/usr/bin/env bash
# Builds everything and runs every test: native (CTest), page logic (Vitest),
# the page in headless Chromium, and the real window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

bash scripts/install-deps.sh
bash scripts/build.sh

status=0
run() {
  echo "== $*"
  "$@" || status=1
}

jobs=$(nproc)

run ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
export QUARROW_HEADLESS="$root/build/quarrow-headless"
export QUARROW_UI_DIR="$root/build/ui"
run env -C ui npm run --silent layers
run env -C ui npx vitest run --reporter=default
run env -C ui npx vitest run --config vitest.browser.config.ts --reporter=default

if [ -d tests/gui ]; then
  for t in tests/gui/*.sh; do
    [ -e "$t" ] || continue
    if [ -n "${DISPLAY:-}" ]; then
      run bash "$t"
    else
      run xvfb-run -a -s "-screen 0 1600x1000x24" bash "$t"
    fi
  done
fi

if [ "$status" -eq 0 ]; then echo "all test suites passed"; else echo "some test suites failed"; fi
exit "$status"
