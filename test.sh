#!/usr/bin/env bash
# Builds and runs the whole test suite on every target, installing what is
# missing first: Linux i386 (glnx86), Windows x86 (win32, its tests under
# Wine) and Linux x86-64 (glnxa64), whose run also compares one fixed case
# across the three targets; then the sanitizer, Valgrind and fuzzer runs of
# tools/robustness-runs.sh.
set -euo pipefail
cd "$(dirname "$0")"
# Everything any test, robustness run or benchmark build below loads, before
# the first one runs (the Python package's tests run in the glnxa64 CTest run).
tools/install-deps.sh build test octave i386 win32 python fuzz bench

# Every target's run leaves its record of the fixed case here: start afresh,
# and let the comparison (in the glnxa64 run, the last) require all three.
rm -rf build/cross-target
# The Wine server that the Windows tests started (cmake/wine-run.sh) ends here.
trap 'WINEPREFIX="$PWD/build/win32/wine-prefix" wineserver -k >/dev/null 2>&1 || true' EXIT

failed=()
for target in glnx86 win32 glnxa64; do
  echo "=== $target"
  require=()
  [ "$target" != glnxa64 ] || require=(env MEXSCHUR_REQUIRE_ALL_TARGETS=1)
  if ! { cmake --preset "$target" && cmake --build --preset "$target" &&
         "${require[@]}" ctest --preset "$target"; }
  then
    failed+=("$target")
  fi
done
# Sanitizers, Valgrind and the fuzzer on x86-64, each in its own build folder.
tools/robustness-runs.sh || failed+=(robustness)
# The benchmarks are built, not run (bench/report.sh runs them).
jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8
{ cmake -S . -B build/bench-build -DCMAKE_BUILD_TYPE=Release -DMEXSCHUR_BUILD_BENCH=ON -DMEXSCHUR_BUILD_OCTAVE=OFF \
        -DMEXSCHUR_STAGE_DIR="$PWD/build/bench-build/dist/glnxa64" \
        -DMEXSCHUR_CROSS_TARGET_DIR="$PWD/build/bench-build/cross-target" >/dev/null &&
  cmake --build build/bench-build --target bench_mexschur -j "$jobs"; } || failed+=(bench-build)
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failures on ${failed[*]}" >&2
  exit 1
fi
