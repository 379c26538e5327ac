#!/usr/bin/env bash
# Builds the web edition in build-web/: the static site in build-web/site/ and
# build-web/velmora.html. The ROM fonts and the content pack are made by host
# tools, so a native build in build/ provides them first.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
        -DVELMORA_FUZZ=OFF >/dev/null
fi
cmake --build build -j2 --target vm_platform content_pack
# emscripten's optimiser looks for its JavaScript modules here.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELMORA_PACK_FILE="$PWD/build/velmora.vlm" \
        -DVELMORA_ROM_FONTS_CPP="$PWD/build/src/platform/rom_fonts_data.cpp" >/dev/null
cmake --build build-web -j2
