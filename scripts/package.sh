#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage from a clean copy of the
# tree (the files git tracks, and new ones it does not ignore; or of the
# folder $BROVA_PACKAGE_SOURCE), in build/package/ (or $BROVA_PACKAGE_DIR):
#   brova_VERSION.dsc, brova_VERSION.tar.xz      the source package
#   brova_VERSION_ARCH.deb                       the game
#   brova-dbgsym_VERSION_ARCH.deb                its debug symbols
#   brova_VERSION_ARCH.changes, .buildinfo
# The package's build runs the tests (the window tests and the package test
# left out); DEB_BUILD_OPTIONS=nocheck skips them.
#
#   BROVA_BUILD_DIR=DIR     the build folder (default build/), holding package/
#   BROVA_PACKAGE_DIR=DIR   where the copy is built and the packages land
#   BROVA_PACKAGE_SOURCE=DIR  build a copy of this tree instead
#   BROVA_JOBS=N            parallel jobs (default: all cores)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
OUT="${BROVA_PACKAGE_DIR:-$BUILD/package}"
JOBS="${BROVA_JOBS:-$(nproc)}"
"$ROOT/scripts/setup.sh"

rm -rf "$OUT"
mkdir -p "$OUT/brova"
if [ -n "${BROVA_PACKAGE_SOURCE:-}" ]; then
  cp -a "$BROVA_PACKAGE_SOURCE/." "$OUT/brova/"
else
  # (Files deleted in the working tree but still tracked are left out.)
  git -C "$ROOT" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      if [ -e "$ROOT/$f" ] || [ -L "$ROOT/$f" ]; then printf '%s\0' "$f"; fi
    done |
    tar -C "$ROOT" --null -T - -cf - | tar -C "$OUT/brova" -xf -
fi
# The copy's files dated with the release, so that the source package does
# not depend on when the copy was made.
epoch="$(dpkg-parsechangelog -l "$OUT/brova/debian/changelog" -S Timestamp)"
find "$OUT/brova" -exec touch -h -d "@$epoch" {} +

export DEB_BUILD_OPTIONS="parallel=$JOBS ${DEB_BUILD_OPTIONS:-}"
LOG="$OUT/dpkg-buildpackage.log"
if ! (cd "$OUT/brova" && dpkg-buildpackage -us -uc) >"$LOG" 2>&1; then
  tail -n 60 "$LOG" >&2
  echo "dpkg-buildpackage failed (the whole log is in $LOG)." >&2
  exit 1
fi
ls "$OUT"/*.dsc "$OUT"/*.deb "$OUT"/*.changes
