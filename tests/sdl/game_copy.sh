# Sourced by the window scripts. copy_game GAME_DIR WORK copies the game's
# data files (not its programs or build files) into WORK and writes the
# BROVA.CNF the window runs use: effects on (the dummy audio driver), no
# music, plain drawing, no time limit.
copy_game() {
  local f
  for f in "$1"/*; do
    case "$(basename "$f")" in
      px_brova|mapforge|brova-setup|CMakeFiles|Makefile|*.cmake|*.a) ;;
      *) cp -r "$f" "$2/" ;;
    esac
  done
  printf '2\r\n2\r\n5\r\n1\r\n1\r\n0\r\n1\r\n' > "$2/BROVA.CNF"
}

# start_openbox: the window manager (its process in WM), started in the
# current directory. A window mapped while the window manager is still
# starting can be left unmapped by it: this returns once openbox has its own
# window up.
start_openbox() {
  openbox >openbox.out 2>&1 &
  WM=$!
  local i
  for i in $(seq 100); do
    xdotool search --name '^Openbox$' >/dev/null 2>&1 && break
    sleep 0.1
  done
}

# check WHAT CONDITION...: one line a check; a failed one sets failed=1.
failed=0
check() {
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}
