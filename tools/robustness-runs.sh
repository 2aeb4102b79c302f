#!/usr/bin/env bash
# The robustness runs of the test suite (x86-64), each in a build folder of
# its own, installing what is missing first:
#   asan      every test, modules and host built with ASan and UBSan (GCC)
#   tsan      the concurrency tests built with ThreadSanitizer (GCC)
#   memcheck  the module tests under Valgrind memcheck, error paths included
#   fuzz      the gateway fuzzer's seeds, then MEXSCHUR_FUZZ_SECONDS (60) of
#             fuzzing (Clang, libFuzzer, ASan and UBSan)
# Usage: tools/robustness-runs.sh [preset...]   (default: all four)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build test fuzz

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(asan tsan memcheck fuzz)
fuzz_seconds=()
[ -z "${MEXSCHUR_FUZZ_SECONDS:-}" ] || fuzz_seconds=("-DMEXSCHUR_FUZZ_SECONDS=$MEXSCHUR_FUZZ_SECONDS")

failed=()
for preset in "${presets[@]}"; do
  echo "=== $preset"
  extra=()
  [ "$preset" != fuzz ] || extra=("${fuzz_seconds[@]}")
  if ! { cmake --preset "$preset" "${extra[@]}" && cmake --build --preset "$preset" &&
         ctest --preset "$preset"; }
  then
    failed+=("$preset")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "robustness-runs: failures in ${failed[*]}" >&2
  exit 1
fi
