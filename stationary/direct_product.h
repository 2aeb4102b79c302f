// out = (b + b_low) - toeplitz(c) v term by term (m <= core::direct_product_upto):
// every product exact (Dekker's two-product), the sum compensated, the terms
// of each row in the order j = 0 .. m-1; b null: out = toeplitz(c) v.
// O(m^2). Rows are taken in blocks of lanes (SSE2, or AVX2 where the CPU has
// it), each lane one row with the same operations in the same order as the
// scalar step: the bits do not depend on the instruction set.
#ifndef MEXSCHUR_STATIONARY_DIRECT_PRODUCT_H
#define MEXSCHUR_STATIONARY_DIRECT_PRODUCT_H

#include <stdint.h>

namespace stationary {

// The operands split once: ext[k] = c[|k - (m - 1)|], k = 0 .. 2m - 2, so
// that row i's coefficient of v_j is ext[i - j + m - 1] (consecutive rows:
// consecutive entries), with its Dekker halves; v with its halves.
struct DirectProduct {
    uint32_t m;
    const double *ext, *ext_h, *ext_l;
    const double *v, *v_h, *v_l;
    const double *b, *b_low;  // or null
    double *out;
};

// Rows [first, last) by lanes of V; returns the first row not done (a
// partial block is left to the caller).
uint32_t direct_rows_sse2(const DirectProduct &d, uint32_t first, uint32_t last);
uint32_t direct_rows_avx2(const DirectProduct &d, uint32_t first, uint32_t last);

// The whole product: the splits, the blocks, the rows left over one by one.
void direct_toeplitz_product(const double *c, uint32_t m, const double *v, const double *b,
                             const double *b_low, double *out);

}  // namespace stationary

#endif
