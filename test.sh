#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the test suite.
# Under CI (CI set) warnings are errors and the suite runs a second time in an
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")"

# One line per phase with its seconds, so a slow CI run shows where the time went.
phase_start=$SECONDS
phase() {
  echo "test.sh: phase $1 took $((SECONDS - phase_start)) s (total $SECONDS s)"
  phase_start=$SECONDS
}

./scripts/install-deps.sh
phase install-deps

jobs=$(nproc)
werror=OFF
[ -n "${CI:-}" ] && werror=ON

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DDWEM_WERROR=$werror "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  phase "$dir-build"
  # One more test than cores: the window tests, taking turns on the X server,
  # mostly wait for the window to go quiet.
  ctest --test-dir "$dir" -j "$((jobs + 1))" --output-on-failure
  phase "$dir-ctest"
}

run_suite build -DCMAKE_BUILD_TYPE=Release
if [ -n "${CI:-}" ]; then
  echo "test.sh: the suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDWEM_SANITIZE=ON -DDWEM_BENCH=OFF
fi
