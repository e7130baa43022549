#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Oskelo and runs every test; then
# builds a second tree with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/) and runs the whole suite again there, leaks included. Any
# sanitizer report fails the test that made it. OSKELO_SANITIZE=0 skips the
# second run. Last, every fuzz target runs briefly on its corpus
# (OSKELO_FUZZ_SECONDS, default 30; 0 skips). Arguments are passed on to both
# ctest runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Each step says what it took: the builds dominate, and on a machine shared
# with other work the processor time (user + sys) is the steadier figure.
step() { TIMEFORMAT="== $1: %0R s, processor %0U s user + %0S s sys"; }
"$root/scripts/install-deps.sh"
step build; time "$root/scripts/build.sh"
cd "$root/build"
step ctest; time QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"

if [ "${OSKELO_SANITIZE:-1}" != 0 ]; then
  step "sanitizer build"; time "$root/scripts/build.sh" sanitize
  cd "$root/build-sanitize"
  # Leaks are reported at exit; the few that system libraries keep for the
  # life of the process are suppressed inside the programs themselves.
  # (strict_string_checks stays off: libxkbcommon's strndup of a string that
  # is not NUL-terminated is correct C, and it would stop every X program.)
  step "sanitizer ctest"
  time ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
  LSAN_OPTIONS=print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"
fi

if [ "${OSKELO_FUZZ_SECONDS:-30}" != 0 ]; then
  step "fuzz build and run"; time "$root/scripts/fuzz.sh" "${OSKELO_FUZZ_SECONDS:-30}"
fi
