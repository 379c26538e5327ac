#!/usr/bin/env bash
# Coverage-guided fuzzing campaign over every fuzz target.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   run each target for SECONDS (default 300)
#   scripts/fuzz.sh --merge [TARGET...]     fold what campaigns found into fuzz/corpus/
#
# Builds the targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ (all library code instrumented for coverage), then runs them
# two at a time, each starting from fuzz/corpus/<target>/ (and its dictionary
# fuzz/<target>.dict, if any) and keeping new inputs in build-fuzz/corpus/<target>/.
# Prints per target: executions, coverage (edges) at start and end, new corpus
# entries, and every crash, leak or timeout with the command that reproduces it.
# --merge minimises seeds and finds together with libFuzzer's -merge=1 (by
# edges alone, inputs cut to 16 KB) and puts the result in fuzz/corpus/<target>/
# (seeds that stay keep their names).
# TARGET is a name like ansi or fuzz_ansi. Exit code 1 when anything crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

merge=0
seconds=300
if [ "${1:-}" = --merge ]; then
  merge=1
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=()
for t in "$@"; do targets+=("${t#fuzz_}"); done
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_SANITIZE=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" content_pack

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

if [ $merge = 1 ]; then
  for t in "${targets[@]}"; do
    out=$(mktemp -d)
    mkdir -p "$build/corpus/$t"
    "$build/fuzz/fuzz_$t" -merge=1 -use_counters=0 -max_len=16384 "$out" "fuzz/corpus/$t" "$build/corpus/$t" >"$build/merge-$t.log" 2>&1
    # Seeds that survive keep their names; libFuzzer names the rest by content.
    for seed in "fuzz/corpus/$t"/*; do
      [ -f "$seed" ] || continue
      sum=$(sha1sum "$seed" | cut -d' ' -f1)
      if [ -f "$out/$sum" ] && [ "$sum" != "$(basename "$seed")" ]; then mv "$out/$sum" "$out/$(basename "$seed")"; fi
    done
    before=$(ls "fuzz/corpus/$t" | wc -l)
    rm -rf "fuzz/corpus/$t"
    mv "$out" "fuzz/corpus/$t"
    chmod 755 "fuzz/corpus/$t"
    echo "$t: $before seeds -> $(ls "fuzz/corpus/$t" | wc -l) after merging $(ls "$build/corpus/$t" | wc -l) finds"
  done
  exit 0
fi

# One campaign; its summary goes to $build/campaign-$t.txt.
campaign() {
  local t=$1
  local work="$build/corpus/$t" art="$build/artifacts/$t"
  mkdir -p "$work" "$art"
  local before dict=()
  before=$(ls "$work" | wc -l)
  touch "$art/.start"
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  local extra=()
  if [ "$t" = pack ]; then  # the issue's own pack as a seed
    mkdir -p "$build/seeds/pack"
    cp "$build/velmora.vlm" "$build/seeds/pack/"
    extra=("$build/seeds/pack")
  fi
  local log="$build/campaign-$t.log"
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$art/" "${dict[@]}" "$work" "fuzz/corpus/$t" "${extra[@]}" >"$log" 2>&1 || true
  {
    local runs start_cov end_cov
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    start_cov=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
    end_cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
    echo "$t: ${runs:-?} executions, coverage ${start_cov:-?} -> ${end_cov:-?} edges," \
      "$(($(ls "$work" | wc -l) - before)) new corpus entries"
    for a in $(find "$art" -type f -newer "$art/.start" ! -name 'slow-unit-*' | sort); do
      echo "  FOUND $(basename "$a"): reproduce with $build/fuzz/fuzz_$t $a"
      grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | sed 's/^/    /' || true
    done
  } >"$build/campaign-$t.txt"
}

echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, two at a time"
running=0
for t in "${targets[@]}"; do
  if [ $running -ge 2 ]; then
    wait -n || true
    running=$((running - 1))
  fi
  campaign "$t" &
  running=$((running + 1))
done
wait

status=0
for t in "${targets[@]}"; do
  cat "$build/campaign-$t.txt"
  grep -q FOUND "$build/campaign-$t.txt" && status=1
done
exit $status
