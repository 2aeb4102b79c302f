#!/usr/bin/env bash
# Makes core/fft_wisdom.inc: FFTW_MEASURE plans of the long real transforms
# shipped as wisdom (tools/fft-wisdom/make_wisdom.cpp), with the lengths whose
# plans from it beat FFTW_ESTIMATE's. A developer tool, not part of the build:
# it measures, so give it idle cores; planning takes about 50 us a point (an
# hour on two cores for the default lengths).
# Lengths: fft_size's from 2^17 to $DENSE_TO, and those of $LONG (the shipped
# file has them: the longest the engine and the products of orders 10^6 and
# 10^7 ask for, and a few between).
# Usage: tools/fft-wisdom.sh [cores = "1 2"] [work dir = build/fft-wisdom]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores=(${1:-1 2})
work="${2:-$root/build/fft-wisdom}"
DENSE_TO="${DENSE_TO:-4194304}"
LONG="${LONG:-4718592 5242880 6291456 7077888 7864320 8388608 9437184 10485760 20971520}"
mkdir -p "$work"
# Built against a placeholder: core/fft_fftw.cpp (linked for fft.cpp's
# convolutions) includes the file this makes.
mkdir -p "$work/stub/core"
printf 'static const uint32_t fft_wisdom_lengths[] = {0};\nstatic const char fft_wisdom[] = "";\n' \
  >"$work/stub/core/fft_wisdom.inc"
cp "$root/core/fft_fftw.cpp" "$work/stub/core/"
g++ -O2 -std=c++17 -I"$root" -I"$root/core" "$root/tools/fft-wisdom/make_wisdom.cpp" "$root/core/fft.cpp" \
  "$work/stub/core/fft_fftw.cpp" /usr/lib/x86_64-linux-gnu/libfftw3.a -lm -pthread -o "$work/make_wisdom"
mapfile -t lengths < <("$work/make_wisdom" list $((1 << 17)) "$DENSE_TO"; printf '%s\n' $LONG)
# Longest first to the core with the fewest points so far; each core's lengths
# then in ascending order (the shorter ones' sub-problems are reused).
declare -a load part
for i in "${!cores[@]}"; do load[$i]=0; part[$i]=""; done
for L in $(printf '%s\n' "${lengths[@]}" | sort -rn); do
  best=0
  for i in "${!cores[@]}"; do [ "${load[$i]}" -lt "${load[$best]}" ] && best=$i; done
  load[$best]=$((load[best] + L))
  part[$best]="$L ${part[$best]}"
done
pids=()
for i in "${!cores[@]}"; do
  taskset -c "${cores[$i]}" "$work/make_wisdom" plan "$work/part$i.wis" ${part[$i]} >"$work/part$i.log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
cat "$work"/part*.log
taskset -c "${cores[0]}" "$work/make_wisdom" source "$root/core/fft_wisdom.inc" "$work"/part*.wis -- "${lengths[@]}"
