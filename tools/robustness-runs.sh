#!/usr/bin/env bash
# The robustness runs of the test suite on x86-64, installing what is missing
# first:
#   asan      every test, with modules, host and tests built with ASan and
#             UBSan (Clang, build/asan)
#   fuzz      the gateway fuzzer of that build: its seeds, then
#             MEXSCHUR_FUZZ_SECONDS (default 60) of fuzzing
#   tsan      the concurrency test, modules and host built with
#             ThreadSanitizer (GCC, build/tsan)
#   memcheck  the module, host and robustness tests of the glnxa64 build
#             under Valgrind memcheck, error paths included
# Usage: tools/robustness-runs.sh [run...]   (default: all four, in this order)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build test octave fuzz

runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(asan fuzz tsan memcheck)

# The configure and build presets each run uses.
build_of() {
  case "$1" in
    asan|fuzz) echo asan ;;
    tsan) echo tsan ;;
    memcheck) echo glnxa64 ;;
    *) echo "robustness-runs: unknown run '$1'" >&2; return 2 ;;
  esac
}

failed=()
for run in "${runs[@]}"; do
  echo "=== $run"
  build=$(build_of "$run")
  options=()
  [ "$build" != asan ] || options=("-DMEXSCHUR_FUZZ_SECONDS=${MEXSCHUR_FUZZ_SECONDS:-60}")
  if ! { cmake --preset "$build" "${options[@]}" && cmake --build --preset "$build" &&
         ctest --preset "$run"; }
  then
    failed+=("$run")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "robustness-runs: failures in ${failed[*]}" >&2
  exit 1
fi
