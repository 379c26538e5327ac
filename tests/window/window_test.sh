#!/usr/bin/env bash
# The window front end under a virtual X server (Xvfb), driven by xdotool:
# the first window's size on three desktops, the error without a display,
# F12 screenshots, F11 fast-forward, the mouse wheel, and Ctrl+C / SIGTERM
# ending through the clean-up with a complete recording.
# Usage: window_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
velmora=$build/velmora
tmp=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
export SDL_AUDIODRIVER=dummy

start_x() {  # WIDTHxHEIGHT
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -f "$tmp/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$tmp/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$tmp/display")
}
start_app() {  # options...; runs in $tmp/cwd, waits for the window
  mkdir -p "$tmp/cwd"
  (cd "$tmp/cwd" && exec "$velmora" --display sdl --pack "$build/velmora.vlm" "$@" 2>"$tmp/stderr") &
  app_pid=$!
  window=$(timeout 20 xdotool search --sync --name '^velmora' | head -1)
  [ -n "$window" ] || { fail "no window appeared ($*)"; return 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null
  return 0
}
stop_app() {  # signal; sets $rc
  kill -"$1" "$app_pid"
  wait "$app_pid"
  rc=$?
  app_pid=
}
key() { xdotool key --delay 50 "$@"; }
# Waits until the program's own clock, read from the length of the recording
# it streams to $1, reaches $2 seconds (the machine may run slower than the
# wall clock on a busy host).
wait_program() {
  for _ in $(seq 600); do
    [ $(( ($(stat -c %s "$1") - 44) / 99432 )) -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "the program's clock did not reach $2 s"
}
png_size() { file "$1" | sed -n 's/.*PNG image data, \([0-9]*\) x \([0-9]*\).*/\1x\2/p'; }
wav_check() {  # file -> prints the number of samples; fails on a wrong header
  python3 - "$1" <<'PY'
import os, struct, sys, wave
path = sys.argv[1]
with open(path, 'rb') as f:
    head = f.read(44)
riff, = struct.unpack_from('<I', head, 4)
data, = struct.unpack_from('<I', head, 40)
size = os.path.getsize(path)
assert head[:4] == b'RIFF' and head[36:40] == b'data', 'not a WAV header'
assert riff == size - 8 and data == size - 44, f'header sizes {riff}/{data} for a file of {size}'
w = wave.open(path)
assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 49716)
print(w.getnframes())
PY
}

# --- the first window: the largest 4:3 in 80% of the desktop, 960 x 720 at least where there is room
for case in 1920x1080:1152x864 1024x768:960x720 800x600:640x480 2560x1600:1704x1278; do
  desk=${case%%:*} want=${case##*:}
  start_x "$desk"
  start_app --mute || continue
  got=$(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p')
  [ "$got" = "$want" ] || fail "desktop $desk: window $got, expected $want"
  stop_app TERM
  [ "$rc" = 143 ] || fail "SIGTERM ended with $rc, not 143"
done

# --- no display: an error, exit code 2
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$velmora" --display sdl --pack "$build/velmora.vlm" 2>"$tmp/nodisplay" || rc=$?
[ "$rc" = 2 ] || fail "--display sdl without a display ended with $rc, not 2"
grep -q "display" "$tmp/nodisplay" || fail "no reason given without a display: $(cat "$tmp/nodisplay")"

# --- F11 fast-forward (title, eight times the pace), F12 screenshots, the wheel
start_x 1280x1024
# The menu as the headless runner shows it, before and after one Down.
cat >"$tmp/menu.script" <<SCRIPT
wait 2000
key Space
wait 19000
key Space
wait 5000
screenshot $tmp/menu.png
key Down
wait 1000
screenshot $tmp/menu-down.png
SCRIPT
(cd "$build" && "$velmora" --display headless --script "$tmp/menu.script" 2>/dev/null)

if start_app --record-audio "$tmp/fast.wav"; then
  wait_program "$tmp/fast.wav" 2
  # The pace in real time, then in fast-forward (program seconds per second).
  pace() {
    local s0 t0 s1 t1
    s0=$(stat -c %s "$tmp/fast.wav") t0=$(date +%s.%N)
    sleep 2
    s1=$(stat -c %s "$tmp/fast.wav") t1=$(date +%s.%N)
    python3 -c "print(round(($s1 - $s0) / 99432 / ($t1 - $t0), 2))"
  }
  program_s() { echo $(( ($(stat -c %s "$tmp/fast.wav") - 44) / 99432 )); }
  shots=0
  shot() {  # F12; sets $last to the new file's path
    shots=$((shots + 1))
    last=$tmp/cwd/$(printf 'velmora-%03d.png' "$shots")
    key F12
    for _ in $(seq 50); do [ -s "$last" ] && break; sleep 0.1; done
  }
  normal=$(pace)
  key F11
  timeout 5 xdotool search --sync --name 'fast forward x8' >/dev/null || fail "the title does not say fast forward"
  fast=$(pace)
  # Through the boot screen, the logo and the picture with Space, watching
  # the screenshots until the menu's text mode shows.
  for _ in $(seq 15); do
    shot
    [ "$(png_size "$last")" = 720x400 ] && break
    key space
    wait_program "$tmp/fast.wav" $(( $(program_s) + 3 ))
  done
  key F11
  timeout 5 xdotool search --sync --name '^velmora$' >/dev/null || fail "the title stays on fast forward"
  wait_program "$tmp/fast.wav" $(( $(program_s) + 3 ))  # the menu has faded in
  shot
  menu_shot=$last
  xdotool click 5
  wait_program "$tmp/fast.wav" $(( $(program_s) + 2 ))
  shot
  down_shot=$last
  stop_app INT
  [ "$rc" = 130 ] || fail "Ctrl+C ended with $rc, not 130"
  wav_check "$tmp/fast.wav" >/dev/null || fail "the recording's header is wrong after Ctrl+C"
  # Eight times the pace where the host keeps up; clearly faster at least.
  # A host too busy to run the machine even in real time cannot show it.
  if python3 -c "import sys; sys.exit(0 if $normal >= 0.8 else 1)"; then
    python3 -c "import sys; sys.exit(0 if $fast > 2.5 else 1)" || fail "fast-forward: pace $fast, real time $normal"
  else
    echo "note: the host ran the machine at $normal of real time; fast-forward's pace ($fast) not judged"
  fi
  [ "$(ls "$tmp/cwd" | grep -c '^velmora-[0-9][0-9][0-9]\.png$')" = "$shots" ] ||
    fail "F12 did not save one numbered file per press: $(ls "$tmp/cwd")"
  grep -q "$(basename "$down_shot")" "$tmp/stderr" || fail "the screenshot path is not on stderr: $(cat "$tmp/stderr")"
  [ "$(png_size "$tmp/cwd/velmora-001.png")" = 360x240 ] || fail "the first screenshot is not the boot screen's 360 x 240"
  [ "$(png_size "$menu_shot")" = 720x400 ] || fail "the menu's screenshot is not the text mode's 720 x 400"
  cmp -s "$menu_shot" "$tmp/menu.png" || fail "F12 in the menu differs from the headless menu screenshot"
  cmp -s "$down_shot" "$tmp/menu-down.png" || fail "the wheel did not move the bar as Down does"
fi

# --- in real time the recording grows with the wall clock, and SIGTERM leaves it complete
if start_app --record-audio "$tmp/slow.wav"; then
  t0=$(date +%s.%N)
  sleep 2
  stop_app TERM
  t1=$(date +%s.%N)
  [ "$rc" = 143 ] || fail "SIGTERM ended with $rc, not 143"
  samples=$(wav_check "$tmp/slow.wav") || fail "the recording's header is wrong after SIGTERM"
  python3 -c "import sys; sys.exit(0 if 0 < $samples/49716 < 1.5*($t1-$t0) + 0.5 else 1)" ||
    fail "real time: $samples samples in $(python3 -c "print(round($t1-$t0,1))") s"
fi

[ "$failures" = 0 ] && echo "window: ok"
exit $((failures > 0))
