#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# normal build (tests, benchmarks built, a short benchmark run), once built
# with clang's AddressSanitizer and UndefinedBehaviorSanitizer, with a short
# coverage-guided fuzz pass of every fuzz target.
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

echo "== sanitizer build (address, undefined; clang, so the fuzz targets are libFuzzer programs)"
grep -qs 'CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt || rm -rf build-asan
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF >/dev/null
cmake --build build-asan -j2
echo "== sanitizer tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2)

echo "== short coverage-guided fuzz runs under the sanitizers"
fuzz_work=$(mktemp -d)
for f in build-asan/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  t=$(basename "$f"); t=${t#fuzz_}
  mkdir -p "$fuzz_work/$t"
  [ "$t" = pack ] && cp build/velmora.vlm "$fuzz_work/$t/"  # the issue's own pack as a seed
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  echo "fuzz_$t"
  # New inputs go to the scratch folder, never into fuzz/corpus/.
  if ! "$f" -seed=1 -runs=3000 -max_total_time=20 -max_len=65536 "${dict[@]}" "$fuzz_work/$t" "fuzz/corpus/$t" \
      >"$fuzz_work/$t.log" 2>&1; then
    tail -n 60 "$fuzz_work/$t.log"
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$fuzz_work/$t.log" || true
done
rm -rf "$fuzz_work"
echo "== web edition, driven in headless Chromium"
scripts/build-web.sh
node tests/web/browser_test.mjs build-web
echo "== all tests passed"
