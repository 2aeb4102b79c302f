#!/usr/bin/env bash
# Builds every module for every target, stages them in dist/<arch>/ beside
# their host libraries, and runs the main job: every module called through
# our stand-in host on a built-in example, each result printed beside the
# dense value it stands for. Prints how long each part took.
set -euo pipefail
cd "$(dirname "$0")"

# timed <label> <command...>: runs the command and records its wall time.
parts=()
timed() {
  local label=$1 start end
  shift
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  parts+=("$(awk -v s="$start" -v e="$end" -v l="$label" 'BEGIN { printf "%8.1f s  %s", e - s, l }')")
  echo "build.sh: ${parts[-1]}"
}
build_target() { cmake --preset "$1" && cmake --build --preset "$1"; }

# Everything the builds and the main job use, first (Octave with OpenBLAS,
# as Octave recommends; Debian's Python for the package).
timed "installation (tools/install-deps.sh)" tools/install-deps.sh build test octave i386 win32 python
# Every target staged: dist/glnx86 (Linux i386) and dist/win32 (Windows x86),
# then dist/glnxa64 and dist/octave.
for target in glnx86 win32 glnxa64; do
  timed "build of $target" build_target "$target"
done
timed "main job: demo_modules" build/glnxa64/tests/demo/demo_modules
# The same modules in GNU Octave (staged in dist/octave by the build above):
# every one on an AR(2) covariance example, beside Octave's dense algebra.
timed "main job: demo_time_series (Octave)" \
  octave-cli -q -H --no-init-file --path dist/octave:octave --eval 'demo_time_series;'
# A maximum-likelihood fit of fractional Gaussian noise, N = 20000, by Fisher
# scoring on the likelihood layer; at N = 500 beside dense chol.
timed "main job: demo_fit_fgn (Octave)" \
  octave-cli -q -H --no-init-file --path dist/octave:octave --eval 'demo_fit_fgn;'
# The Python package (python/) installed into a virtual environment with
# Debian's Python, offline, and its example run.
timed "Python package build and install" tools/python-package.sh build/python-venv
timed "main job: python/example.py" build/python-venv/bin/python python/example.py

echo "build.sh: the parts' wall times"
printf '%s\n' "${parts[@]}" |
  awk '{ print } / main job: / { main += $1 } END { printf "%8.1f s  the main job in all\n", main }'
