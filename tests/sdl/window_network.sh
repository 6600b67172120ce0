#!/usr/bin/env bash
# A network match in two real windows on one desktop with a window manager
# (openbox, started here): a host and a joiner on the loopback address, the
# joiner through slow_link.py, which passes the datagrams on at once until
# the test makes it slow. Presses come from xdotool into the focused window.
# Run under an X server (xvfb-run).
#   window_network.sh GAME_DIR WINDOW_LOOK
# Checks the windows' titles, that F3 shows the connection's figures in the
# corner and F3 again hides them, that a slow link (150 ms each way) shows
# them on both sides without F3, and that the match ends in step on both
# sides with the same replay, which verifies. Prints one line a check;
# exits 1 when one fails. With BROVA_WINDOW_SHOTS=DIR the pictures of the
# windows (ImageMagick's import) are kept there.
set -euo pipefail
GAME_DIR="$(cd "$1" && pwd)"
LOOK="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/brova-window-network-XXXXXX")"
HOST=""
JOIN=""
LINK=""
WM=""
trap 'for p in $HOST $JOIN $LINK $WM; do kill "$p" 2>/dev/null || true; done
      [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
. "$HERE/game_copy.sh"
for side in host join; do
  mkdir "$WORK/$side"
  copy_game "$GAME_DIR" "$WORK/$side"
done
SHOTS="${BROVA_WINDOW_SHOTS:-$WORK/shots}"
mkdir -p "$SHOTS"
cd "$WORK"

start_openbox
# A press held $2 seconds (100 ms unless said) in the window $1, which is
# given the focus first; "tap" for the shortest press, about one retrace.
press() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" || true
  xdotool keydown "$2"
  sleep "${3:-0.1}"
  xdotool keyup "$2"
}
tap() { press "$1" "$2" 0.014; }
# Black pixels in the top right corner, beyond the notice band: the status
# corner's band behind its letters (the playfield is light there).
corner() { "$LOOK" "$1" --count 000000 0.9 0 1 0.05 | awk '{print $2}'; }
more() { [ "$1" -gt "$2" ]; }
shot() {  # shot WINDOW NAME: a picture for people to look at, where import is there
  command -v import >/dev/null && import -window "$1" "$SHOTS/$2.png" 2>/dev/null || true
}
# The window of a process, once it is shown.
window_of() {
  local pid="$1" w="" i
  for i in $(seq 200); do
    w="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
    [ -n "$w" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$w"
}

PORT=$((20000 + $$ % 30000))
LINK_PORT=$((PORT + 1))
echo 0 > delay.ms
python3 "$HERE/slow_link.py" "$LINK_PORT" "$PORT" "$WORK/delay.ms" &
LINK=$!

(cd host && SDL_AUDIODRIVER=dummy exec "$GAME_DIR/px_brova" --no-midi --host "$PORT" >out.txt 2>err.txt) &
HOST=$!
HOST_WIN="$(window_of "$HOST")"
[ -n "$HOST_WIN" ] || { echo "FAILED: no window of the host"; cat host/err.txt; exit 1; }
xdotool windowmove "$HOST_WIN" 0 0
(cd join && SDL_AUDIODRIVER=dummy exec "$GAME_DIR/px_brova" --no-midi --join "127.0.0.1:$LINK_PORT" >out.txt 2>err.txt) &
JOIN=$!
JOIN_WIN="$(window_of "$JOIN")"
[ -n "$JOIN_WIN" ] || { echo "FAILED: no window of the joiner"; cat join/err.txt; exit 1; }
xdotool windowmove "$JOIN_WIN" 1000 0

# The titles once the two are connected: the side, and the other's address.
host_title=""
join_title=""
for _ in $(seq 100); do
  host_title="$(xdotool getwindowname "$HOST_WIN" 2>/dev/null || true)"
  join_title="$(xdotool getwindowname "$JOIN_WIN" 2>/dev/null || true)"
  [ "$host_title" != PX_BROVA ] && [ "$join_title" != PX_BROVA ] && break
  sleep 0.1
done
echo "host window: $host_title"
echo "joiner window: $join_title"
check "the host's title names it and the joiner's address" \
  grep -Eq '^PX_BROVA - HOST - 127\.0\.0\.1:[0-9]+$' <<<"$host_title"
check "the joiner's title names it and the host's address" \
  [ "$join_title" = "PX_BROVA - PLAYER 2 - 127.0.0.1:$LINK_PORT" ]

# "Now Entering", then the battle. The host turns its tank (a press held
# 300 ms, a tap the other way), the joiner drives up for 400 ms and taps right.
sleep 4
press "$HOST_WIN" Left 0.3
tap "$HOST_WIN" Right
press "$JOIN_WIN" w 0.4
tap "$JOIN_WIN" d
sleep 0.5
plain_host="$(corner "$HOST_WIN")"
plain_join="$(corner "$JOIN_WIN")"
shot "$HOST_WIN" host-battle
check "a good link shows no figures in the host's corner ($plain_host black pixels)" [ "$plain_host" -lt 50 ]
check "  ... nor in the joiner's ($plain_join)" [ "$plain_join" -lt 50 ]

# F3 on each side shows the figures; F3 again takes them away. A press
# counts once however long it is held (200 and 300 ms here, a tap and 60 ms
# on the joiner): one that counted at every retrace it is down would leave
# them on or off by chance.
press "$HOST_WIN" F3 0.2
tap "$JOIN_WIN" F3
sleep 0.6
f3_host="$(corner "$HOST_WIN")"
f3_join="$(corner "$JOIN_WIN")"
shot "$HOST_WIN" host-f3
shot "$JOIN_WIN" join-f3
check "F3 shows the figures in the host's corner ($f3_host black pixels)" more "$f3_host" 300
check "  ... and in the joiner's ($f3_join)" more "$f3_join" 300
press "$HOST_WIN" F3 0.3
press "$JOIN_WIN" F3 0.06
sleep 0.6
off_host="$(corner "$HOST_WIN")"
off_join="$(corner "$JOIN_WIN")"
check "F3 again takes them away on the host ($off_host)" [ "$off_host" -lt 50 ]
check "  ... and on the joiner ($off_join)" [ "$off_join" -lt 50 ]

# The link turns slow: 150 ms each way, a 300 ms round trip. The figures
# show on both sides by themselves.
echo 150 > delay.ms
slow_host=0
slow_join=0
for _ in $(seq 40); do
  sleep 0.25
  slow_host="$(corner "$HOST_WIN")"
  slow_join="$(corner "$JOIN_WIN")"
  more "$slow_host" 300 && more "$slow_join" 300 && break
done
shot "$HOST_WIN" host-slow
shot "$JOIN_WIN" join-slow
command -v import >/dev/null && import -window root -crop 1970x750+0+0 "$SHOTS/both-slow.png" 2>/dev/null || true
check "a slow link shows the figures on the host without F3 ($slow_host black pixels)" more "$slow_host" 300
check "  ... and on the joiner ($slow_join)" more "$slow_join" 300
press "$HOST_WIN" Left 0.06
press "$JOIN_WIN" w 0.06
sleep 1
echo 0 > delay.ms
sleep 1

# Esc on the host abandons the match for both; a key leaves the standings.
for _ in $(seq 40); do
  kill -0 "$HOST" 2>/dev/null || break
  press "$HOST_WIN" Escape
  sleep 0.5
  kill -0 "$HOST" 2>/dev/null || break
  press "$HOST_WIN" space
  sleep 0.5
done
host_status=0
join_status=0
for _ in $(seq 100); do kill -0 "$JOIN" 2>/dev/null || break; sleep 0.1; done
wait "$HOST" || host_status=$?
wait "$JOIN" || join_status=$?
HOST=""
JOIN=""
sed 's/^/host: /' host/err.txt
sed 's/^/joiner: /' join/err.txt
check "the host ended with status 0" [ "$host_status" = 0 ]
check "the joiner ended with status 0" [ "$join_status" = 0 ]
over_host="$(grep 'network match over' host/err.txt || true)"
check "both sides ended the same match" [ -n "$over_host" ] && [ "$over_host" = "$(grep 'network match over' join/err.txt || true)" ]
check "both sides wrote the same LAST.BRP" cmp -s host/LAST.BRP join/LAST.BRP
check "the host's replay verifies" sh -c "cd host && '$GAME_DIR/px_brova' --headless --replay LAST.BRP --verify | grep -q 'replay verified'"
exit "$failed"
