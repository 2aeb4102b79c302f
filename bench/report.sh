#!/usr/bin/env bash
# The speed report in one command: builds the modules, their reference-engine
# twins and the benchmarks (build/bench), runs them (about fifteen minutes), and
# writes bench/results/speed.md (every table), speed_summary.md, speed.png and
# bench.json, then puts the summary and the plot into README.md between its
# speed markers.
#   bench/report.sh [benchmark options...]   e.g. --benchmark_filter=fastterms
#   BENCH_CPU=5 bench/report.sh              pinned to core 5
#   SCALE=0 bench/report.sh                  without the run to N = 10^6
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build test bench

build=build/bench
results=bench/results
# Debian's Python, which has python3-matplotlib (not one from a user's PATH).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMEXSCHUR_BUILD_BENCH=ON \
      -DMEXSCHUR_BUILD_OCTAVE=OFF -DMEXSCHUR_STAGE_DIR="$PWD/$build/dist/glnxa64" \
      -DMEXSCHUR_CROSS_TARGET_DIR="$PWD/$build/cross-target" >/dev/null
jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8  # a shared machine
cmake --build "$build" --target bench_mexschur -j "$jobs"

mkdir -p "$results"
model=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
family=$(lscpu | sed -n 's/^CPU family: *//p' | head -1)
modelno=$(lscpu | sed -n 's/^Model: *//p' | head -1)
cores=$(nproc)
caches=$(lscpu | sed -n 's/^L\([123][di]*\) cache: *\(.*\)/L\1 \2/p' | paste -sd ';' - | sed 's/;/, /g')
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "$model (family $family, model $modelno), $cores logical CPUs ($caches), $(uname -sr), load average $load at start" \
  >"$results/machine.txt"

# OpenBLAS on one thread (it reads this when it is loaded); pinned to the
# core BENCH_CPU when it is set (the machine may be shared).
pin=()
[ -z "${BENCH_CPU:-}" ] || pin=(taskset -c "$BENCH_CPU")
OPENBLAS_NUM_THREADS=1 "${pin[@]}" "$build/bench/bench_mexschur" --benchmark_filter='-^(scale|bandwidth)/' \
  --benchmark_out="$results/bench.json" --benchmark_out_format=json "$@"
# N up to 10^6 and the streaming bandwidth, once (a few minutes; SCALE=0 skips).
scale=()
if [ "${SCALE:-1}" != 0 ]; then
  OPENBLAS_NUM_THREADS=1 "${pin[@]}" "$build/bench/bench_mexschur" --benchmark_filter='^(scale|bandwidth)/' \
    --benchmark_out="$results/scale.json" --benchmark_out_format=json
  scale=("$results/scale.json")
fi
"$python" bench/report.py "$results/bench.json" "$results/machine.txt" "$results" "${scale[@]}"

# The README shows the report, with the plot's path from the top folder.
"$python" - "$results/speed_summary.md" README.md <<'EOF'
import sys
report, readme = sys.argv[1], sys.argv[2]
body = open(report).read().replace("](speed.png)", "](bench/results/speed.png)")
text = open(readme).read()
begin, end = "<!-- speed report: begin -->", "<!-- speed report: end -->"
block = f"{begin}\n{body}{end}"
if begin in text and end in text:
    text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
else:
    text = text.rstrip("\n") + "\n\n" + block + "\n"
open(readme, "w").write(text)
EOF
echo "Report: $results/speed.md, $results/speed.png (and in README.md)"
