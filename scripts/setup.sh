#!/usr/bin/env bash
# Installs what building, playing and testing BROVA need on Debian 12; with
# --play only what building and playing the game need.
# Safe to run again: packages already present are skipped.
set -euo pipefail

PLAY_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libfluidsynth-dev timgm6mb-soundfont
  libpng-dev zlib1g-dev libxxhash-dev
  libenet-dev nettle-dev
  console-setup-linux
)
TEST_PACKAGES=(
  git
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-xkb-utils openbox
  nftables vde-switch vde-wirefilter iputils-ping
  clang libclang-rt-14-dev libc++-dev libc++abi-dev
  help2man
  emscripten node-acorn chromium vorbis-tools
  lintian devscripts debhelper appstream desktop-file-utils
)
PACKAGES=("${PLAY_PACKAGES[@]}")
if [ "${1:-}" != "--play" ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# The package manager's own output only when something goes wrong.
LOG="$(mktemp)"
trap 'rm -f "$LOG"' EXIT
if ! { "${SUDO[@]}" apt-get update -qq &&
       "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$LOG" 2>&1; then
  cat "$LOG" >&2
  echo "Installing the packages failed." >&2
  exit 1
fi
echo "Installed ${#missing[@]} packages."
