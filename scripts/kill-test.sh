#!/usr/bin/env bash
# The kill -9 test at length: SAVE, MAKE and a screenshot killed at random
# moments many times over (the test suite runs a dozen of each). After every
# kill the file is the old one or the complete new one, and the next start
# leaves no temporary behind.
#   bash scripts/kill-test.sh [ROUNDS]     (default 300 of each)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
if [ ! -x "$BUILD/bin/test_hardening" ]; then
  "$ROOT/scripts/setup.sh"
  BROVA_BUILD_DIR="$BUILD" "$ROOT/scripts/build.sh" -DBUILD_TESTING=ON
fi
BROVA_KILL_ROUNDS="${1:-300}" exec "$BUILD/bin/test_hardening" --gtest_filter='KillNine.*'
