// One module from N = 10^3 to 10^6 (growth, memory) and the machine's
// streaming bandwidth in the same run (the one-pass bound). The largest sizes
// take minutes: bench/report.sh runs these once, apart from the others.
#ifndef MEXSCHUR_BENCH_BENCH_SCALE_H
#define MEXSCHUR_BENCH_BENCH_SCALE_H

#include <benchmark/benchmark.h>

namespace bench {

// scale/gen_fastterms/N:<N>/n:2 (counters elements, elements_per_ns,
// peak_rss_mb: the call's peak resident memory above what the process held
// before it) and bandwidth/read_write/MB:<size> (bytes_per_second of a
// streaming read and write of that many megabytes: the generator's size at
// N = 10^6, n = 2, and a buffer beyond the last-level cache), and
// peak/avx2_multiply_add (flops_per_ns: the arithmetic peak of one core with
// AVX2 and without FMA).
void register_scale_benchmarks();

}  // namespace bench

#endif
