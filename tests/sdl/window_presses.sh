#!/usr/bin/env bash
# Presses of a person's length (100 ms) in the real window, on a desktop
# with a window manager (openbox, started here): the key that ends the
# menu's demonstration, the arrows on the CONTROLS page, P and keypad * in a
# pause, F2 on the final standings, and the speed keys of a replay, whose
# pace is measured. Run under an X server (xvfb-run).
#   window_presses.sh GAME_DIR WINDOW_LOOK
# Prints one line a check; exits 1 when one fails.
set -euo pipefail
GAME_DIR="$(cd "$1" && pwd)"
LOOK="$2"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/brova-window-presses-XXXXXX")"
GAME=""
WM=""
trap '[ -z "$GAME" ] || kill "$GAME" 2>/dev/null || true; [ -z "$WM" ] || kill "$WM" 2>/dev/null || true; [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/game_copy.sh"
copy_game "$GAME_DIR" "$WORK"
cd "$WORK"
start_openbox
key() { xdotool keydown "$1"; sleep "${2:-0.1}"; xdotool keyup "$1"; }
now() { date +%s.%N; }
# The share of the window's pixels that differ from a kept picture.
differs() { "$LOOK" "$WIN" --compare "$1" | awk '{printf "%.4f\n", $2 / $4}'; }
less() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a < b)}'; }
# Starts px_brova in the window with the options given; sets GAME and WIN.
start_game() {
  SDL_AUDIODRIVER=dummy "$GAME_DIR/px_brova" --no-midi "$@" >>game.out 2>&1 &
  GAME=$!
  WIN=""
  local i
  for i in $(seq 200); do
    WIN="$(xdotool search --onlyvisible --name '^PX_BROVA$' 2>/dev/null | head -1 || true)"
    [ -n "$WIN" ] && break
    kill -0 "$GAME" 2>/dev/null || { echo "px_brova $* ended before its window showed"; cat game.out; exit 1; }
    sleep 0.1
  done
  [ -n "$WIN" ] || { echo "no window of px_brova $* after 20 s"; exit 1; }
  xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || xdotool windowfocus --sync "$WIN" || true
}
# Waits up to $1 seconds for the game to end; its exit status in ENDED.
wait_end() {
  local i
  for i in $(seq $(($1 * 10))); do kill -0 "$GAME" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$GAME" 2>/dev/null; then ENDED=-1; return; fi
  ENDED=0
  wait "$GAME" || ENDED=$?
  GAME=""
}

start_game
sleep 1; key Return  # the start prompt
sleep 3              # the menu, faded in
"$LOOK" "$WIN" --save menu.raw

# Left alone, the menu shows its demonstration after 30 s; a key ends it
# and the menu comes back.
demo=0
for _ in $(seq 100); do
  less 0.3 "$(differs menu.raw)" && { demo=1; break; }
  sleep 0.5
done
check "the demonstration starts on the idle menu" [ "$demo" = 1 ]
sleep 1.5
pressed="$(now)"
key space
back=""
for _ in $(seq 50); do
  less "$(differs menu.raw)" 0.03 && { back="$(now)"; break; }
  sleep 0.1
done
if [ -n "$back" ]; then
  took="$(awk -v a="$pressed" -v b="$back" 'BEGIN {printf "%.2f", b - a}')"
  echo "the menu is back $took s after the key"
  check "the demonstration ends and the menu is up within 2.5 s" less "$took" 2.5
else
  check "the menu comes back after the demonstration" false
fi

# The CONTROLS page from the keyboard: the down arrow eight times from
# player 1's first control to the music's volume, the left arrow one step
# down; Esc leaves the page (which writes BROVA.KEY), Esc the options.
key o
sleep 3
key k
sleep 2
for _ in 1 2 3 4 5 6 7 8; do key Down; sleep 0.15; done
key Left; sleep 0.3
key Escape; sleep 2
check "the arrows on the CONTROLS page set the music one step down (80)" grep -q "^MUSIC_VOLUME=80" BROVA.KEY
key Escape; sleep 2.5

# A match: P pauses, keypad * twice saves two pictures of the same paused
# round, and the round goes on only with space.
key s
sleep 5
key p
sleep 0.5
key KP_Multiply
sleep 1
key KP_Multiply
sleep 0.5
check "keypad * in the pause saved SHOT1.BMP and SHOT2.BMP" [ -s SHOT1.BMP -a -s SHOT2.BMP ]
check "both pictures show the same paused round" cmp -s SHOT1.BMP SHOT2.BMP
check "no third picture" [ ! -e SHOT3.BMP ]
key space
xdotool keydown Up; sleep 1; xdotool keyup Up
sleep 14  # a match long enough for the replay's pace to show

# Esc abandons the match; F2 on the final standings keeps it as MATCH1.BRP
# (F2 before the standings are up does nothing), a second F2 keeps no other.
key Escape
for _ in $(seq 40); do
  [ -s MATCH1.BRP ] && break
  key F2; sleep 0.4
done
check "F2 held 100 ms on the standings kept MATCH1.BRP" [ -s MATCH1.BRP ]
key F2; sleep 0.5
check "a second F2 keeps nothing more" [ ! -e MATCH2.BRP ]
key space
for _ in $(seq 50); do [ -s LAST.BRP ] && break; sleep 0.2; done
check "leaving the standings wrote LAST.BRP" [ -s LAST.BRP ]
sleep 1.5
for _ in $(seq 10); do
  kill -0 "$GAME" 2>/dev/null || break
  key l; sleep 0.7; key y; sleep 0.7
done
wait_end 10
check "LOG OFF ended the game with status 0" [ "$ENDED" = 0 ]

# The replay at 4x: the right arrow twice, early on. Its length at 1x is the
# headless playback's, in retraces of 1/70 s; the time from the second press
# to the end is set against what was left of it at 1x.
ticks="$("$GAME_DIR/px_brova" --headless --replay LAST.BRP --dump 999999:never.png 2>&1 |
  sed -n 's/.*the program ended at tick \([0-9]*\).*/\1/p' | head -1 || true)"
check "the replay plays headless" [ -n "$ticks" ]
started="$(now)"
start_game --replay LAST.BRP
# Once it plays: a key pressed while the program is still starting is the
# system's, not the game's.
sleep 2
key Right; sleep 0.2; key Right
fast="$(now)"
wait_end 120
ended="$(now)"
check "the replay ended by itself with status 0" [ "$ENDED" = 0 ]
if [ -n "$ticks" ]; then
  left="$(awk -v s="$started" -v f="$fast" -v t="$ticks" 'BEGIN {printf "%.2f", t / 70 - (f - s)}')"
  took="$(awk -v f="$fast" -v e="$ended" 'BEGIN {printf "%.2f", e - f}')"
  ratio="$(awk -v a="$took" -v b="$left" 'BEGIN {printf "%.3f", a / b}')"
  echo "replay of $ticks retraces ($(awk -v t="$ticks" 'BEGIN {printf "%.2f", t / 70}') s at 1x): $took s at 4x for the last $left s of it, $ratio of the time"
  check "a 4x replay takes about a quarter of the time (0.15 to 0.45)" less 0.15 "$ratio"
  check "  ... and no more" less "$ratio" 0.45
fi
[ "$failed" = 0 ] || { echo "--- game.out"; cat game.out; ls -la; }
exit "$failed"
