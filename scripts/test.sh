#!/usr/bin/env bash
# Sets everything up, builds BROVA with warnings as errors and runs the whole
# test suite. Exits non-zero when a test fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
JOBS="${BROVA_JOBS:-$(nproc)}"
"$ROOT/scripts/setup.sh"
BROVA_BUILD_DIR="$BUILD" "$ROOT/scripts/build.sh" -DBROVA_WERROR=ON -DBROVA_TESTS=ON
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 600
