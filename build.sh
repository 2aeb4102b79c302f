#!/usr/bin/env bash
# Builds every module, stages them in dist/, and runs the main job: every
# module called through our stand-in host on a built-in example, each result
# printed beside the dense value it stands for.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build test octave
cmake --preset glnxa64
cmake --build --preset glnxa64
build/glnxa64/tests/demo/demo_modules
# The same modules in GNU Octave (staged in dist/octave by the build above):
# every one on an AR(2) covariance example, beside Octave's dense algebra.
octave-cli -q -H --no-init-file --path dist/octave:octave --eval 'demo_time_series;'
