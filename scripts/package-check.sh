#!/usr/bin/env bash
# Checks that the package is one Debian could ship.
#
#   scripts/package-check.sh --quick   the checks of the test command, on the
#                                      main build (which must be built): the
#                                      menu entries and metainfo through
#                                      desktop-file-validate and appstreamcli,
#                                      the maintainer everywhere the same, and
#                                      the build's CPack .deb through lintian
#                                      and hardening-check, its installed menu
#                                      entries, metainfo and icons validated
#                                      together
#   scripts/package-check.sh           those, then scripts/package.sh twice,
#                                      in two folders one after the other
#                                      (the second from the first's source
#                                      package, as Debian's builders would):
#                                      lintian on the upload (source and
#                                      binary), hardening-check on the .deb,
#                                      and the two builds' packages (source,
#                                      .deb, -dbgsym, and CPack's .deb of each
#                                      build) compared byte for byte
#
# Exits non-zero on the first failed check. lintian fails on errors and
# warnings; what it says at -I --pedantic is shown.
#
#   BROVA_BUILD_DIR=DIR   the main build (default build/); the full check
#                         works in DIR/package-check/
#   BROVA_JOBS=N          parallel jobs (default: all cores)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
QUICK=0
case "${1:-}" in
  --quick) QUICK=1 ;;
  "") ;;
  *) echo "Usage: $0 [--quick]" >&2; exit 2 ;;
esac

step() { printf -- '-- %s\n' "$*"; }
fail() { echo "package check FAILED: $*" >&2; exit 1; }

for tool in lintian hardening-check appstreamcli desktop-file-validate dpkg-deb cpack; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
[ -f "$BUILD/CPackConfig.cmake" ] || fail "no build in $BUILD (scripts/build.sh makes one)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/brova-package-check.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# lintian on FILES: fails on errors and warnings, shows the rest.
run_lintian() {
  local out
  out="$(lintian -I --pedantic --fail-on error,warning "$@" 2>&1)" || {
    printf '%s\n' "$out" >&2
    fail "lintian on $*"
  }
  printf '%s\n' "$out" | grep -v 'running with root privileges' | sed 's/^/   /' || true
}

# DEB unpacked: hardening-check on every program and library, and the
# installed menu entries, metainfo and icons checked together.
# hardening-check: Debian 12's start files carry no control-flow protection
# notes, so no program built on it can pass that line; every other must be
# yes.
check_unpacked() {
  local root="$WORK/hardening" out
  rm -rf "$root"
  dpkg-deb -x "$1" "$root"
  mapfile -t elfs < <(find "$root" -type f \( -path '*/games/*' -o -name '*.so' \) \
                        -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | sort)
  [ "${#elfs[@]}" -ge 5 ] || fail "only ${#elfs[@]} programs and libraries in $1"
  if ! out="$(hardening-check --nocfprotection "${elfs[@]}")"; then
    printf '%s\n' "$out" >&2
    fail "hardening-check on $1"
  fi
  echo "   ${#elfs[@]} files: PIE, stack protector, fortify, relro and immediate binding"
  desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate in $1"
  appstreamcli validate-tree --no-net --pedantic "$root" >/dev/null ||
    { appstreamcli validate-tree --no-net --pedantic "$root" >&2; fail "appstreamcli validate-tree on $1"; }
  echo "   menu entries, metainfo and icons as installed: valid"
}

# ---------------------------------------------------------------- quick
step "menu entries: desktop-file-validate"
desktop-file-validate "$ROOT"/packaging/*.desktop || fail "desktop-file-validate"
step "metainfo: appstreamcli validate"
appstreamcli validate --no-net --pedantic "$ROOT"/packaging/*.metainfo.xml || fail "appstreamcli validate"

step "the maintainer: CMake's default, debian/control and debian/changelog"
default="$(sed -n 's/^set(BROVA_MAINTAINER "\(.*\)" CACHE.*/\1/p' "$ROOT/CMakeLists.txt")"
control="$(sed -n 's/^Maintainer: //p' "$ROOT/debian/control")"
changelog="$(dpkg-parsechangelog -l "$ROOT/debian/changelog" -S Maintainer)"
[ -n "$default" ] && [ "$default" = "$control" ] && [ "$default" = "$changelog" ] ||
  fail "maintainers differ: CMake '$default', control '$control', changelog '$changelog'"

step "the main build's CPack .deb ($BUILD)"
cmake --build "$BUILD" -j "${BROVA_JOBS:-$(nproc)}" >/dev/null
(cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/cpack" >"$WORK/cpack.log" 2>&1) ||
  { cat "$WORK/cpack.log" >&2; fail "cpack"; }
deb="$(ls "$WORK"/cpack/brova_*.deb)"
step "lintian $(basename "$deb")"
run_lintian "$deb"
step "hardening-check, desktop-file-validate, appstreamcli validate-tree: $(basename "$deb")"
check_unpacked "$deb"

if [ "$QUICK" = 1 ]; then
  echo "package checks (quick) passed"
  exit 0
fi

# ---------------------------------------------------------------- full
CHECK="$BUILD/package-check"
rm -rf "$CHECK"
builds=("$CHECK/one" "$CHECK/second-build")
source=""
for dir in "${builds[@]}"; do
  step "dpkg-buildpackage -us -uc in a clean copy ($dir)"
  BROVA_PACKAGE_DIR="$dir" BROVA_PACKAGE_SOURCE="$source" "$ROOT/scripts/package.sh" >/dev/null
  (cd "$dir" && cpack -G DEB --config "$dir/brova/obj-"*/CPackConfig.cmake -B "$dir/cpack" >/dev/null 2>&1) ||
    fail "cpack in $dir"
  if [ -z "$source" ]; then
    source="$CHECK/source"
    dpkg-source -q -x "$(ls "$dir"/*.dsc)" "$source" >/dev/null
  fi
done

first="${builds[0]}"
changes="$(ls "$first"/*.changes)"
step "lintian $(basename "$changes") (source and binary packages)"
run_lintian "$changes"
step "hardening-check, desktop-file-validate, appstreamcli validate-tree: the source package's .deb"
check_unpacked "$(ls "$first"/brova_*.deb)"

step "the two builds compared byte for byte"
compared=0
for f in "$first"/*.dsc "$first"/*.tar.xz "$first"/*.deb "$first"/cpack/*.deb; do
  other="${builds[1]}${f#"$first"}"
  if ! cmp -s "$f" "$other"; then
    if command -v diffoscope >/dev/null; then diffoscope "$f" "$other" | head -n 80 >&2 || true; fi
    fail "${f#"$first"/} differs between the two builds"
  fi
  echo "   same: ${f#"$first"/}"
  compared=$((compared + 1))
done
[ "$compared" -ge 5 ] || fail "only $compared files compared"
echo "package checks passed"
