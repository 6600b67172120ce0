#!/usr/bin/env bash
# A match played in a real window with real X key presses, recorded as
# LAST.BRP, then checked on the headless backend: the same checksums and
# the same final standings. Run under an X server (xvfb-run).
#   window_replay.sh GAME_DIR
set -euo pipefail
GAME_DIR="$1"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/brova-window-replay-XXXXXX")"
trap 'kill "$GAME" 2>/dev/null || true; [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/game_copy.sh"
copy_game "$GAME_DIR" "$WORK"
cd "$WORK"
SDL_AUDIODRIVER=dummy "$GAME_DIR/px_brova" --no-midi ${BROVA_WINDOW_DUMPS:-} > game.out 2>&1 &
GAME=$!
WIN="$(xdotool search --sync --name '^PX_BROVA$' | head -1)"
xdotool windowfocus --sync "$WIN" || true
key() { xdotool keydown "$1"; sleep "${2:-0.1}"; xdotool keyup "$1"; }
sleep 1; key Return            # the start prompt
sleep 3; key s                 # the menu, once faded in
sleep 4                        # "Now Entering", then the battle
xdotool keydown Down; sleep 0.6; xdotool keyup Down
for i in 1 2 3 4 5 6; do key Control_L 0.05; key Tab 0.05; key Right 0.2; key d 0.2; done
key p 0.1; sleep 0.5; key space  # a pause
key w 0.5; key Alt_L 0.05; key Caps_Lock 0.05
# Esc abandons the match at the next frame of a round, whatever the round
# is doing when it comes; any key leaves the standings, and the replay is
# written as they close. Then LOG OFF.
for _ in $(seq 80); do
  [ -s LAST.BRP ] && break
  key Escape 0.1; sleep 0.4; key space 0.1; sleep 0.4
done
sleep 1
for _ in $(seq 10); do
  kill -0 "$GAME" 2>/dev/null || break
  key l; sleep 0.7; key y; sleep 0.7
done
for _ in $(seq 50); do kill -0 "$GAME" 2>/dev/null || break; sleep 0.2; done
kill -0 "$GAME" 2>/dev/null && { echo "the game is still running"; ls -la; exit 1; }
wait "$GAME" || { echo "the game ended with status $?"; cat game.out; exit 1; }
test -s LAST.BRP || { echo "no LAST.BRP written"; ls -la; cat game.out; exit 1; }
"$GAME_DIR/px_brova" --headless --replay LAST.BRP --verify > verify.out 2>&1 || {
  echo "the replay did not verify"; cat verify.out; exit 1; }
grep "replay verified" verify.out
