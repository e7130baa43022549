#!/usr/bin/env bash
# Configures and builds Oskelo into ./build (programs in build/bin). With the
# argument "sanitize": into ./build-sanitize, with AddressSanitizer and
# UndefinedBehaviorSanitizer and without the benchmarks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$root/build"
options=()
if [ "${1:-}" = sanitize ]; then
  tree="$root/build-sanitize"
  options=(-DOSKELO_SANITIZE=ON -DOSKELO_BUILD_BENCHMARKS=OFF)
fi
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$tree" -j "$(nproc)"
