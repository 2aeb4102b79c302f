#!/bin/sh
# Runs SuperGauss (R) on the fGn benchmark problem, one process per N, pinned
# to one core, and writes a tab-separated table (stdout, and the file given as
# $1 if any):
#   N  logdens_ms  grad_ms  fisher_ms  logdens_value  peak_rss_kib
# peak_rss_kib is /usr/bin/time -v's maximum resident set of the whole R
# process (R itself and the package take about the first line's at N = 1000).
# Environment: SUPERGAUSS_LIB (the library SuperGauss is installed in; default
# /work/wt/supergauss-lib), CORE (default 3), SIZES, CALLS (default 5).
# Skips with a message, exit 0, when R or the package is missing: nothing in
# the build or the tests needs it.
here=$(cd "$(dirname "$0")" && pwd)
lib=${SUPERGAUSS_LIB:-/work/wt/supergauss-lib}
core=${CORE:-3}
sizes=${SIZES:-"1000 4000 16000 64000 256000 1000000"}
calls=${CALLS:-5}
out=${1:-/dev/null}

if ! command -v Rscript >/dev/null 2>&1; then
  echo "supergauss: Rscript not found; skipped"; exit 0
fi
if ! R_LIBS="$lib" Rscript -e 'quit(status = !requireNamespace("SuperGauss", quietly = TRUE))' >/dev/null 2>&1; then
  echo "supergauss: package SuperGauss not found in $lib; skipped"; exit 0
fi
if [ ! -x /usr/bin/time ]; then
  echo "supergauss: /usr/bin/time not found; skipped"; exit 0
fi

export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 R_LIBS="$lib"
log=$(mktemp)
printf 'N\tlogdens_ms\tgrad_ms\tfisher_ms\tlogdens_value\tpeak_rss_kib\n' | tee "$out"
for n in $sizes; do
  line=$(/usr/bin/time -v -o "$log" taskset -c "$core" Rscript "$here/supergauss_fgn.R" "$n" "$calls")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  printf '%s\t%s\n' "$line" "$rss" | tee -a "$out"
done
rm -f "$log"
