#!/usr/bin/env bash
# The author tools in the real window, with a window manager and real X
# input: the title bar names the level, a "*" for unsaved changes and the
# tool; Ctrl and a mouse drag fill a row of walls; Ctrl+S saves it.
# Run under an X server (xvfb-run).
#   window_test_authoring.sh GAME_DIR
set -euo pipefail
GAME_DIR="$1"
for tool in openbox xdotool xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
WORK="$(mktemp -d "${TMPDIR:-/tmp}/mapforge-window-XXXXXX")"
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
EDITOR_TESTS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$EDITOR_TESTS/../sdl/game_copy.sh"
copy_game "$GAME_DIR" "$WORK"
cp "$GAME_DIR/mapforge" "$WORK/"
cd "$WORK"
openbox >/dev/null 2>&1 & PIDS+=($!)
sleep 1
. "$EDITOR_TESTS/editor_window.sh"
start_editor
# The title the window shows, waited for a while (it follows the editing loop).
title_is() {
  for _ in $(seq 20); do [ "$(xdotool getwindowname "$WIN")" = "$1" ] && return 0; sleep 0.2; done
  echo "the title is '$(xdotool getwindowname "$WIN")', not '$1'"; exit 1
}
click 165 127                                     # the welcome box
title_is "MAPFORGE - NEW LEVEL - Bricks"
# Ctrl held, the button pressed at (40, 40), moved over 0.6 s to (100, 40).
xdotool mousemove $(at 40 40); sleep 0.2
xdotool keydown ctrl; sleep 0.1; xdotool mousedown 1; sleep 0.2
xdotool mousemove $(at 70 42); sleep 0.2
xdotool mousemove $(at 100 40); sleep 0.2
xdotool mouseup 1; sleep 0.1; xdotool keyup ctrl; sleep 0.5
title_is "MAPFORGE - NEW LEVEL* - Bricks"
xdotool mousemove $(at 300 160); sleep 0.3
xdotool keydown ctrl; key s; xdotool keyup ctrl; sleep 0.8
click 95 137                                      # YES: save without tanks
for k in r o w Return; do key "$k"; done; sleep 0.5
for k in r Return; do key "$k"; done; sleep 1
title_is "MAPFORGE - ROW.LEV - Bricks"
printf 'R\r\n0             TREES\r\n4             WALLS\r\n40\r\n40\r\n60\r\n40\r\n80\r\n40\r\n100\r\n40\r\n0             HOUSES\r\n0             WATER\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n' | cmp - LEVELS/ROW.LEV \
  || { echo "the drag did not fill a row of four walls"; cat -A LEVELS/ROW.LEV 2>/dev/null; cat editor.out; exit 1; }
xdotool keydown ctrl; key q; xdotool keyup ctrl
for _ in $(seq 25); do kill -0 "$EDITOR" 2>/dev/null || break; sleep 0.2; done
kill -0 "$EDITOR" 2>/dev/null && { echo "the editor did not end"; exit 1; }
echo "title and drag fill in the window: as expected"
