#!/usr/bin/env bash
# Sets everything up, builds BROVA with warnings as errors and runs the whole
# test suite in build/, and the quick packaging checks on that build
# (scripts/package-check.sh --quick). Then the game built with clang and libc++
# (build-libcxx/) verifies the kept replays and a match of the main build,
# and the main build one of its matches. The browser build (build-web/) is
# compared with the main build in headless chromium. Then the same tests of the
# libraries and of the real programs built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/), and a short run of every fuzz target, built with clang
# and libFuzzer (build-fuzz/).
#
# Exits non-zero when a build or a test fails. Every stage runs even when an
# earlier one had failing tests, so one run shows everything that is wrong.
#
# On two cores (taskset -c 0,1) from a fresh copy of the tree the whole
# command takes about 7.5 minutes: the main build and its tests 3, the
# sanitizer build and its tests 3.5, the fuzz targets 1. Run again with
# nothing changed, it takes well under a minute.
#
#   BROVA_JOBS=N              parallel jobs (default: all cores)
#   BROVA_BUILD_DIR=DIR       the main build (default build/)
#   BROVA_SANITIZE_BUILD_DIR, BROVA_FUZZ_BUILD_DIR, BROVA_LIBCXX_BUILD_DIR
#   BROVA_TEST_STAGES="main package libcxx web sanitize fuzz"   the stages to run
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BROVA_BUILD_DIR:-$ROOT/build}"
SANITIZE_BUILD="${BROVA_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
FUZZ_BUILD="${BROVA_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
LIBCXX_BUILD="${BROVA_LIBCXX_BUILD_DIR:-$ROOT/build-libcxx}"
JOBS="${BROVA_JOBS:-$(nproc)}"
STAGES="${BROVA_TEST_STAGES:-main package libcxx web sanitize fuzz}"

# The test programs the sanitizer build runs: every library's tests and the
# end-to-end groups that run the real programs. The window tests (test_sdl)
# need an X server and exercise no code of ours the others miss.
SANITIZE_TARGETS=(test_safefile test_kit test_worlddata test_platform test_battle test_shell test_editor
                  test_hardening)

failed=()
stage() { printf '\n==== %s (at %d s)\n' "$*" "$SECONDS"; }
has_stage() { [[ " $STAGES " == *" $1 "* ]]; }

"$ROOT/scripts/setup.sh"

if has_stage main; then
  stage "build ($BUILD) and tests"
  BROVA_BUILD_DIR="$BUILD" "$ROOT/scripts/build.sh" -DBROVA_WERROR=ON -DBUILD_TESTING=ON -DBROVA_BENCH=ON
  (cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600) || failed+=("tests")
fi

if has_stage package; then
  stage "packaging checks on $BUILD (scripts/package-check.sh --quick)"
  # The whole check (two dpkg-buildpackage runs) is scripts/package-check.sh.
  BROVA_BUILD_DIR="$BUILD" "$ROOT/scripts/package-check.sh" --quick || failed+=("packaging checks")
fi

if has_stage libcxx; then
  stage "the game with clang and libc++ ($LIBCXX_BUILD): the same replays"
  # Only the game itself: it verifies every kept replay, and each build
  # verifies a match the other recorded. The data files are the main build's.
  cmake -S "$ROOT" -B "$LIBCXX_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-stdlib=libc++" -DCMAKE_EXE_LINKER_FLAGS="-stdlib=libc++" \
        -DBROVA_TESTS=OFF -DBROVA_BENCH=OFF >/dev/null
  if cmake --build "$LIBCXX_BUILD" -j "$JOBS" --target px_brova >/dev/null; then
    "$ROOT/tests/replays/cross-check.sh" "$BUILD/game" "$LIBCXX_BUILD/game/px_brova" "$BUILD/game/px_brova" ||
      failed+=("libc++ replays")
  else
    failed+=("libc++ build")
  fi
fi

if has_stage web; then
  if command -v emcmake >/dev/null && command -v chromium >/dev/null; then
    stage "the browser build (build-web/) in headless chromium against the main build"
    if BROVA_BUILD_DIR="$BUILD" BROVA_JOBS="$JOBS" "$ROOT/scripts/web.sh" --build-only >/dev/null; then
      python3 -W ignore "$ROOT/tests/web/web_test.py" "$BUILD" "${BROVA_WEB_BUILD_DIR:-$ROOT/build-web}" ||
        failed+=("browser tests")
    else
      failed+=("browser build")
    fi
  else
    stage "the browser build: skipped (emscripten or chromium missing)"
  fi
fi

if has_stage sanitize; then
  stage "AddressSanitizer and UndefinedBehaviorSanitizer build ($SANITIZE_BUILD) and tests"
  # -O1 with line tables only: half the build time of -O2 -g, and still
  # file and line in every report. Warnings are the main build's business:
  # with the sanitizers and another optimisation level the compiler warns
  # about paths that cannot be taken.
  cmake -S "$ROOT" -B "$SANITIZE_BUILD" -DCMAKE_BUILD_TYPE=Sanitize \
        -DCMAKE_CXX_FLAGS="-O1 -g1 -w" -DCMAKE_C_FLAGS="-O1 -g1 -w" -DBROVA_WERROR=OFF \
        -DBROVA_SANITIZE=ON -DBUILD_TESTING=ON -DBROVA_BENCH=OFF -DBROVA_DPKG_BUILDFLAGS=OFF >/dev/null
  targets=()
  for t in "${SANITIZE_TARGETS[@]}"; do
    if [ -f "$ROOT/tests/${t#test_}/CMakeLists.txt" ]; then targets+=("$t"); fi
  done
  cmake --build "$SANITIZE_BUILD" -j "$JOBS" --target "${targets[@]}"
  # The data files of the game directory are made once, by the main build;
  # the sanitizer build brings only its own programs.
  if [ -d "$BUILD/game" ]; then
    (cd "$BUILD/game" && find . -type f ! -name px_brova ! -name mapforge \
        ! -name brova-setup -print0) |
      while IFS= read -r -d '' f; do
        mkdir -p "$SANITIZE_BUILD/game/$(dirname "$f")"
        cp -p "$BUILD/game/$f" "$SANITIZE_BUILD/game/$f"
      done
  fi
  # Tests of targets not built here are left out (their placeholders end in
  # _NOT_BUILT). Leaks are reported as errors.
  (cd "$SANITIZE_BUILD" &&
     ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}" \
     UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
     ctest --output-on-failure -j "$JOBS" --timeout 900 -E '_NOT_BUILT$') ||
    failed+=("sanitizer tests")
fi

if has_stage fuzz; then
  stage "fuzz targets ($FUZZ_BUILD), a few seconds each"
  cmake -S "$ROOT" -B "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=Fuzz \
        -DCMAKE_CXX_FLAGS="-O1 -g1 -w" -DCMAKE_C_FLAGS="-O1 -g1 -w" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DBROVA_FUZZ=ON -DBUILD_TESTING=ON -DBROVA_BENCH=OFF -DBROVA_DPKG_BUILDFLAGS=OFF >/dev/null
  cmake --build "$FUZZ_BUILD" -j "$JOBS" --target fuzz_targets
  (cd "$FUZZ_BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 300 -L fuzz) ||
    failed+=("fuzz targets")
fi

if [ ${#failed[@]} -gt 0 ]; then
  printf '\nFAILED after %d s: %s\n' "$SECONDS" "${failed[*]}" >&2
  exit 1
fi
printf '\nAll tests passed (%d s).\n' "$SECONDS"

