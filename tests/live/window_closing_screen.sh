#!/usr/bin/env bash
# The window front end for real, under a virtual X server: the reader goes
# through the intros to the menu and presses Esc; the window must then go on
# showing the closing screen until a key is pressed, and the run's exit code
# is the program's. The run also keeps an FM record, which must not be empty.
# Usage: closing_screen_stays.sh VELMORA_BINARY BUILD_DIR
set -euo pipefail
velmora=$(realpath "$1")
build=$(realpath "$2")
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
run_pid=
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display and writes its framebuffer (XWD) to $work.
Xvfb -displayfd 3 -screen 0 1024x768x24 -fbdir "$work" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

cd "$build"  # velmora.vlm is here
# In a sanitizer build LeakSanitizer's end-of-run scan itself crashes on the
# threads the X and GL drivers leave behind; leaks of the program's own code
# are looked for by every other test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
SDL_AUDIODRIVER=dummy "$velmora" --display sdl --mute --record-fm "$work/run.fm" 2>"$work/stderr" &
run_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^velmora$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "no window appeared" >&2; cat "$work/stderr" >&2; exit 1; }
xdotool windowfocus --sync "$window"

press() { xdotool key --clearmodifiers "$1"; }
sleep 1.5
press space    # ends the boot screen's typing
sleep 20
press space    # leaves the picture
sleep 5
press Escape   # leaves the menu: fade out, closing screen, the program ends
sleep 5

kill -0 "$run_pid" 2>/dev/null || { echo "the window closed after Esc" >&2; cat "$work/stderr" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
python3 - "$work/Xvfb_screen0" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'PY'
import struct, sys
path, wx, wy, ww, wh = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
header = struct.unpack('>25I', data[:100])
header_size, bpp, bytes_per_line, ncolors, byte_order = header[0], header[11], header[12], header[19], header[7]
assert bpp == 32, bpp
pixels = header_size + ncolors * 12
def rgb(x, y):
    at = pixels + y * bytes_per_line + x * 4
    v = int.from_bytes(data[at:at + 4], 'little' if byte_order == 0 else 'big')
    return (v >> 16) & 255, (v >> 8) & 255, v & 255
# The version line: a full-width bar of blue (white letters) on the top
# text row. The logo: light cyan letters below it.
blue_rows, cyan = [], 0
for y in range(wy, wy + wh):
    blue = 0
    for x in range(wx, wx + ww, 2):
        r, g, b = rgb(x, y)
        blue += b > 120 and r < 60 and g < 60
        cyan += r < 140 and g > 200 and b > 200
    if blue * 2 > ww * 0.5 * 0.8:
        blue_rows.append(y - wy)
print(f'window {ww}x{wh}: {len(blue_rows)} rows of the blue version bar (from {min(blue_rows, default=-1)} to {max(blue_rows, default=-1)}), {cyan} light cyan pixels', flush=True)
# The bar is one of 25 text rows; the frame's double lines, blurred by the
# scaling, may add a row or two lower down.
if sum(y < wh // 5 for y in blue_rows) < wh // 40:
    sys.exit('no version bar at the top of the window')
if cyan < 1000:
    sys.exit('no logo in the window')
PY

press space    # the reader dismisses the window
code=0
wait "$run_pid" || code=$?
run_pid=
[ "$code" -eq 0 ] || { echo "exit code $code" >&2; cat "$work/stderr" >&2; exit 1; }
[ -s "$work/run.fm" ] || { echo "the FM record is empty" >&2; exit 1; }
echo "closing screen kept until a key; exit code 0; $(wc -l <"$work/run.fm") FM writes recorded"
