// gen_fastterms and gen_terms against what a user would run instead on the
// same Toeplitz problem (fGn, H = 0.8): Levinson-Durbin, SLICOT MB02CD +
// MB02ED, dense LAPACK (toeplitz_peers.h, dense_algebra.h), in one run.
#ifndef MEXSCHUR_BENCH_BENCH_PEERS_H
#define MEXSCHUR_BENCH_BENCH_PEERS_H

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

// Registers peers/<family>/<route>/m:<m>, family fastterms or terms, route
// module, levinson, slicot or dense.
void register_peer_benchmarks(void (*set_iterations)(benchmark::internal::Benchmark *, double));

// Every route against every other on the benchmark problem at m = 1000: the
// largest relative difference per family ("fastterms 3e-13, terms 2e-12").
// Stops the program when one exceeds peer_tolerance.
std::string check_peers();

// Relative agreement the routes must reach: fGn with H = 0.8 at m = 1000 has
// cond(A) about 1e3, so m*eps*cond is about 2e-10.
constexpr double peer_tolerance = 1e-9;

}  // namespace bench

#endif
