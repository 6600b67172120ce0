#!/usr/bin/env bash
# Sets up what playing needs, builds the game, the editor, SETUP and the game
# directory (no tests, benchmarks or fuzz targets: scripts/test.sh builds
# those) and starts the game in its game directory.
# Arguments are passed to px_brova (see px_brova --help).
#
#   BROVA_BUILD_DIR=DIR   the build (default build/)
#   BROVA_JOBS=N          parallel jobs (default: all cores)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
JOBS="${BROVA_JOBS:-$(nproc)}"
"$ROOT/scripts/setup.sh" --play

# A build the test command made keeps its tests; a new one gets none.
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CONFIGURE=(-DBUILD_TESTING=OFF -DBROVA_BENCH=OFF)
else
  CONFIGURE=()
fi
mkdir -p "$BUILD"
LOG="$BUILD/play-build.log"
start=$SECONDS
if ! cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CONFIGURE[@]}" >"$LOG" 2>&1; then
  cat "$LOG" >&2
  echo "Configuring the build failed (the whole log is in $LOG)." >&2
  exit 1
fi
# The build's progress on one line; its whole output only when it fails.
status=0
if ! cmake --build "$BUILD" -j "$JOBS" --target px_brova mapforge brova_window_module brova-setup brova_assets 2>&1 |
       tee -a "$LOG" |
       while IFS= read -r line; do
         if [[ "$line" =~ ^\[\ *([0-9]+)%\] ]]; then
           printf '\rBuilding BROVA: %3s%%' "${BASH_REMATCH[1]}"
         fi
       done; then
  status=1
fi
if [ "$status" -ne 0 ] || [ ! -x "$BUILD/game/px_brova" ] || [ ! -f "$BUILD/game/libbrova_window.so" ]; then
  printf '\n' >&2
  cat "$LOG" >&2
  echo "The build failed (the whole log is in $LOG)." >&2
  exit 1
fi
printf '\rBuilt the game in %d s: %s\n' "$((SECONDS - start))" "$BUILD/game"

cd "$BUILD/game"
if [ ! -s BROVA.CNF ] && [ -x ./brova-setup ]; then
  ./brova-setup --defaults
fi
exec ./px_brova "$@"
