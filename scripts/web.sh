#!/usr/bin/env bash
# Builds PX_BROVA and MAPFORGE for the browser into build-web/ and serves the
# page on this machine: open the address it prints.
#
#   scripts/web.sh               build, then serve on 127.0.0.1:8070 (BROVA_WEB_PORT)
#   scripts/web.sh --build-only  build only (the tests)
#
# Debian's emscripten compiles it; nothing is downloaded. The data files and
# the tunes come from a native build (build/, or $BROVA_BUILD_DIR), made here
# first: the tunes are rendered once by the game's synthesizer with the
# shipped soundfont (their first pass, then the pass that loops) and packed
# as Ogg Vorbis, to start and loop in the page as they do in the game.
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
RENDER="$HOST/bin/brova-tune-render"
loops=()
for mid in "$HOST"/game/*.MID; do
  name="$(basename "$mid" .MID)"
  if [ ! -f "$TUNES/$name.ogg" ] || [ ! -f "$TUNES/$name.loop" ] || [ "$mid" -nt "$TUNES/$name.ogg" ] ||
     [ "$RENDER" -nt "$TUNES/$name.ogg" ]; then
    # The first pass and the looping one; the frame the loop starts at is kept beside.
    "$RENDER" --loop "$SOUNDFONT" "$mid" "$TUNES/$name.wav" 32000 |
      sed -n 's/.*loop start frame \([0-9]*\).*/\1/p' > "$TUNES/$name.loop"
    oggenc -Q -q 0 --downmix -o "$TUNES/$name.ogg" "$TUNES/$name.wav"
    rm -f "$TUNES/$name.wav"
  fi
  loops+=("\"$name\": $(awk -v f="$(cat "$TUNES/$name.loop")" 'BEGIN { printf "%.6f", f / 32000 }')")
done
# Each tune's loop start in seconds, for the page.
( IFS=,; echo "{${loops[*]}}" ) > "$TUNES/loops.json"

emcmake cmake -S "$ROOT" -B "$WEB" -DCMAKE_BUILD_TYPE=Release -DBROVA_HOST_BUILD="$HOST" \
  -DBROVA_WEB_TUNES="$TUNES" >/dev/null
cmake --build "$WEB" -j "$JOBS"

if [ "${1:-}" = "--build-only" ]; then
  exit 0
fi
echo "BROVA in the browser: http://127.0.0.1:$PORT/  (Ctrl+C stops serving)"
cd "$WEB/site" && exec python3 -m http.server "$PORT" --bind 127.0.0.1
