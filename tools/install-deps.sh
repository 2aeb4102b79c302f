#!/usr/bin/env bash
# Installs the Debian packages a build or test run needs, only those missing.
# Usage: tools/install-deps.sh [group...]   groups: build test octave i386 win32 bench fuzz python
set -euo pipefail

# octave: with both BLAS that Octave (and numpy) may load: the reference one
# and OpenBLAS, which Octave recommends and which becomes the system's choice;
# the accuracy tests run once with each; gnuplot-nox draws ts_fit_plot's PNG.
# python: mpmath for the 60-digit reference scripts
# (tests/octave/likelihood_reference.py and the like); statsmodels, matplotlib
# and dask for the fits, figures and batch example.
declare -A PACKAGES=(
  [build]="cmake g++ make libfftw3-dev"
  [test]="libgtest-dev libgmock-dev googletest libeigen3-dev binutils"
  [octave]="octave liboctave-dev libblas3 liblapack3 libopenblas0-pthread gnuplot-nox"
  [i386]="gcc-multilib g++-multilib libfftw3-dev:i386 dpkg-dev"
  [win32]="g++-mingw-w64-i686 wine wine32:i386"
  [bench]="libbenchmark-dev libopenblas-dev python3-matplotlib libslicot-dev"
  [fuzz]="clang libclang-rt-14-dev valgrind"
  [python]="python3-dev python3-numpy python3-pybind11 python3-pytest python3-venv python3-setuptools python3-wheel python3-scipy python3-mpmath libfftw3-dev python3-statsmodels python3-matplotlib python3-dask python3-distributed"
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)

wanted=()
for g in "${groups[@]}"; do
  [ -n "${PACKAGES[$g]+x}" ] || { echo "install-deps: unknown group '$g'" >&2; exit 2; }
  for p in ${PACKAGES[$g]}; do wanted+=("$p"); done
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The i386 target links an FFTW built from source (tools/build-fftw-i386.sh).
fftw_i386() { if printf '%s\n' "${groups[@]}" | grep -qx i386; then "$(dirname "$0")/build-fftw-i386.sh"; fi; }
[ ${#missing[@]} -gt 0 ] || { fftw_i386; exit 0; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fftw_i386
