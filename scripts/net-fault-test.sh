#!/usr/bin/env bash
# Faults in a network match (needs root): for each row, a host and a joiner
# run at the real 70 retraces a second (the window backend with SDL's dummy
# drivers) in network namespaces of their own, joined by a veth pair, and
# in the middle of the first round one of these happens:
#
#   kill-joiner   the joiner is killed (SIGKILL) and started again with
#                 --rejoin and the match's id
#   kill-host     the same for the host
#   stop-joiner   the joiner is stopped (SIGSTOP) for 10 s, then goes on
#   stop-host     the same for the host
#   cut           nothing gets through either way for 10 s (nftables drop)
#
# Each match must resume and finish: both sides end the same match, write
# the same LAST.BRP, and it verifies. The rows run side by side; a table
# of them is printed at the end.
#
#   bash scripts/net-fault-test.sh                 every row
#   bash scripts/net-fault-test.sh cut kill-host   some rows
#
# Settings: FAULT_AT (seconds after the joiner starts, default 12),
# FAULT_SECONDS (the stop and the cut, default 10), RESTART_AFTER (seconds
# between a kill and the new start, default 3), NET_ROUNDS (default 2),
# NET_KEEP=1 (keep the work directory), BROVA_BUILD_DIR (default build/).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BROVA_BUILD_DIR:-$ROOT/build}
FAULT_AT=${FAULT_AT:-12}
FAULT_SECONDS=${FAULT_SECONDS:-10}
RESTART_AFTER=${RESTART_AFTER:-3}
ROUNDS=${NET_ROUNDS:-2}
ROWS=("$@")
[ ${#ROWS[@]} -gt 0 ] || ROWS=(kill-joiner kill-host stop-joiner stop-host cut)

if [ "$(id -u)" -ne 0 ]; then
  echo "net-fault-test.sh makes network namespaces: run it as root" >&2
  exit 2
fi
for tool in ip nft; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install iproute2 nftables)" >&2; exit 2; }
done
[ -x "$BUILD/game/px_brova" ] || { echo "no $BUILD/game/px_brova: build first" >&2; exit 2; }
for row in "${ROWS[@]}"; do
  case $row in kill-joiner|kill-host|stop-joiner|stop-host|cut) ;; *) echo "no row $row" >&2; exit 2 ;; esac
done

WORK=$(mktemp -d)
NAMESPACES=()
cleanup() {
  for ns in "${NAMESPACES[@]}"; do
    if ip netns list | grep -qw "$ns"; then
      # Everything still running in a namespace goes with it (a stopped
      # process is let go on first, so that it can end).
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
      ip netns del "$ns" 2>/dev/null || true
    fi
  done
  [ "${NET_KEEP:-0}" = 1 ] && echo "kept $WORK" || rm -rf "$WORK"
}
trap cleanup EXIT

inns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }
RUN=(env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./px_brova --no-midi --max-ticks 100000000)

# The game directories of a row: sound effects without music, detail 1.
# Player 1 drives into the top edge for a while, again and again, so the
# rounds end; player 2 steers about; the joiner's space key ends the final
# standings. A side started again runs the same keys from its own start.
make_dirs() {
  local dir=$1
  for side in host join; do
    mkdir -p "$dir/$side"
    find "$BUILD/game" -maxdepth 1 -type f -exec cp {} "$dir/$side/" \;
    cp -r "$BUILD/game/LEVELS" "$dir/$side/" 2>/dev/null || true
    printf '2\r\n2\r\n5\r\n1\r\n1\r\n1\r\n1\r\n' > "$dir/$side/BROVA.CNF"
  done
  {
    # A key at the start passes the start-up screen.
    echo "30 key 57 down"; echo "33 key 57 up"
    for t in $(seq 600 1500 30000); do echo "$t key 72 down"; echo "$((t + 1200)) key 72 up"; done
  } > "$dir/host/keys.txt"
  {
    echo "30 key 57 down"; echo "33 key 57 up"
    for t in $(seq 300 97 9000); do
      echo "$t key 30 down"; echo "$((t + 20)) key 30 up"
      echo "$((t + 40)) key 31 down"; echo "$((t + 51)) key 31 up"
    done
    for t in $(seq 10000 200 40000); do echo "$t key 57 down"; echo "$((t + 3)) key 57 up"; done
  } > "$dir/join/keys.txt"
}

# One row, in namespaces of its own: writes $dir/result.
run_row() {
  local row=$1 n=$2
  local dir=$WORK/$row
  local nh=brova-fh$n-$$ nj=brova-fj$n-$$
  local net=10.79.$n
  make_dirs "$dir"
  ip netns add "$nh"
  ip netns add "$nj"
  ip link add "fh$n" netns "$nh" type veth peer name "fj$n" netns "$nj"
  inns "$nh" ip addr add "$net.1/24" dev "fh$n"
  inns "$nj" ip addr add "$net.2/24" dev "fj$n"
  for ns in "$nh" "$nj"; do inns "$ns" ip link set lo up; done
  inns "$nh" ip link set "fh$n" up
  inns "$nj" ip link set "fj$n" up

  local start=$SECONDS
  (cd "$dir/host" && exec ip netns exec "$nh" "${RUN[@]}" --host 7070 --rounds "$ROUNDS" --script keys.txt \
    >out.txt 2>err.txt) &
  local host=$!
  sleep 1
  (cd "$dir/join" && exec ip netns exec "$nj" "${RUN[@]}" --join "$net.1:7070" --script keys.txt \
    >out.txt 2>err.txt) &
  local join=$!
  sleep "$FAULT_AT"
  local id
  id=$(grep -o 'match [0-9A-F]\{8\}' "$dir/join/err.txt" | head -n 1 | cut -d' ' -f2 || true)
  case $row in
    kill-joiner)
      kill -KILL "$join"; wait "$join" 2>/dev/null || true
      sleep "$RESTART_AFTER"
      mv "$dir/join/err.txt" "$dir/join/err-killed.txt"
      (cd "$dir/join" && exec ip netns exec "$nj" "${RUN[@]}" --join "$net.1:7070" --rejoin "$id" \
        --script keys.txt >out.txt 2>err.txt) &
      join=$!
      ;;
    kill-host)
      kill -KILL "$host"; wait "$host" 2>/dev/null || true
      sleep "$RESTART_AFTER"
      mv "$dir/host/err.txt" "$dir/host/err-killed.txt"
      (cd "$dir/host" && exec ip netns exec "$nh" "${RUN[@]}" --host 7070 --rejoin "$id" \
        --script keys.txt >out.txt 2>err.txt) &
      host=$!
      ;;
    stop-joiner) kill -STOP "$join"; sleep "$FAULT_SECONDS"; kill -CONT "$join" ;;
    stop-host) kill -STOP "$host"; sleep "$FAULT_SECONDS"; kill -CONT "$host" ;;
    cut)
      inns "$nh" nft -f - <<NFT
table inet brova_cut {
  chain input { type filter hook input priority 0; policy accept; iifname != "lo" drop; }
  chain output { type filter hook output priority 0; policy accept; oifname != "lo" drop; }
}
NFT
      sleep "$FAULT_SECONDS"
      inns "$nh" nft delete table inet brova_cut
      ;;
  esac
  local hs=0 js=0
  wait "$host" || hs=$?
  wait "$join" || js=$?
  local took=$((SECONDS - start))

  local over_h over_j same verified
  over_h=$(grep 'network match over' "$dir/host/err.txt" || true)
  over_j=$(grep 'network match over' "$dir/join/err.txt" || true)
  if [ -n "$over_h" ] && [ "$over_h" = "$over_j" ]; then over="yes"; else over="NO"; fi
  if [ -f "$dir/host/LAST.BRP" ] && cmp -s "$dir/host/LAST.BRP" "$dir/join/LAST.BRP"; then same="yes"; else same="NO"; fi
  verified=$(cd "$dir/host" && ./px_brova --headless --no-midi --replay LAST.BRP --verify 2>&1 | grep -o 'replay verified: [0-9]* retraces' || true)
  [ -n "$verified" ] || verified="NO"
  local wins
  wins=$(echo "$over_h" | grep -o 'wins [0-9]*-[0-9]*' || echo "-")
  printf '%-12s %5s %6s %9s %5s %10s %-33s %4ss\n' "$row" "$hs" "$js" "$over" "$wins" "$same" "$verified" "$took" \
    > "$dir/result"
  [ "$hs" = 0 ] && [ "$js" = 0 ] && [ "$over" = yes ] && [ "$same" = yes ] && [ "$verified" != NO ] \
    && echo ok >> "$dir/result"
  return 0
}

n=0
pids=()
for row in "${ROWS[@]}"; do
  n=$((n + 1))
  NAMESPACES+=("brova-fh$n-$$" "brova-fj$n-$$")
  run_row "$row" "$n" > "$WORK/$row.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

status=0
printf '%-12s %5s %6s %9s %5s %10s %-33s %5s\n' row host joiner "in step" wins "same BRP" "--verify" took
for row in "${ROWS[@]}"; do
  if [ -f "$WORK/$row/result" ]; then
    head -n 1 "$WORK/$row/result"
    grep -qx ok "$WORK/$row/result" || status=1
  else
    echo "$row: did not finish (see $WORK/$row.log)"; status=1
  fi
done
if [ $status != 0 ]; then
  NET_KEEP=1
  for row in "${ROWS[@]}"; do
    grep -qx ok "$WORK/$row/result" 2>/dev/null && continue
    for side in host join; do
      echo "--- $row $side"; cat "$WORK/$row/$side/err"*.txt 2>/dev/null | tail -n 8
    done
  done
fi
exit $status
