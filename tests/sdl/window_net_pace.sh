#!/usr/bin/env bash
# A network match between two games on the window backend (SDL's dummy video
# and audio drivers: the real retrace clock, no display needed), over the
# loopback address. Early in the battle the joiner is stopped for 0.4 s, so
# it comes back about 28 ticks behind the host: the two clocks are evened
# out again by retraces held on one side and doubled on the other.
#   window_net_pace.sh GAME_DIR
# Prints each side's exit status and standard error, whether the two
# LAST.BRP are the same, and the host's replay checked headless.
set -euo pipefail
GAME_DIR="$(cd "$1" && pwd)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/brova-window-pace-XXXXXX")"
HOST_PID=""
JOIN_PID=""
trap 'for p in $HOST_PID $JOIN_PID; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
      [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/game_copy.sh"
for side in host join; do
  mkdir "$WORK/$side"
  copy_game "$GAME_DIR" "$WORK/$side"
done
PORT=$((20000 + $$ % 30000))

# Retraces of each side's own clock. Both turn in place (held 30 and 20
# retraces) and tap another way for one retrace; the host's Esc abandons the
# match after about 21 s; the joiner's space leaves the final standings.
cat > "$WORK/host/keys.txt" <<EOF
400 key 75 down
430 key 75 up
600 key 77 down
601 key 77 up
1500 key 1 down
1504 key 1 up
EOF
{
  echo "500 key 30 down"; echo "520 key 30 up"
  echo "700 key 32 down"; echo "701 key 32 up"
  for t in $(seq 1700 100 3000); do echo "$t key 57 down"; echo "$((t + 3)) key 57 up"; done
} > "$WORK/join/keys.txt"

run() {  # run SIDE OPTIONS...: px_brova in the side's directory, in the background
  local side="$1"; shift
  (cd "$WORK/$side" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec "$GAME_DIR/px_brova" --no-midi \
     --script keys.txt --max-ticks 6000 "$@" > out.txt 2> err.txt) &
}
run host --host "$PORT"
HOST_PID=$!
sleep 0.3
run join --join "127.0.0.1:$PORT"
JOIN_PID=$!
# The battle starts about 3 s in.
sleep 6
kill -STOP "$JOIN_PID"
sleep 0.4
kill -CONT "$JOIN_PID"
host_status=0
wait "$HOST_PID" || host_status=$?
join_status=0
wait "$JOIN_PID" || join_status=$?
HOST_PID=""
JOIN_PID=""
echo "host status $host_status"
sed 's/^/host: /' "$WORK/host/err.txt"
echo "joiner status $join_status"
sed 's/^/joiner: /' "$WORK/join/err.txt"
if cmp -s "$WORK/host/LAST.BRP" "$WORK/join/LAST.BRP"; then echo "replays: the same"; else echo "replays: differ"; fi
(cd "$WORK/host" && "$GAME_DIR/px_brova" --headless --replay LAST.BRP --verify 2>&1 | tail -n 1)
