#!/bin/bash
# The game's pace and CPU in a real window under Xvfb: player 1 holds fire
# from retrace 200 of a scripted match; the screen at retrace 1600 is dumped
# in the window and headless, and player 1's ammunition counters (the HUD
# left of the clock) are compared. Then the CPU the game used between 5 and
# 15 s of the same battle, pinned to one core.
#
#   bash bench/window_pace.sh [BUILD_DIR]
#
# Environment: PACE_SIZES ("960x720 1920x1080 3840x2160" by default; the
# first is a window, the others fullscreen on a screen of that size under
# openbox), PACE_RENDERER (software or gpu; default software), PACE_CPU (the
# core, default 2).
set -u
BUILD=${1:-$(dirname "$0")/../build}
BUILD=$(cd "$BUILD" && pwd)
SIZES=${PACE_SIZES:-"960x720 1920x1080 3840x2160"}
RENDERER=${PACE_RENDERER:-software}
CPU=${PACE_CPU:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$BUILD/game" "$WORK/g"
cd "$WORK/g" || exit 1
./brova-setup --defaults >/dev/null
# Enter for the MIDI warning and the title, S starts the match, Ctrl fires.
printf '2 key 28 down\n4 key 28 up\n10 key 28 down\n12 key 28 up\n100 key 31 down\n106 key 31 up\n200 key 29 down\n' >fire.script
COMMON=(--no-midi --seed 1 --script fire.script)

# Player 1's counters as bytes of the decoded dump (rows 181..199, columns 60..140).
hud() {
    python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
pos, idat, w, h = 8, b'', 0, 0
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR': w, h = struct.unpack('>II', body[:8])
    if kind == b'IDAT': idat += body
    pos += 12 + n
raw, stride, prev, rows = zlib.decompress(idat), w * 3, bytearray(w * 3), []
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0
        b, c = prev[i], (prev[i - 3] if i >= 3 else 0)
        p = a + b - c
        pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)][f]
        line[i] = (line[i] + pred) & 255
    rows.append(bytes(line)); prev = line
sys.stdout.write(b''.join(r[60 * 3:140 * 3] for r in rows[181:200]).hex())
PY
}

./px_brova --headless "${COMMON[@]}" --dump 1600:headless.png --max-ticks 1601 >/dev/null 2>&1
want=$(hud headless.png)
echo "renderer: $RENDERER"
for size in $SIZES; do
    w=${size%x*}
    h=${size#*x}
    mode=()
    wm=""
    if [ "$size" != 960x720 ]; then
        mode=(--fullscreen)
        wm="openbox & sleep 1;"
    fi
    rm -f window.png
    SDL_AUDIODRIVER=dummy BROVA_SAY_PRESENT_PATH=1 xvfb-run -a -s "-screen 0 ${w}x${h}x24" bash -c "
        $wm
        taskset -c $CPU ./px_brova ${COMMON[*]} ${mode[*]} --renderer $RENDERER --dump 1600:window.png --max-ticks 2200 >/dev/null 2>stderr.txt &
        pid=\$!
        sleep 5
        a=\$(awk '{print \$14 + \$15}' /proc/\$pid/stat)
        sleep 10
        b=\$(awk '{print \$14 + \$15}' /proc/\$pid/stat)
        echo \"cpu \$(( (b - a) * 100 / (10 * \$(getconf CLK_TCK)) ))\" >cpu.txt
        wait \$pid
    " >xvfb.log 2>&1 || { echo "xvfb-run failed:"; tail -3 xvfb.log; }
    got=$(hud window.png 2>/dev/null)
    path="$(grep -o "present path: .*" stderr.txt | head -1); $(grep -o "presents: .*" stderr.txt)"
    if [ -n "$got" ] && [ "$got" = "$want" ]; then same="same shots as headless"; else same="DIFFERENT shots from headless"; fi
    echo "$size ${mode[*]:-window}: $path; $same at retrace 1600; $(cat cpu.txt)% of a core"
done
