#!/usr/bin/env bash
# A long match of random play through the real game on the headless
# backend: at least 200 rounds of both players' keys, pauses and
# screenshots, in a temporary copy of the game directory. Prints the rounds
# played and the peak resident size after round 10 and at the end; exits
# non-zero on a crash, too few rounds or memory that keeps growing.
#   bash scripts/soak.sh [--rounds N] [--seed N] [--keep DIR] [--program FILE]
# BROVA_SOAK_BUILD_DIR=DIR uses that build (e.g. a sanitizer build).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_SOAK_BUILD_DIR:-${BROVA_BUILD_DIR:-$ROOT/build}}"
if [ ! -x "$BUILD/bin/brova-soak" ] || [ ! -x "$BUILD/game/px_brova" ]; then
  "$ROOT/scripts/setup.sh"
  BROVA_BUILD_DIR="$BUILD" "$ROOT/scripts/build.sh"
fi
exec "$BUILD/bin/brova-soak" --game-dir "$BUILD/game" --rounds 200 "$@"
