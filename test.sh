#!/usr/bin/env bash
# Builds and runs the whole test suite, installing what is missing first.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build test octave
cmake --preset glnxa64
cmake --build --preset glnxa64
ctest --preset glnxa64
