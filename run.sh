#!/usr/bin/env bash
# Installs what is missing, builds velmora and its content pack, and starts
# the magazine (in a window when there is a display, else in the terminal).
# Options are passed on to the program: ./run.sh --display terminal
set -euo pipefail
cd "$(dirname "$0")"
# ./run.sh --web [--port N]: the web edition, served on http://127.0.0.1:8000/
[ "${1:-}" = --web ] && exec scripts/serve-web.sh "${@:2}"
source scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
      -DVELMORA_FUZZ=OFF >/dev/null
cmake --build build -j2 --target velmora content_pack
cd build
exec ./velmora "$@"
