#!/usr/bin/env bash
# The terminal front end for real, on a pseudo-terminal: the reader goes
# through the intros to the menu and presses Esc, with an FM record running.
# The run must end with exit code 0, leave the closing screen's bottom border
# on the terminal, and the record must hold the run's chip writes.
# Usage: terminal_fm_record.sh VELMORA_BINARY BUILD_DIR
set -euo pipefail
velmora=$(realpath "$1")
build=$(realpath "$2")
command -v script >/dev/null || { echo "missing script (util-linux)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build"  # velmora.vlm is here
{
  sleep 1.5; printf ' '   # ends the boot screen's typing
  sleep 20; printf ' '    # leaves the picture
  sleep 5; printf '\033'  # leaves the menu
  sleep 5
} | TERM=xterm script -qec "'$velmora' --display terminal --record-fm '$work/run.fm'; echo \"exit code \$?\"" \
      /dev/null >"$work/out" 2>&1

grep -q "exit code 0" "$work/out" || { echo "the run did not end with exit code 0" >&2; tail -c 2000 "$work/out" >&2; exit 1; }
# The last thing on the terminal before the exit code: the closing screen's
# rows above the prompt, its bottom border among them.
last_screen=$(sed -n '/exit code/q;p' "$work/out" | tail -n 8)
grep -q '╚' <<<"$last_screen" || { echo "the closing screen's bottom border is missing" >&2; exit 1; }
lines=$(grep -c '^[0-9]* [0-9A-F][0-9A-F] [0-9A-F][0-9A-F]$' "$work/run.fm" || true)
[ "$lines" -gt 1000 ] || { echo "the FM record holds $lines writes" >&2; exit 1; }
echo "terminal run: exit code 0, closing frame kept, $lines FM writes recorded"
