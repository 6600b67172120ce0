#!/usr/bin/env bash
# The pictures of docs/, each one a headless dump of a scripted run of the
# real program (px_brova or mapforge) on a fresh copy of the built game folder:
#   bash scripts/docs-pictures.sh            (after scripts/build.sh)
# BROVA_BUILD_DIR chooses the build (default: build/ of the repository).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BROVA_BUILD_DIR:-$root/build}"
game="$build/game"
for program in px_brova mapforge brova-setup; do
    [ -x "$game/$program" ] || { echo "no $game/$program: build first" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One scripted run in a fresh copy of the game folder (with the default
# settings); $1 is the program, $2 the script, the rest are TICK:NAME.png
# dumps (NAME lands in docs/).
run() {
    local program="$1" script="$2"; shift 2
    rm -rf "$work/game" && cp -r "$game" "$work/game"
    (cd "$work/game" && ./brova-setup --defaults > /dev/null)
    printf '%s\n' "$script" > "$work/input.script"
    local dumps=()
    for arg in "$@"; do dumps+=(--dump "$arg"); done
    (cd "$work/game" && "./$program" --headless --seed 1 --script ../input.script --max-ticks 4000 \
        "${dumps[@]}" > /dev/null 2>&1 || true)
    for arg in "$@"; do cp "$work/game/${arg#*:}" "$root/docs/${arg#*:}"; done
}

# ---------------------------------------------------------------- PX_BROVA

# Enter through the start prompts to the main menu.
start='5 key 28 down
8 key 28 up
15 key 28 down
18 key 28 up
25 key 28 down
28 key 28 up'

run px_brova "$start" 290:menu.png

# S starts a match on the first area; player 1 drives up, turns right and
# fires a Nuke.
run px_brova "$start
300 key 31 down
305 key 31 up
900 key 72 down
925 key 72 up
930 key 77 down
945 key 77 up
960 key 29 down
964 key 29 up" 966:battle.png

# O opens the options, K their CONTROLS page.
run px_brova "$start
300 key 24 down
305 key 24 up
450 key 37 down
455 key 37 up" 750:controls.png

# ---------------------------------------------------------------- MAPFORGE

welcome='5 mouse 160 128
5 button left down
6 button left up'
# A few walls, a house, trees and both tanks, with the grid on (G).
drawing="$welcome
30 mouse 40 40
30 button left down
34 button left up
70 mouse 60 40
70 button left down
74 button left up
110 mouse 80 40
110 button left down
114 button left up
150 key 34 down
152 key 34 up
170 mouse 123 87"

run mapforge "$drawing" 200:editor-grid.png

# QUIT with unsaved changes: QUIT? YES, then "SAVE CHANGES?".
run mapforge "$drawing
200 button right down
206 button right up
240 mouse 274 149
240 button left down
246 button left up
280 mouse 130 117
280 button left down
286 button left up" 340:editor-save-changes.png

# The tool panel (the right button).
panel="$welcome
30 button right down
36 button right up"
run mapforge "$panel" 80:editor-panel.png

# LOAD lists the levels of LEVELS/.
listed="$panel
70 mouse 274 97
70 button left down
76 button left up"
run mapforge "$listed
90 mouse 140 112" 120:editor-load-list.png

# RIVER picked from the list, back on the canvas.
loaded="$listed
100 mouse 205 129
100 button left down
102 button left up"
run mapforge "$loaded
150 mouse 300 160" 170:editor.png

# After that LOAD, SAVE offers the level's title.
run mapforge "$loaded
170 button right down
176 button right up
210 mouse 274 115
210 button left down
216 button left up
240 key 19 down
243 key 19 up
260 key 28 down
263 key 28 up
300 mouse 300 160" 320:editor-title-kept.png
