#!/usr/bin/env bash
# Sets everything up, builds BROVA and starts the game in its game directory.
# Arguments are passed to px_brova (see px_brova --help).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
cd "$BUILD/game"
if [ ! -s BROVA.CNF ] && [ -x ./brova-setup ]; then
  ./brova-setup --defaults
fi
if [ ! -x ./px_brova ]; then
  echo "The build finished, but the game program is not there yet."
  exit 0
fi
exec ./px_brova "$@"
