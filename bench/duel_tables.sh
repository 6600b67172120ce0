#!/bin/bash
# The computer player's tables: each level against a tank that never moves,
# one that presses keys at random and one that runs away, in every area of
# the shipped world (in turn) and in the two mazes, then HARD against HARD;
# 200 rounds a row (ROUNDS=N for another count), headless.
#   bash bench/duel_tables.sh [BUILD_DIR]
set -euo pipefail
build=${1:-$(dirname "$0")/../build}
duel="$build/bin/brova-duel"
rounds=${ROUNDS:-200}
header=
for world in "" mazes; do
    for other in idle random fleeing; do
        for level in easy normal hard; do
            "$duel" --p1 "$level" --p2 "$other" --rounds "$rounds" ${world:+--world $world} $header
            header=--no-header
        done
    done
done
for seed in 1 2 3 4; do
    "$duel" --p1 hard --p2 hard --rounds "$rounds" --seed "$seed" --no-header
done
"$duel" --p1 hard --p2 hard --rounds "$rounds" --world mazes --no-header
