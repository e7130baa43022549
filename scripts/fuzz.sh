#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into ./build-fuzz and runs
# each for SECONDS (default 30) on a copy of its corpus in fuzz/corpus, all
# targets at once, a few at a time. New inputs stay in build-fuzz/corpus; a
# failing input is written to build-fuzz/findings and fails the run.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
shift || true
tree="$root/build-fuzz"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOSKELO_FUZZ=ON -DOSKELO_BUILD_TESTS=OFF -DOSKELO_BUILD_BENCHMARKS=OFF >/dev/null
TIMEFORMAT="== fuzz build: %0R s, processor %0U s user + %0S s sys"
time cmake --build "$tree" -j "$(nproc)" --target fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
mkdir -p "$tree/findings"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local name=$1 corpus="$tree/corpus/$1"
  mkdir -p "$corpus"
  cp -n "$root/fuzz/corpus/$name/"* "$corpus/" 2>/dev/null || true
  if "$tree/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$tree/findings/$name-" "$corpus" >"$tree/findings/$name.log" 2>&1; then
    echo "$name: $(grep -E '^stat::number_of_executed_units' "$tree/findings/$name.log" | awk '{print $2}') runs in ${seconds}s, no finding"
  else
    echo "$name: FINDING, see $tree/findings/$name.log"; tail -n 30 "$tree/findings/$name.log"; return 1
  fi
}
export -f run_one
export tree root seconds
jobs="$(nproc)"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
