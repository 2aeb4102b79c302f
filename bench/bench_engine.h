// The step engines alone, on each kernel's plan (bench_engine.cpp).
#ifndef MEXSCHUR_BENCH_BENCH_ENGINE_H
#define MEXSCHUR_BENCH_BENCH_ENGINE_H

#include <benchmark/benchmark.h>

namespace bench {

// Registers engine/<kernel>/<variant>/<engine>/N:<N>/n:<n>; set_iterations
// chooses the calls per measurement from the expected seconds of one.
void register_engine_benchmarks(void (*set_iterations)(benchmark::internal::Benchmark *, double));

}  // namespace bench

#endif
