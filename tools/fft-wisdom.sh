#!/usr/bin/env bash
# Makes core/fft_wisdom.inc: FFTW_MEASURE plans of the long real
# transforms (fft_size's lengths from 2^17 to 2^24 * 5/4), shipped as wisdom
# (tools/fft-wisdom/make_wisdom.cpp). A developer tool, not part of the build:
# it measures, so run it on idle cores; it takes about an hour.
# Usage: tools/fft-wisdom.sh [cores = "1 2"] [work dir = build/fft-wisdom]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores=(${1:-1 2})
work="${2:-$root/build/fft-wisdom}"
mkdir -p "$work"
g++ -O2 -std=c++17 -I"$root" "$root/tools/fft-wisdom/make_wisdom.cpp" "$root/core/fft.cpp" "$root/core/fft_fftw.cpp" \
  /usr/lib/x86_64-linux-gnu/libfftw3.a -lm -pthread -o "$work/make_wisdom"
# Lengths of one multiple of a power of two go in ascending order to one
# process (their sub-problems are shared); the multiples go to two groups of
# about equal work.
mapfile -t lengths < <("$work/make_wisdom" list $((1 << 17)) $((5 << 22)))
pids=()
for i in "${!cores[@]}"; do
  part=()
  for L in "${lengths[@]}"; do
    m=$L
    while [ $((m % 2)) -eq 0 ]; do m=$((m / 2)); done
    case $m in 1|5|27) j=0 ;; *) j=1 ;; esac
    [ $((j % ${#cores[@]})) -eq "$i" ] && part+=("$L")
  done
  taskset -c "${cores[$i]}" "$work/make_wisdom" plan "$work/part$i.wis" "${part[@]}" \
    >"$work/part$i.log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
cat "$work"/part*.log
"$work/make_wisdom" source "$root/core/fft_wisdom.inc" fft_wisdom "$work"/part*.wis
