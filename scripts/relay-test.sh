#!/usr/bin/env bash
# Two players behind home routers meet at a relay by a room code (needs
# root). Five network namespaces and an "internet" one between them: the
# relay with a public address, and each player behind a router of its own
# that masquerades its home network (nftables) and lets nothing in unasked;
# no port is opened anywhere.
#
#   1. The routers let in whatever answers what went out: the relay tells
#      each player the other's public address, both send there, each
#      router takes the other's datagrams for answers, and the match is
#      played DIRECT.
#   2. The routers let in only the relay's answers (as a strict firewall
#      does): the direct path cannot answer, and the match is played
#      RELAYED, every packet through the relay.
#
# Each run is a 3-round headless match; both sides must keep the same
# LAST.BRP, and it must verify. What each run did is printed.
#
#   bash scripts/relay-test.sh
#
# Settings: RELAY_KEEP=1 (keep the work directory), BROVA_BUILD_DIR
# (default build/).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BROVA_BUILD_DIR:-$ROOT/build}

if [ "$(id -u)" -ne 0 ]; then
  echo "relay-test.sh makes network namespaces: run it as root" >&2
  exit 2
fi
for tool in ip nft ping cmp; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install iproute2 nftables iputils-ping)" >&2; exit 2; }
done
for program in game/px_brova bin/brova-relay; do
  [ -x "$BUILD/$program" ] || { echo "no $BUILD/$program: build first" >&2; exit 2; }
done

WORK=$(mktemp -d)
TAG=$$
NS_NET=brova-net-$TAG      # the internet between them
NS_RELAY=brova-relay-$TAG
NS_RA=brova-ra-$TAG        # the host's router
NS_RB=brova-rb-$TAG        # the joiner's router
NS_A=brova-a-$TAG          # the host
NS_B=brova-b-$TAG          # the joiner
ALL=("$NS_A" "$NS_B" "$NS_RA" "$NS_RB" "$NS_RELAY" "$NS_NET")
RELAY_IP=198.51.100.1
cleanup() {
  for ns in "${ALL[@]}"; do
    if ip netns list | grep -qw "$ns"; then
      # Everything still running in a namespace goes with it.
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
      ip netns del "$ns" 2>/dev/null || true
    fi
  done
  [ "${RELAY_KEEP:-0}" = 1 ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

inns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

for ns in "${ALL[@]}"; do
  ip netns add "$ns"
  inns "$ns" ip link set lo up
done

# The internet: a bridge with the relay and both routers' outsides on it.
inns "$NS_NET" ip link add inet0 type bridge
inns "$NS_NET" ip link set inet0 up
plug() {  # plug NS DEV ADDRESS: a cable from NS's DEV to the internet's bridge
  ip link add "$2" netns "$1" type veth peer name "n-$2" netns "$NS_NET"
  inns "$NS_NET" ip link set "n-$2" master inet0 up
  inns "$1" ip addr add "$3/24" dev "$2"
  inns "$1" ip link set "$2" up
}
plug "$NS_RELAY" wan-r "$RELAY_IP"
plug "$NS_RA" wan-a 198.51.100.2
plug "$NS_RB" wan-b 198.51.100.3

# Each home: the player's machine and its router.
home() {  # home PLAYER_NS ROUTER_NS PREFIX WAN
  ip link add lan0 netns "$1" type veth peer name lan netns "$2"
  inns "$1" ip addr add "$3.2/24" dev lan0
  inns "$2" ip addr add "$3.1/24" dev lan
  inns "$1" ip link set lan0 up
  inns "$2" ip link set lan up
  inns "$1" ip route add default via "$3.1"
  inns "$2" sysctl -qw net.ipv4.ip_forward=1
}
home "$NS_A" "$NS_RA" 10.1.0
home "$NS_B" "$NS_RB" 10.2.0

# A home router: the home network goes out under the router's address;
# what comes in is let through only when it answers what went out (MODE
# "any": whatever answers; "relay": only the relay's answers). What
# comes in unasked is dropped, also at the router itself, so it leaves no
# trace that could change the next mapping.
router() {  # router NS WAN_DEV MODE
  local only=""
  [ "$3" = relay ] && only="iifname \"$2\" ip saddr != $RELAY_IP counter drop"
  inns "$1" nft -f - <<NFT
flush ruleset
table ip home {
  chain out {
    type nat hook postrouting priority srcnat; policy accept;
    oifname "$2" masquerade
  }
  chain through {
    type filter hook forward priority filter; policy drop;
    iifname "lan" accept
    $only
    ct state established,related accept
    iifname "$2" counter drop
  }
  chain in {
    type filter hook input priority filter; policy accept;
    iifname "$2" ct state new counter drop
  }
}
NFT
}

# The two game directories (sound effects without music, detail 1); player 1
# drives into the top edge and wears his tank out every round, player 2
# steers about, and the joiner's space key ends the final standings.
for side in host join; do
  mkdir "$WORK/$side"
  find "$BUILD/game" -maxdepth 1 -type f -exec cp {} "$WORK/$side/" \;
  cp -r "$BUILD/game/LEVELS" "$WORK/$side/" 2>/dev/null || true
  printf '1\r\n2\r\n5\r\n1\r\n2\r\n1\r\n1\r\n' > "$WORK/$side/BROVA.CNF"
done
printf '50 key 72 down\n3000 key 72 up\n' > "$WORK/host/keys.txt"
{
  for t in $(seq 300 97 2599); do
    echo "$t key 30 down"; echo "$((t + 20)) key 30 up"
    echo "$((t + 40)) key 31 down"; echo "$((t + 51)) key 31 up"
  done
  for t in $(seq 4000 200 8999); do echo "$t key 57 down"; echo "$((t + 1)) key 57 up"; done
} > "$WORK/join/keys.txt"

status=0
play() {  # play MODE EXPECTED_ROUTE
  local mode=$1 want=$2
  echo "=== routers letting in $( [ "$mode" = any ] && echo "whatever answers what went out" || echo "only the relay's answers" ): expecting $want"
  router "$NS_RA" wan-a "$mode"
  router "$NS_RB" wan-b "$mode"
  for side in host join; do rm -f "$WORK/$side/LAST.BRP" "$WORK/$side/out.txt" "$WORK/$side/err.txt"; done
  for _ in $(seq 1 50); do
    inns "$NS_A" ping -c 1 -W 1 "$RELAY_IP" >/dev/null 2>&1 && inns "$NS_B" ping -c 1 -W 1 "$RELAY_IP" >/dev/null 2>&1 && break
    sleep 0.2
  done

  # ip netns exec becomes the relay: its process id is the relay's.
  ip netns exec "$NS_RELAY" "$BUILD/bin/brova-relay" --port 7071 2>"$WORK/relay-$mode.log" &
  local relay=$!
  sleep 0.3
  (cd "$WORK/host" && inns "$NS_A" ./px_brova --headless --host-room --relay "$RELAY_IP" --rounds 3 \
    --script keys.txt --max-ticks 100000000 >out.txt 2>err.txt; echo $? >status) &
  local hostrun=$!
  local code=""
  for _ in $(seq 1 100); do
    code=$(grep -ao 'ROOM [A-Z0-9]\{5\}$' "$WORK/host/out.txt" 2>/dev/null | head -n 1 | cut -c6-) || true
    [ -n "$code" ] && break
    sleep 0.1
  done
  if [ -z "$code" ]; then
    echo "FAIL: the host was given no room" >&2
    cat "$WORK/host/err.txt" "$WORK/relay-$mode.log" >&2
    status=1
    kill "$relay" "$hostrun" 2>/dev/null || true
    wait || true
    return
  fi
  (cd "$WORK/join" && inns "$NS_B" ./px_brova --headless --join-room "$code" --relay "$RELAY_IP" \
    --script keys.txt --max-ticks 100000000 >out.txt 2>err.txt; echo $? >status)
  wait "$hostrun" || true
  kill -TERM "$relay" 2>/dev/null || true
  wait "$relay" || true

  local ok=1
  for side in host join; do
    echo "--- $side (exit status $(cat "$WORK/$side/status"))"
    grep -a -E 'ROOM|JOIN|RELAY' "$WORK/$side/out.txt" | sed 's/^/  /' || true
    sed 's/^/  /' "$WORK/$side/err.txt"
    [ "$(cat "$WORK/$side/status")" = 0 ] || ok=0
  done
  echo "--- relay"
  sed 's/^/  /' "$WORK/relay-$mode.log"
  for ns in "$NS_RA" "$NS_RB"; do
    echo "dropped coming in at $ns: $(inns "$ns" nft list ruleset | grep -o 'packets [0-9]*' | awk '{s += $2} END {print s + 0}')"
  done
  grep -aq "PLAYER 2 JOINED: $want" "$WORK/host/out.txt" || { echo "FAIL: the host did not play $want" >&2; ok=0; }
  grep -aq "ROOM $code ON THE RELAY $RELAY_IP: $want" "$WORK/join/out.txt" ||
    { echo "FAIL: the joiner did not play $want" >&2; ok=0; }
  local over_h over_j
  over_h=$(grep 'network match over' "$WORK/host/err.txt" || true)
  over_j=$(grep 'network match over' "$WORK/join/err.txt" || true)
  if [ -z "$over_h" ] || [ "$over_h" != "$over_j" ]; then
    echo "FAIL: the two sides did not end the same match" >&2
    ok=0
  fi
  if [ -f "$WORK/host/LAST.BRP" ] && cmp -s "$WORK/host/LAST.BRP" "$WORK/join/LAST.BRP"; then
    if (cd "$WORK/join" && ./px_brova --headless --replay LAST.BRP --verify --max-ticks 100000000 >verify.txt 2>&1); then
      echo "both LAST.BRP the same ($(stat -c %s "$WORK/host/LAST.BRP") bytes) and verified"
    else
      echo "FAIL: LAST.BRP did not verify" >&2
      cat "$WORK/join/verify.txt" >&2
      ok=0
    fi
  else
    echo "FAIL: the two sides' LAST.BRP differ or are missing" >&2
    ok=0
  fi
  if [ "$ok" = 1 ]; then
    echo "OK: $want, ${over_h#network match over: }"
  else
    status=1
  fi
}

play any DIRECT
play relay RELAYED
exit $status
