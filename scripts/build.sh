#!/usr/bin/env bash
# Configures and builds BROVA into build/ (or $BROVA_BUILD_DIR).
# Extra arguments go to cmake's configure step.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
JOBS="${BROVA_JOBS:-$(nproc)}"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
