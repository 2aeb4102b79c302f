#!/usr/bin/env bash
# Builds the FFTW that the Linux i386 target (glnx86) links: Debian's FFTW
# 3.3.10 source with Debian's own configuration for double precision
# (--enable-sse2 --enable-avx), compiled with SSE2 scalar arithmetic. Debian's
# libfftw3.a:i386 computes its scalar codelets with the x87 unit (extended
# intermediates), so its transforms round differently from the x86-64 build;
# this one gives the x86-64 bits (the transforms of tests/cross_target agree
# to the bit). Its problems' hashes take the integers as 64 bits, as x86-64's
# do, so that the wisdom shipped in core/fft_wisdom.inc (made on x86-64)
# gives it the same plans, hence the same bits, at the long lengths. Static
# and position independent, as a module links it.
# Usage: tools/build-fftw-i386.sh [prefix]   (default /opt/mexschur/fftw3-i386-sse2-h64)
set -euo pipefail

prefix="${1:-/opt/mexschur/fftw3-i386-sse2-h64}"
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
# FFTW hashes an INT (ptrdiff_t, 4 bytes here) by its bytes: hash it as the
# 8 bytes of x86-64.
sed -i 's/^void X(md5INT)(md5 \*p, INT i)$/void X(md5INT)(md5 *p, INT i_)/; /X(md5INT)(md5 \*p, INT i_)/,/^}/ s/X(md5putb)(p, &i, sizeof(i));/long long i = i_; X(md5putb)(p, \&i, sizeof(i));/' kernel/md5-1.c
grep -q 'long long i = i_;' kernel/md5-1.c
./configure --host=i686-linux-gnu --build=x86_64-linux-gnu CC="gcc -m32" \
  CFLAGS="-O2 -msse2 -mfpmath=sse -fPIC" --enable-sse2 --enable-avx \
  --disable-shared --enable-static --disable-fortran --disable-doc --prefix="$prefix" >/dev/null
make -j4 >/dev/null
$SUDO make install >/dev/null
echo "FFTW for glnx86 installed in $prefix"
