// The one product under the blocked dense factorizations (dense_cholesky.h):
// C -= A B' on a block, by packed tiles and a register-blocked microkernel,
// compiled for SSE2 (dense_update_sse2.cpp) and AVX2 (dense_update_avx2.cpp).
//
// Every entry is computed the same way on both: for each chunk of
// dense_update_depth products in k order, acc = ((0 + a_0 b_0) + a_1 b_1) +
// ..., then c = c - acc; each product and sum rounded on its own (no FMA).
// The tile shapes differ between the instruction sets, the bits do not.
#ifndef MEXSCHUR_STATIONARY_DENSE_UPDATE_H
#define MEXSCHUR_STATIONARY_DENSE_UPDATE_H

#include <stdint.h>

namespace stationary {

// Element (i, k) of an operand at p[i * rs + k * cs].
struct DenseOperand {
    const double *p;
    uint64_t rs, cs;
};

// The block: C (m x n, column-major, leading dimension ldc) -= A B', A m x k,
// B n x k. With lower, only the entries i >= j of C are read or written.
struct DenseUpdate {
    double *C;
    uint64_t ldc;
    uint32_t m, n, k;
    DenseOperand A, B;
    bool lower;
};

// Products per chunk, and the columns and rows of C packed at a time.
constexpr uint32_t dense_update_depth = 256;
constexpr uint32_t dense_update_cols = 512;
constexpr uint32_t dense_update_rows = 128;
// Doubles of work an update takes (the packed operands).
constexpr uint64_t dense_update_work =
    static_cast<uint64_t>(dense_update_depth) * (dense_update_cols + dense_update_rows + 8);

void dense_update_sse2(const DenseUpdate &u, double *work);
void dense_update_avx2(const DenseUpdate &u, double *work);

}  // namespace stationary

#endif
