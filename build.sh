#!/usr/bin/env bash
# Builds every module for every target, stages them in dist/<arch>/ beside
# their host libraries, and runs the main job: every module called through
# our stand-in host on a built-in example, each result printed beside the
# dense value it stands for.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build test octave i386 win32
# Every target staged: dist/glnx86 (Linux i386) and dist/win32 (Windows x86),
# then dist/glnxa64 and dist/octave.
for target in glnx86 win32 glnxa64; do
  cmake --preset "$target"
  cmake --build --preset "$target"
done
build/glnxa64/tests/demo/demo_modules
# The same modules in GNU Octave (staged in dist/octave by the build above):
# every one on an AR(2) covariance example, beside Octave's dense algebra.
octave-cli -q -H --no-init-file --path dist/octave:octave --eval 'demo_time_series;'
# A maximum-likelihood fit of fractional Gaussian noise, N = 20000, by Fisher
# scoring on the likelihood layer; at N = 2000 beside dense chol.
octave-cli -q -H --no-init-file --path dist/octave:octave --eval 'demo_fit_fgn;'
# The Python package (python/) installed into a virtual environment with
# Debian's Python, offline, and its example run.
tools/install-deps.sh python
tools/python-package.sh build/python-venv
build/python-venv/bin/python python/example.py
