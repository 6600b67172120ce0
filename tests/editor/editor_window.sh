# Sourced by the editor's window tests: starts MAPFORGE in the current
# folder (on the X display and window manager the test started) and gives
# the helpers that press in it at the picture's own coordinates.
#   start_editor            sets EDITOR (its pid, also added to PIDS) and WIN
#   at X Y                  the screen point of picture point X, Y (the window shows it at 4:3)
#   click X Y, rclick, key NAME [SECONDS]   presses held as a person holds them
start_editor() {
  SDL_AUDIODRIVER=dummy ./mapforge > editor.out 2>&1 & EDITOR=$!; PIDS+=($EDITOR)
  WIN="$(xdotool search --sync --name '^MAPFORGE' | head -1)"
  sleep 1
  eval "$(xwininfo -id "$WIN" | awk '/Absolute upper-left X/{print "OX="$4} /Absolute upper-left Y/{print "OY="$4} /Width:/{print "W="$2} /Height:/{print "H="$2}')"
}
at() { python3 -c "
w,h=$W,$H; pw=min(w,h*4/3); ph=pw*3/4
print(int($OX+(w-pw)/2+($1+0.5)*pw/320), int($OY+(h-ph)/2+($2+0.5)*ph/200))"; }
click() { xdotool mousemove $(at "$1" "$2"); sleep 0.2; xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.5; }
rclick() { xdotool mousedown 3; sleep 0.15; xdotool mouseup 3; sleep 0.8; }
key() { xdotool keydown "$1"; sleep "${2:-0.12}"; xdotool keyup "$1"; sleep 0.3; }
