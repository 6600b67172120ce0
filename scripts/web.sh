#!/usr/bin/env bash
# Builds PX_BROVA and MAPFORGE for the browser into build-web/ and serves the
# page on this machine: open the address it prints.
#
#   scripts/web.sh               build, then serve on 127.0.0.1:8070 (BROVA_WEB_PORT)
#   scripts/web.sh --build-only  build only (the tests)
#
# Debian's emscripten compiles it; nothing is downloaded. The data files and
# the tunes come from a native build (build/, or $BROVA_BUILD_DIR), made here
# first: the tunes are rendered once through FluidSynth with the shipped
# soundfont (their looping pass) and packed as Ogg Vorbis, to loop in the
# page as they loop in the game.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
HOST="${BROVA_BUILD_DIR:-$ROOT/build}"
WEB="${BROVA_WEB_BUILD_DIR:-$ROOT/build-web}"
JOBS="${BROVA_JOBS:-$(nproc)}"
PORT="${BROVA_WEB_PORT:-8070}"
SOUNDFONT="${BROVA_WEB_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}"
export NODE_PATH=/usr/share/nodejs
# Debian's emscripten with Debian's own Python, whatever python3 is first on PATH.
export EMSDK_PYTHON="${EMSDK_PYTHON:-/usr/bin/python3}"

need=()
command -v emcmake >/dev/null || need+=(emscripten)
[ -d /usr/share/nodejs/acorn ] || need+=(node-acorn)
command -v oggenc >/dev/null || need+=(vorbis-tools)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  SUDO=(); [ "$(id -u)" -eq 0 ] || SUDO=(sudo)
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The native build: the tools and the game directory's data files.
if [ ! -f "$HOST/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$HOST" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$HOST" -j "$JOBS" --target psf2cpp brova-tune-render brova_assets >/dev/null

TUNES="$WEB/tunes"
mkdir -p "$TUNES"
for mid in "$HOST"/game/*.MID; do
  name="$(basename "$mid" .MID)"
  if [ ! -f "$TUNES/$name.ogg" ] || [ "$mid" -nt "$TUNES/$name.ogg" ]; then
    "$HOST/bin/brova-tune-render" --loop "$SOUNDFONT" "$mid" "$TUNES/$name.wav" 32000 >/dev/null
    oggenc -Q -q 0 --downmix -o "$TUNES/$name.ogg" "$TUNES/$name.wav"
    rm -f "$TUNES/$name.wav"
  fi
done

emcmake cmake -S "$ROOT" -B "$WEB" -DCMAKE_BUILD_TYPE=Release -DBROVA_HOST_BUILD="$HOST" \
  -DBROVA_WEB_TUNES="$TUNES" >/dev/null
cmake --build "$WEB" -j "$JOBS"

if [ "${1:-}" = "--build-only" ]; then
  exit 0
fi
echo "BROVA in the browser: http://127.0.0.1:$PORT/  (Ctrl+C stops serving)"
cd "$WEB/site" && exec python3 -m http.server "$PORT" --bind 127.0.0.1
