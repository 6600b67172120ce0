# Sourced by the window scripts: copy_game GAME_DIR WORK copies the game's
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
