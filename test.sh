#!/usr/bin/env bash
# Builds everything and runs every test: native (CTest), the native tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, the page's type check,
# page logic (Vitest), the page in headless Chromium, and the real window under Xvfb
# (each window test on an X server of its own: tests/standins/own-display.sh).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

status=0
# Each suite's line ends with its wall-clock seconds, to see where a run's time goes.
run() {
  echo "== $*"
  local began=$SECONDS
  "$@" || status=1
  echo "== $(($SECONDS - began)) s: $*"
}

if [ -z "${QUARROW_TEST_SESSION:-}" ]; then
  # The project's own builds stay free of warnings: here they stop the build.
  export QUARROW_WERROR=ON
  bash scripts/install-deps.sh
  began=$SECONDS
  bash scripts/build.sh
  echo "== $(($SECONDS - began)) s: bash scripts/build.sh"
  QUARROW_SANITIZED_BUILT=1
  echo "== bash scripts/build-sanitized.sh"
  began=$SECONDS
  bash scripts/build-sanitized.sh || { status=1; QUARROW_SANITIZED_BUILT=0; }
  echo "== $(($SECONDS - began)) s: bash scripts/build-sanitized.sh"
  # The suites run apart from whoever runs them: a throwaway home and XDG
  # folders, a session bus with an unlocked keyring of its own, no display
  # but Xvfb's. A locked keyring or a stored key of the user changes nothing.
  export QUARROW_TEST_SESSION=1 QUARROW_SANITIZED_BUILT QUARROW_BUILD_STATUS=$status
  exec bash tests/standins/private-session.sh bash "$0"
fi
status=${QUARROW_BUILD_STATUS:-0}

jobs=$(nproc)

run ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
if [ "${QUARROW_SANITIZED_BUILT:-0}" = 1 ]; then
  run env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
fi
export QUARROW_HEADLESS="$root/build/quarrow-headless"
export QUARROW_UI_DIR="$root/build/ui"
run env -C ui npm run --silent layers
run env -C ui npx --no-install tsc --noEmit
run env -C ui npx vitest run --reporter=default
# Schedules, due counts and statistics compare times of the database's UTC
# clock and show local ones: run them again where local time is far ahead of
# UTC and far behind it.
for zone in Pacific/Kiritimati Pacific/Pago_Pago; do
  run env -C ui TZ="$zone" npx vitest run --reporter=default data/notes.test.ts data/vocabulary.test.ts \
    data/stats data/csvExport home/
done
run env -C ui npx vitest run --config vitest.browser.config.ts --reporter=default

if [ -d tests/gui ]; then
  for t in tests/gui/*.sh; do
    [ -e "$t" ] || continue
    run bash tests/standins/own-display.sh bash "$t"
  done
fi

if [ "$status" -eq 0 ]; then echo "all test suites passed"; else echo "some test suites failed"; fi
exit "$status"
