#!/usr/bin/env bash
# A network match under a bad network (needs root): the host and the joiner
# run headless in network namespaces of their own, joined through a third
# one. nftables drops a share of the packets arriving on each side; with a
# delay, a vde hub and wirefilter on the link delay both directions with
# jitter. Both sides must finish the match in step; their figures (frames,
# rollbacks and their depth, frames that waited) are printed.
#
#   bash scripts/net-test.sh              5% loss, 60 ms +- 20 ms each way, 3 rounds
#   NET_DELAY_MS=0 bash scripts/net-test.sh      loss only (nftables alone)
#   NET_HEADLESS=1 bash scripts/net-test.sh      as fast as the machines go
#   NET_TABLE=1 bash scripts/net-test.sh         a table: one match of one round
#       for each loss (0, 10, 30 %) and one-way delay (0, 150, 300 ms,
#       +- NET_JITTER_MS) with the input delay chosen from the ping; a row a
#       match: finished, the pace as a share of 70 ticks a second, rollbacks
#       (count, mean and deepest depth) and the share of frames that waited,
#       each side's. NET_TABLE_ROWS="LOSS:DELAY ..." plays other rows.
#
# By default both games run at the real 70 retraces a second (the window
# backend with SDL's dummy drivers, about two minutes); headless they run
# as fast as they can, so each side is always as far ahead as it may be and
# waits for the other: that says whether they stay in step, not how often
# a player would wait.
#
# Settings: NET_LOSS_PERCENT, NET_DELAY_MS, NET_JITTER_MS, NET_ROUNDS,
# NET_HEADLESS, NET_INPUT_DELAY (default 1; auto in a table), NET_TABLE,
# NET_TABLE_ROWS, NET_MAX_TICKS (each side's --max-ticks: 8400, two minutes,
# in a table), NET_KEEP=1 (keep the work directory), BROVA_BUILD_DIR
# (default build/).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BROVA_BUILD_DIR:-$ROOT/build}
LOSS=${NET_LOSS_PERCENT:-5}
DELAY=${NET_DELAY_MS:-60}
JITTER=${NET_JITTER_MS:-20}
TABLE=${NET_TABLE:-0}
if [ "$TABLE" = 1 ]; then
  ROUNDS=${NET_ROUNDS:-1}
  DELAY_TICKS=${NET_INPUT_DELAY:-auto}
  ROWS=${NET_TABLE_ROWS:-"0:0 10:0 30:0 0:150 10:150 30:150 0:300 10:300 30:300"}
  # The joiner's space leaves the final standings from this retrace on.
  STANDINGS_KEY_FROM=1300
  # A match not over in two minutes (of the retrace clock) is not finished.
  MAX_TICKS=${NET_MAX_TICKS:-8400}
else
  ROUNDS=${NET_ROUNDS:-3}
  DELAY_TICKS=${NET_INPUT_DELAY:-1}
  ROWS="$LOSS:$DELAY"
  STANDINGS_KEY_FROM=7000
  MAX_TICKS=${NET_MAX_TICKS:-100000000}
fi
if [ "${NET_HEADLESS:-0}" = 1 ]; then
  RUN=(env ./px_brova --headless)
else
  RUN=(env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./px_brova)
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "net-test.sh makes network namespaces: run it as root" >&2
  exit 2
fi
for tool in ip nft ping; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install iproute2 nftables iputils-ping)" >&2; exit 2; }
done
if [ "$TABLE" = 1 ] || [ "$DELAY" -gt 0 ]; then
  for tool in vde_switch wirefilter; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install vde-switch vde-wirefilter)" >&2; exit 2; }
  done
fi
[ -x "$BUILD/game/px_brova" ] || { echo "no $BUILD/game/px_brova: build first" >&2; exit 2; }

WORK=$(mktemp -d)
NS_H=brova-host-$$
NS_J=brova-join-$$
NS_W=brova-wire-$$
# Everything still running in a namespace goes with it.
remove_link() {
  for ns in "$NS_W" "$NS_H" "$NS_J"; do
    if ip netns list | grep -qw "$ns"; then
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
      ip netns del "$ns" 2>/dev/null || true
    fi
  done
}
cleanup() {
  remove_link
  [ "${NET_KEEP:-0}" = 1 ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

inns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

# make_link LOSS DELAY: the host's and the joiner's namespaces, joined
# through a third one; LOSS % of the packets dropped on arrival on each side,
# DELAY ms (+- JITTER) each way.
make_link() {
  local loss=$1 delay=$2
  ip netns add "$NS_H"
  ip netns add "$NS_J"
  ip netns add "$NS_W"
  ip link add h0 netns "$NS_H" type veth peer name h1 netns "$NS_W"
  ip link add j0 netns "$NS_J" type veth peer name j1 netns "$NS_W"
  inns "$NS_H" ip addr add 10.77.0.1/24 dev h0
  inns "$NS_J" ip addr add 10.77.0.2/24 dev j0
  for ns in "$NS_H" "$NS_J" "$NS_W"; do inns "$ns" ip link set lo up; done
  inns "$NS_H" ip link set h0 up
  inns "$NS_J" ip link set j0 up

  if [ "$delay" -gt 0 ]; then
    # h1 - bridge - tapA = vde hub = wirefilter = tapB - bridge - j1
    inns "$NS_W" ip link add name br-h type bridge
    inns "$NS_W" ip link add name br-j type bridge
    inns "$NS_W" ip tuntap add tapA mode tap
    inns "$NS_W" ip tuntap add tapB mode tap
    inns "$NS_W" ip link set h1 master br-h
    inns "$NS_W" ip link set tapA master br-h
    inns "$NS_W" ip link set j1 master br-j
    inns "$NS_W" ip link set tapB master br-j
    for dev in br-h br-j tapA tapB h1 j1; do inns "$NS_W" ip link set "$dev" up; done
    rm -f "$WORK/vde"
    inns "$NS_W" vde_switch --daemon --hub --tap tapA --sock "$WORK/vde" </dev/null >"$WORK/vde.log" 2>&1
    inns "$NS_W" setsid -f sh -c "sleep infinity | wirefilter -v $WORK/vde:tap://tapB -d $delay+$JITTER" \
      </dev/null >"$WORK/wirefilter.log" 2>&1
  else
    # "name": a bare "br" is read as the "broadcast" keyword.
    inns "$NS_W" ip link add name br0 type bridge
    inns "$NS_W" ip link set h1 master br0
    inns "$NS_W" ip link set j1 master br0
    for dev in br0 h1 j1; do inns "$NS_W" ip link set "$dev" up; done
  fi

  for ns in "$NS_H" "$NS_J"; do
    inns "$ns" nft -f - <<NFT
table inet brova_faults {
  chain input {
    type filter hook input priority 0; policy accept;
    iifname != "lo" numgen random mod 100 < $loss counter drop
  }
}
NFT
  done

  # The link must carry packets before the match starts.
  for _ in $(seq 1 50); do
    inns "$NS_H" ping -c 1 -W 1 10.77.0.2 >/dev/null 2>&1 && break
    sleep 0.2
  done
}

# Two game directories (sound effects without music, detail 1: nothing on the
# playfield moves by itself).
# Player 1 fires once early in the first round, then from retrace 600 drives
# into the top edge for a while, then
# left and right, again and again, so the rounds end; player 2 steers about
# from retrace 600.
# The joiner's space key ends the final standings.
for side in host join; do
  mkdir "$WORK/$side"
  find "$BUILD/game" -maxdepth 1 -type f -exec cp {} "$WORK/$side/" \;
  cp -r "$BUILD/game/LEVELS" "$WORK/$side/" 2>/dev/null || true
  printf '2\r\n2\r\n5\r\n1\r\n1\r\n1\r\n1\r\n' > "$WORK/$side/BROVA.CNF"
done
{
  for t in $(seq 600 700 5000); do
    echo "$t key 72 down"; echo "$((t + 400)) key 72 up"
    for u in $(seq $((t + 410)) 60 $((t + 680))); do
      echo "$u key 75 down"; echo "$((u + 25)) key 75 up"
      echo "$((u + 30)) key 77 down"; echo "$((u + 55)) key 77 up"
    done
  done
  echo "5100 key 72 down"; echo "6500 key 72 up"
  echo "330 key 29 down"; echo "340 key 29 up"
} > "$WORK/host/keys.txt"
{
  for t in $(seq 600 97 6400); do
    echo "$t key 30 down"; echo "$((t + 20)) key 30 up"
    echo "$((t + 40)) key 31 down"; echo "$((t + 51)) key 31 up"
  done
  for t in $(seq "$STANDINGS_KEY_FROM" 200 12000); do echo "$t key 57 down"; echo "$((t + 10)) key 57 up"; done
} > "$WORK/join/keys.txt"

# play_match [OPTIONS...]: both sides, in their namespaces, with the options
# given to the host as well (the dumps); their statuses in host/status and
# join/status.
play_match() {
  local side
  for side in host join; do rm -f "$WORK/$side/status" "$WORK/$side/LAST.BRP"; done
  # (A side's failure is its status, not the end of the subshell: set -e.)
  (cd "$WORK/host"; s=0; inns "$NS_H" "${RUN[@]}" "$@" --host 7070 --rounds "$ROUNDS" --input-delay "$DELAY_TICKS" \
    --script keys.txt --max-ticks "$MAX_TICKS" >out.txt 2>err.txt || s=$?; echo $s >status) &
  sleep 0.5
  (cd "$WORK/join"; s=0; inns "$NS_J" "${RUN[@]}" --join 10.77.0.1:7070 --input-delay "$DELAY_TICKS" --script keys.txt \
    --max-ticks "$MAX_TICKS" >out.txt 2>err.txt || s=$?; echo $s >status) &
  wait
}

# Both sides ended with status 0 and the same result.
finished() {
  local over_h over_j
  over_h=$(grep 'network match over' "$WORK/host/err.txt" || true)
  over_j=$(grep 'network match over' "$WORK/join/err.txt" || true)
  [ "$(cat "$WORK/host/status")" = 0 ] && [ "$(cat "$WORK/join/status")" = 0 ] && [ -n "$over_h" ] &&
    [ "$over_h" = "$over_j" ]
}

# A side's figures from its closing line:
# "PACE% BATTLE_PACE% ROLLBACKS MEAN DEEPEST WAITED% INPUT_DELAY".
figures() {
  sed -n 's/^network match: [0-9]* frames, \([0-9]*\) rollbacks, mean depth \([0-9.]*\), deepest \([0-9]*\), \([0-9.]*\)% of frames waited, input delay \([0-9]*\), .*(\([0-9.]*\)% of 70 a second), in battle [0-9]* in [0-9.]* s (\([0-9.]*\)%).*$/\6% \7% \1 \2 \3 \4% \5/p' \
    "$WORK/$1/err.txt"
}

# The two sides' LAST.BRP: "same, verifies" when they are one file byte for
# byte and it checks (--verify), else what is wrong.
replays() {
  local h="$WORK/host/LAST.BRP" j="$WORK/join/LAST.BRP"
  [ -f "$h" ] && [ -f "$j" ] || { echo "missing"; return; }
  cmp -s "$h" "$j" || { echo "DIFFER"; return; }
  if (cd "$WORK/host" && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./px_brova --replay LAST.BRP --verify \
    >/dev/null 2>&1); then echo "same,verifies"; else echo "same,FAILS"; fi
}

if [ "$TABLE" = 1 ]; then
  echo "one match of $ROUNDS round(s) a row, input delay $DELAY_TICKS, jitter +- $JITTER ms on a delay;"
  echo "pace: ticks a second as a share of 70, the whole match (host / joiner) and in battle;"
  echo "rollbacks: count, mean and deepest depth"
  line='%-5s %-7s %-5s %-9s %-15s %-15s %-17s %-17s %-19s %s\n'
  # shellcheck disable=SC2059
  printf "$line" loss delay input finished "pace h / j" "battle h / j" "rollbacks host" "rollbacks joiner" \
    "frames waited h / j" "LAST.BRP"
  status=0
  for row in $ROWS; do
    loss=${row%%:*}
    delay=${row##*:}
    make_link "$loss" "$delay"
    play_match
    remove_link
    if finished; then done_text=yes; else done_text=NO; status=1; fi
    read -r pace_h battle_h rb_h mean_h deep_h wait_h input_h <<<"$(figures host)" || true
    read -r pace_j battle_j rb_j mean_j deep_j wait_j _ <<<"$(figures join)" || true
    # shellcheck disable=SC2059
    printf "$line" "$loss%" "$delay ms" "${input_h:-?}" "$done_text" "${pace_h:-?} / ${pace_j:-?}" \
      "${battle_h:-?} / ${battle_j:-?}" "${rb_h:-?} ${mean_h:-?} ${deep_h:-?}" "${rb_j:-?} ${mean_j:-?} ${deep_j:-?}" \
      "${wait_h:-?} / ${wait_j:-?}" "$(replays)"
    if [ "$done_text" = NO ]; then
      for side in host join; do sed "s/^/  $side: /" "$WORK/$side/err.txt" | grep -v '^  [a-z]*: $' | tail -n 3; done
    fi
  done
  exit $status
fi

make_link "$LOSS" "$DELAY"
echo "round trip host -> joiner:"
inns "$NS_H" ping -c 10 -i 0.2 10.77.0.2 | tail -n 2

# The host's screens around its first Nuke, fired at retrace 330 (early in the
# first round): how soon
# its own ammunition count answers.
DUMPS=()
for t in $(seq 325 340); do DUMPS+=(--dump "$t:look$t.png"); done
play_match "${DUMPS[@]}"

status=0
for side in host join; do
  echo "--- $side (exit status $(cat "$WORK/$side/status"))"
  cat "$WORK/$side/err.txt"
  [ "$(cat "$WORK/$side/status")" = 0 ] || status=1
done
for ns in "$NS_H" "$NS_J"; do
  echo "dropped on arrival in $ns: $(inns "$ns" nft list ruleset | grep -o 'packets [0-9]*' | head -n 1)"
done
if command -v compare >/dev/null; then
  for t in $(seq 326 340); do
    # Player 1's ammunition box in the panel.
    convert "$WORK/host/look325.png" -crop 51x10+70+190 +repage "$WORK/before.png"
    convert "$WORK/host/look$t.png" -crop 51x10+70+190 +repage "$WORK/after.png"
    moved=$(compare -metric AE "$WORK/before.png" "$WORK/after.png" null: 2>&1 || true)
    if [ "${moved%% *}" != 0 ]; then
      echo "the host's Nuke count changed on its screen $((t - 330)) retraces after the key went down"
      break
    fi
  done
fi
over_h=$(grep 'network match over' "$WORK/host/err.txt" || true)
over_j=$(grep 'network match over' "$WORK/join/err.txt" || true)
if [ -z "$over_h" ] || [ "$over_h" != "$over_j" ]; then
  echo "FAIL: the two sides did not end the same match" >&2
  status=1
else
  echo "OK: both sides ended in step: ${over_h#network match over: }"
fi
exit $status
