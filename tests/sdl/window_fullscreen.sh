#!/usr/bin/env bash
# Fullscreen on an X server with no window manager (xvfb-run gives one):
# the window covers the screen from the start, F11 brings back the usual
# 960x720 window and F11 again covers the screen. Prints each geometry.
#   window_fullscreen.sh GAME_DIR
set -euo pipefail
GAME_DIR="$(cd "$1" && pwd)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/brova-window-fullscreen-XXXXXX")"
trap 'kill "$GAME" 2>/dev/null || true; rm -rf "$WORK"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/game_copy.sh"
copy_game "$GAME_DIR" "$WORK"
cd "$WORK"
SDL_AUDIODRIVER=dummy "$GAME_DIR/px_brova" --fullscreen --no-midi > game.out 2>&1 &
GAME=$!
WIN="$(xdotool search --sync --name '^PX_BROVA$' | head -1)"
screen="$(xdotool getdisplaygeometry | tr ' ' x)"
# "WIDTHxHEIGHT+X+Y" of the game's window, once it has settled.
geometry() {
  sleep 1.5
  xdotool getwindowgeometry "$WIN" |
    awk '/Position/ {split($2, p, ","); pos = "+" p[1] "+" p[2]} /Geometry/ {size = $2} END {print size pos}'
}
failed=0
expect() {
  local got
  got="$(geometry)"
  echo "$1: $got"
  if [ "$got" != "$2" ]; then echo "  expected $2"; failed=1; fi
}
read -r sw sh <<<"$(xdotool getdisplaygeometry)"
expect "fullscreen at the start" "${screen}+0+0"
xdotool key --window "$WIN" F11
expect "after F11" "960x720+$(((sw - 960) / 2))+$(((sh - 720) / 2))"
xdotool key --window "$WIN" F11
expect "after F11 again" "${screen}+0+0"
kill -TERM "$GAME"
wait "$GAME" || true
exit "$failed"
