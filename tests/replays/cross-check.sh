#!/usr/bin/env bash
# Checks that two builds of the game agree on every match: each verifies
# every kept replay here, and each verifies a match recorded by the other.
#
#   cross-check.sh GAME_DIR PX_BROVA [OTHER_PX_BROVA]
#
# GAME_DIR holds the data files (a build's game/); without OTHER_PX_BROVA
# only the kept replays are verified. Exits non-zero on the first failure.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DATA="$(cd "$1" && pwd)"
FIRST="$(realpath "$2")"
SECOND="${3:+$(realpath "$3")}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# A folder with the data files and the settings the replays were made with.
fresh() {
  local dir="$WORK/$1"
  mkdir -p "$dir"
  (cd "$DATA" && find . -maxdepth 2 -type f \( -name '*.DAT' -o -name '*.FNT' -o -name '*.wav' -o -name '*.WAV' \
      -o -name '*.MID' -o -name '*.WLD' -o -name '*.LEV' \) -exec cp --parents {} "$dir" \;)
  printf '1\r\n2\r\n5\r\n1\r\n2\r\n1\r\n1\r\n' >"$dir/BROVA.CNF"
  echo "$dir"
}

verify() {  # PROGRAM DIR FILE
  local out
  if ! out="$(cd "$2" && "$1" --headless --replay "$3" --verify --max-ticks 2000000 2>&1)" ||
     [[ "$out" != *"replay verified"* ]]; then
    echo "FAILED: $1 does not verify $3:" >&2
    echo "$out" | tail -3 >&2
    exit 1
  fi
  echo "$1: ${4:-$3}: ${out##*$'\n'}"
}

programs=("$FIRST")
[ -n "$SECOND" ] && programs+=("$SECOND")
for program in "${programs[@]}"; do
  while read -r name _; do
    dir="$(fresh "kept-$name")"
    cp "$HERE/$name.WLD" "$dir/BROVA.WLD"
    cp "$HERE/$name.BRP" "$dir/KEPT.BRP"
    verify "$program" "$dir" KEPT.BRP "$name"
    rm -rf "$dir"
  done <"$HERE/EXPECTED.TXT"
done

if [ -n "$SECOND" ]; then
  for pair in "$FIRST $SECOND" "$SECOND $FIRST"; do
    read -r recorder verifier <<<"$pair"
    dir="$(fresh recorded)"
    (cd "$dir" && "$recorder" --headless --script "$HERE/computer-match.script" --seed 5 \
        --computer 1:hard --computer 2:easy --max-ticks 8000 >/dev/null)
    verify "$verifier" "$dir" LAST.BRP "recorded by $recorder"
    rm -rf "$dir"
  done
fi
