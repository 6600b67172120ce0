#!/usr/bin/env bash
# F5 in the real window, with a window manager and real X key presses: the
# game's window takes the keys (the arrows move a tank, Esc ends the round),
# the editor comes back with its undo history, and Alt+Tab reaches another
# window while the editor has the focus. Run under an X server (xvfb-run).
#   window_test_play.sh GAME_DIR
set -euo pipefail
GAME_DIR="$1"
for tool in openbox xdotool xwininfo xmessage python3; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
WORK="$(mktemp -d "${TMPDIR:-/tmp}/mapforge-window-XXXXXX")"
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
EDITOR_TESTS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$EDITOR_TESTS/../sdl/game_copy.sh"
copy_game "$GAME_DIR" "$WORK"
cp "$GAME_DIR/px_brova" "$GAME_DIR/mapforge" "$WORK/"
cd "$WORK"
openbox >/dev/null 2>&1 & PIDS+=($!)
sleep 1
xmessage -geometry 200x80+0+0 other >/dev/null 2>&1 & PIDS+=($!)
. "$EDITOR_TESTS/editor_window.sh"
start_editor
click 165 127                                     # the welcome box
click 30 30                                       # a wall
rclick; click 130 100; click 100 100              # tank 1
rclick; click 130 120; click 250 40               # tank 2
rclick; click 170 100                             # back to walls
xdotool mousemove $(at 300 160)
key F5
GAME="$(xdotool search --sync --name '^PX_BROVA' | head -1)"
sleep 6                                           # "Now Entering", then the battle
shots() { ls SHOT*.BMP 2>/dev/null | wc -l; }
key KP_Multiply; sleep 0.5
for k in Up w Left a; do key "$k" 0.7; done
key KP_Multiply; sleep 0.5
[ "$(shots)" -ge 2 ] || { echo "the game took no screenshot key"; ls -la; exit 1; }
python3 - SHOT*.BMP <<'EOF'
import sys
def rows(path):
    b = open(path, 'rb').read()
    off = int.from_bytes(b[10:14], 'little'); w = int.from_bytes(b[18:22], 'little')
    return b[off:off + w * 180]
a, c = rows(sys.argv[1]), rows(sys.argv[-1])
moved = sum(1 for x, y in zip(a, c) if x != y)
print("playfield pixels changed:", moved)
sys.exit(0 if moved > 100 else 1)
EOF
start=$(date +%s)
key Escape 0.2
for _ in $(seq 50); do xdotool search --name '^PX_BROVA' >/dev/null 2>&1 || break; sleep 0.2; done
xdotool search --name '^PX_BROVA' >/dev/null 2>&1 && { echo "Esc did not end the round"; exit 1; }
echo "the round ended $(( $(date +%s) - start )) s after Esc"
sleep 1
# Back on the canvas: Ctrl+Z takes tank 2 away again, Ctrl+S saves.
xdotool mousemove $(at 300 160); sleep 0.3
xdotool keydown ctrl; key z; xdotool keyup ctrl; sleep 0.5
xdotool keydown ctrl; key s; xdotool keyup ctrl; sleep 0.8
click 95 137                                      # YES: save without tank 2
for k in o u t Return; do key "$k"; done; sleep 0.5
for k in t Return; do key "$k"; done; sleep 1
test -s LEVELS/OUT.LEV || { echo "nothing saved after the test round"; ls -la . LEVELS; cat editor.out; exit 1; }
printf 'T\r\n0             TREES\r\n1             WALLS\r\n30\r\n30\r\n0             HOUSES\r\n0             WATER\r\n100\r\n100\r\n0\r\n0\r\n0\r\n0\r\n' | cmp - LEVELS/OUT.LEV \
  || { echo "the undo history did not survive the test round"; cat -A LEVELS/OUT.LEV; exit 1; }
# Alt+Tab is the window manager's while the editor has the focus.
xdotool windowactivate --sync "$WIN" 2>/dev/null || true; sleep 0.5
[ "$(xdotool getactivewindow)" = "$WIN" ] || { echo "the editor did not get the focus"; exit 1; }
xdotool keydown alt; key Tab; xdotool keyup alt; sleep 0.8
[ "$(xdotool getactivewindow)" != "$WIN" ] || { echo "Alt+Tab did not leave the editor"; exit 1; }
echo "Alt+Tab left the editor"
xdotool windowactivate --sync "$WIN" 2>/dev/null || true; sleep 0.5
xdotool keydown ctrl; key q; xdotool keyup ctrl
for _ in $(seq 25); do kill -0 "$EDITOR" 2>/dev/null || break; sleep 0.2; done
kill -0 "$EDITOR" 2>/dev/null && { echo "the editor did not end"; exit 1; }
ls -a | grep -q MAPFORGE-PLAY && { echo "the test world was left"; exit 1; }
echo "F5 in the window: keys reached the game, the editor came back"
