#!/bin/bash
# The game's pace, processor time and memory in a real window under Xvfb
# with openbox, music playing: player 1 holds fire from retrace 200 of a
# scripted match. For each size, in one run of the game pinned to one core:
#   - the screen at retrace 1600 is dumped in the window and headless, and
#     player 1's ammunition counters (the HUD left of the clock) compared;
#   - the processor time of the game, and of its audio thread (effects
#     mixer and music synthesizer) alone, between 5 and 15 s of the battle;
#   - its resident memory at 15 s (and the peak until then);
#   - the pace of the presents between 5 and 15 s, stamped by a small
#     LD_PRELOAD library (present_stamps.c, built here with cc): the median
#     and 99th percentile of the intervals between presents (only changed
#     frames are presented, so an interval of two retraces is a frame that
#     did not change) and the 99th percentile of each present's distance
#     from the whole retrace nearest to its interval (0 for perfect pacing).
#
#   bash bench/window_pace.sh [BUILD_DIR]
#
# Environment: PACE_SIZES ("960x720 1920x1080 3840x2160" by default; the
# first is a window, the others fullscreen on a screen of that size),
# PACE_RENDERER (auto, software or gpu; default auto, what a player gets),
# PACE_MUSIC (on, or off for --no-midi; default on), PACE_CPU (the core,
# default 2). The audio goes to SDL's dummy driver, which takes it at the
# pace of a sound card.
set -u
BUILD=${1:-$(dirname "$0")/../build}
BUILD=$(cd "$BUILD" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
SIZES=${PACE_SIZES:-"960x720 1920x1080 3840x2160"}
RENDERER=${PACE_RENDERER:-auto}
MUSIC=${PACE_MUSIC:-on}
CPU=${PACE_CPU:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$BUILD/game" "$WORK/g"
cd "$WORK/g" || exit 1
./brova-setup --defaults >/dev/null
# Enter for the MIDI warning (or the title) and the title, S starts the
# match, Ctrl fires.
printf '2 key 28 down\n4 key 28 up\n10 key 28 down\n12 key 28 up\n100 key 31 down\n106 key 31 up\n200 key 29 down\n' >fire.script
COMMON=(--seed 1 --script fire.script)
[ "$MUSIC" = off ] && COMMON+=(--no-midi)
WINDOW=()
[ "$RENDERER" != auto ] && WINDOW+=(--renderer "$RENDERER")
STAMPS=""
if cc -O2 -shared -fPIC -o "$WORK/present_stamps.so" "$HERE/present_stamps.c" -ldl 2>"$WORK/cc.log"; then
    STAMPS="$WORK/present_stamps.so"
else
    echo "no present stamps (cc failed: $(head -1 "$WORK/cc.log"))"
fi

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

# The pace of the presents between 5 and 15 s after the first one.
pace() {
    python3 - "$1" <<'PY'
import sys
retrace = 1e9 / 70
try:
    t = [int(x) for x in open(sys.argv[1])]
except OSError:
    t = []
if len(t) < 3:
    print("no presents stamped")
    sys.exit()
gaps = sorted(b - a for a, b in zip(t, t[1:]) if a - t[0] >= 5e9 and b - t[0] <= 15e9)
off = sorted(abs(g - max(1, round(g / retrace)) * retrace) for g in gaps)
at = lambda v, q: v[min(len(v) - 1, int(len(v) * q))] / 1e6
print(f"{len(gaps)} presents, interval median {at(gaps, .5):.2f} ms, p99 {at(gaps, .99):.2f} ms, "
      f"off the retraces p99 {at(off, .99):.2f} ms")
PY
}

./px_brova --headless "${COMMON[@]}" --dump 1600:headless.png --max-ticks 1601 >/dev/null 2>&1
want=$(hud headless.png)
echo "renderer: $RENDERER, music: $MUSIC, pinned to core $CPU"
for size in $SIZES; do
    w=${size%x*}
    h=${size#*x}
    mode=()
    [ "$size" != 960x720 ] && mode=(--fullscreen)
    rm -f window.png figures.txt stamps.txt
    SDL_AUDIODRIVER=dummy BROVA_SAY_PRESENT_PATH=1 xvfb-run -a -s "-screen 0 ${w}x${h}x24" bash -c "
        openbox & sleep 1
        PRESENT_STAMPS=$WORK/g/stamps.txt LD_PRELOAD=$STAMPS taskset -c $CPU ./px_brova ${COMMON[*]} ${mode[*]} ${WINDOW[*]} --dump 1600:window.png --max-ticks 2200 >/dev/null 2>stderr.txt &
        pid=\$!
        # Ticks of processor time: the whole game, and its audio thread.
        ticks() { awk '{print \$14 + \$15}' /proc/\$pid/stat; }
        audio() { for t in /proc/\$pid/task/*; do grep -q '^SDLAudio' \$t/comm 2>/dev/null && awk '{print \$14 + \$15}' \$t/stat; done | awk '{s += \$1} END {print s + 0}'; }
        sleep 5
        a=\$(ticks); aa=\$(audio)
        sleep 10
        b=\$(ticks); ab=\$(audio)
        hz=\$(getconf CLK_TCK)
        rss=\$(awk '/^VmRSS/ {print \$2}' /proc/\$pid/status)
        hwm=\$(awk '/^VmHWM/ {print \$2}' /proc/\$pid/status)
        awk -v c=\$((b - a)) -v m=\$((ab - aa)) -v hz=\$hz -v r=\$rss -v p=\$hwm 'BEGIN {
            printf \"%.1f%% of a core (audio thread %.1f%%), resident %.1f MB (peak %.1f MB)\", c * 100 / (10 * hz), m * 100 / (10 * hz), r / 1024, p / 1024 }' >figures.txt
        wait \$pid
        [ \$? = 3 ]  # the end at --max-ticks
    " >xvfb.log 2>&1 || { echo "the run failed:"; tail -3 xvfb.log; }
    got=$(hud window.png 2>/dev/null)
    path="$(grep -o "present path: .*" stderr.txt | head -1); $(grep -o "presents: .*" stderr.txt)"
    if [ -n "$got" ] && [ "$got" = "$want" ]; then same="same shots as headless"; else same="DIFFERENT shots from headless"; fi
    echo "$size ${mode[*]:-window}: $(cat figures.txt 2>/dev/null); $(pace stamps.txt); $same at retrace 1600; $path"
done
