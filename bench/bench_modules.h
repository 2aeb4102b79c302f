// The modules as the benchmarks call them: inputs, step counts, the element
// count of a call, and the check that the dense route computes what they do.
#ifndef MEXSCHUR_BENCH_BENCH_MODULES_H
#define MEXSCHUR_BENCH_BENCH_MODULES_H

#include <cstdint>
#include <string>
#include <vector>

#include "dense_algebra.h"
#include "host/mex_host.h"

namespace bench {

struct ModuleSpec {
    const char *name;
    dense::Family family;
    int inputs, results;
    int blocks;  // block count of N: 3, 4 or 2 (predict: K = floor(N/3))
    int phases;  // 2 for the quadratic- and cross-trace kernels (2*m0 steps)
};

const std::vector<ModuleSpec> &modules();
const ModuleSpec &module_named(const char *name);

// Schur steps of a call, and sum over them of R*n.
uint32_t steps(const ModuleSpec &m, uint32_t N);
double elements(const ModuleSpec &m, uint32_t N, uint32_t n);

// Block order of the dense route at N.
double dense_block(dense::Family f, int N);

// A generator N x n with a dominant first column (the pivots stay away from
// zero and the values finite), input 2 of N values (K = floor(N/3) rows for
// the prediction modules) and input 3 a scalar.
std::vector<mexhost::Matrix> module_inputs(const ModuleSpec &m, uint32_t N, uint32_t n,
                                           unsigned seed);

// For each family, a matrix of its block form, its generator, the plain module
// and the dense route on the same inputs; the largest relative difference per
// family ("terms 2e-15, ..."). Stops the program when one exceeds 1e-8.
std::string check_dense_against_modules();

bool cpu_has_avx2();

// The module file <dir>/<name><suffix>, loaded on first use and kept for the run.
const mexhost::Module &loaded_module(const char *dir, const char *name);

}  // namespace bench

#endif
