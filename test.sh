#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# normal build (tests, benchmarks built, a short benchmark run), once built
# with AddressSanitizer and UndefinedBehaviorSanitizer, with a short fuzz
# pass of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
# The web edition's toolchain and the browser its test drives.
velmora_extra_packages=(emscripten chromium)
command -v npm >/dev/null || velmora_extra_packages+=(npm)
velmora_web_test=1
VELMORA_TEST_TOOLS=1 source scripts/setup.sh

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON >/dev/null
cmake --build build -j2
echo "== tests"
(cd build && ctest --output-on-failure -j2)

echo "== sanitizer build (address, undefined)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF >/dev/null
cmake --build build-asan -j2
echo "== sanitizer tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)

echo "== short fuzz runs under the sanitizers"
for f in build-asan/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  seeds=(fuzz/corpus/${name#fuzz_})
  [ "$name" = fuzz_pack ] && seeds+=(build/velmora.vlm)  # the issue's own pack as a seed
  echo "$name"
  "$f" -runs=2000 "${seeds[@]}"
done
echo "== web edition, driven in headless Chromium"
scripts/build-web.sh
node tests/web/browser_test.mjs build-web
echo "== all tests passed"
