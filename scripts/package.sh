#!/usr/bin/env bash
# Builds BROVA into build/ (or $BROVA_BUILD_DIR) and packs it as a Debian
# package with CPack: build/brova_VERSION_amd64.deb.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
BROVA_BUILD_DIR="$BUILD" "$ROOT/scripts/build.sh"
(cd "$BUILD" && cpack -G DEB)
ls "$BUILD"/brova_*.deb
