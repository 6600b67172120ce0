#!/usr/bin/env bash
# The README's play command on a fresh clone of the commit checked out in
# SOURCE: nothing from another build is used. Run under an X server
# (xvfb-run); a window manager (openbox) is started here, as a desktop has
# one. The window must appear and show the start screen, and Esc must end
# the game with status 0. Prints the look of the window (window_look).
#   play_fresh_clone.sh SOURCE WINDOW_LOOK
# Exit status 77: SOURCE is not a git checkout (nothing to clone).
set -euo pipefail
SOURCE="$1"
LOOK="$2"
git -C "$SOURCE" rev-parse --verify -q HEAD >/dev/null 2>&1 || { echo "not a git checkout: $SOURCE"; exit 77; }
WORK="$(mktemp -d "${TMPDIR:-/tmp}/brova-fresh-clone-XXXXXX")"
PLAY=""
WM=""
trap '[ -z "$PLAY" ] || kill "$PLAY" 2>/dev/null || true; [ -z "$WM" ] || kill "$WM" 2>/dev/null || true; [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
commit="$(git -C "$SOURCE" rev-parse HEAD)"
git clone --quiet --no-checkout "$SOURCE" "$WORK/brova"
git -C "$WORK/brova" checkout --quiet --detach "$commit"

openbox >"$WORK/openbox.out" 2>&1 &
WM=$!
# The play command as the README gives it, from outside the tree.
cd "$WORK"
SDL_AUDIODRIVER=dummy BROVA_JOBS="${BROVA_JOBS:-2}" bash brova/scripts/play.sh >"$WORK/play.out" 2>&1 &
PLAY=$!
start=$SECONDS
WIN=""
while [ -z "$WIN" ]; do
  if ! kill -0 "$PLAY" 2>/dev/null; then
    echo "the play command ended before a window appeared"; cat "$WORK/play.out"; exit 1
  fi
  if [ $((SECONDS - start)) -gt 600 ]; then echo "no window after 600 s"; cat "$WORK/play.out"; exit 1; fi
  WIN="$(xdotool search --onlyvisible --name '^PX_BROVA$' 2>/dev/null | head -1 || true)"
  [ -n "$WIN" ] || sleep 0.5
done
echo "window after $((SECONDS - start)) s"
# The start screen is up once its text stays put.
sleep 2
look="$("$LOOK" "$WIN")"
echo "start screen: $look"
xdotool windowactivate --sync "$WIN" >/dev/null 2>&1 || xdotool windowfocus --sync "$WIN" || true
xdotool keydown Escape; sleep 0.1; xdotool keyup Escape
for _ in $(seq 50); do kill -0 "$PLAY" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$PLAY" 2>/dev/null; then echo "the game is still running after Esc"; exit 1; fi
status=0
wait "$PLAY" || status=$?
PLAY=""
echo "play command ended with status $status"
grep -q "Built the game in" "$WORK/play.out" && grep "Built the game in" "$WORK/play.out" | tr '\r' '\n' | tail -1
[ "$status" -eq 0 ] || { cat "$WORK/play.out"; exit 1; }
