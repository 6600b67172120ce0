#!/usr/bin/env bash
# Screens of MAPFORGE's newer prompts and of the grid, for docs/: headless
# dumps of the real editor run on a copy of the built game folder.
#   bash scripts/editor-screens.sh            (after scripts/build.sh)
# BROVA_BUILD_DIR chooses the build (default: build/ of the repository).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BROVA_BUILD_DIR:-$root/build}"
game="$build/game"
[ -x "$game/mapforge" ] || { echo "no $game/mapforge: build first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One scripted run in a fresh copy of the game folder; $1 is the script,
# the rest are TICK:NAME.png dumps (NAME lands in docs/).
run() {
    local script="$1"; shift
    rm -rf "$work/game" && cp -r "$game" "$work/game"
    printf '%s\n' "$script" > "$work/input.script"
    local dumps=()
    for arg in "$@"; do dumps+=(--dump "$arg"); done
    (cd "$work/game" && ./mapforge --headless --script ../input.script --max-ticks 4000 \
        "${dumps[@]}" > /dev/null 2>&1 || true)
    for arg in "$@"; do cp "$work/game/${arg#*:}" "$root/docs/${arg#*:}"; done
}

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

run "$drawing" 200:editor-grid.png

# QUIT with unsaved changes: QUIT? YES, then "SAVE CHANGES?".
run "$drawing
200 button right down
206 button right up
240 mouse 274 149
240 button left down
246 button left up
280 mouse 130 117
280 button left down
286 button left up" 340:editor-save-changes.png

# LOAD lists the levels of LEVELS/.
run "$welcome
30 button right down
36 button right up
70 mouse 274 97
70 button left down
76 button left up
90 mouse 140 112" 120:editor-load-list.png

# After a LOAD (RIVER picked from the list), SAVE offers the level's title.
run "$welcome
30 button right down
36 button right up
70 mouse 274 97
70 button left down
76 button left up
100 mouse 205 129
100 button left down
102 button left up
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
