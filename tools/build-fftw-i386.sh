#!/usr/bin/env bash
# Builds the FFTW that the Linux i386 target (glnx86) links: Debian's FFTW
# 3.3.10 source with Debian's own configuration for double precision
# (--enable-sse2 --enable-avx), compiled with SSE2 scalar arithmetic. Debian's
# libfftw3.a:i386 computes its scalar codelets with the x87 unit (extended
# intermediates), so its transforms round differently from the x86-64 build;
# this one gives the x86-64 bits (the transforms of tests/cross_target agree
# to the bit). Static and position independent, as a module links it.
# Usage: tools/build-fftw-i386.sh [prefix]   (default /opt/mexschur/fftw3-i386-sse2)
set -euo pipefail

prefix="${1:-/opt/mexschur/fftw3-i386-sse2}"
[ -f "$prefix/lib/libfftw3.a" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
# apt-get source needs a deb-src entry for bookworm main.
if ! grep -rqs "^Types: deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm" \
    "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    $SUDO tee /etc/apt/sources.list.d/deb-src-bookworm.sources >/dev/null
  $SUDO apt-get update -q
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source --download-only fftw3=3.3.10-1 >/dev/null
dpkg-source -x fftw3_3.3.10-1.dsc src >/dev/null
cd src
./configure --host=i686-linux-gnu --build=x86_64-linux-gnu CC="gcc -m32" \
  CFLAGS="-O2 -msse2 -mfpmath=sse -fPIC" --enable-sse2 --enable-avx \
  --disable-shared --enable-static --disable-fortran --disable-doc --prefix="$prefix" >/dev/null
make -j4 >/dev/null
$SUDO make install >/dev/null
echo "FFTW for glnx86 installed in $prefix"
