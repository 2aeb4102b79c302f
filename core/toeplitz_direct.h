// out = toeplitz(c) v term by term, O(m^2), for small orders: each entry is
// the sum over j = 0 .. m-1, in that order, of c[|i - j|] * v[j], rounded
// term by term (no FMA), so that it is exactly the plain double loop's.
// Rows are taken sixteen at a time, in SSE2 pairs: their sums are
// independent chains that the processor overlaps, where one row's sum waits
// on the latency of each addition.
#ifndef MEXSCHUR_CORE_TOEPLITZ_DIRECT_H
#define MEXSCHUR_CORE_TOEPLITZ_DIRECT_H

#include <stdint.h>

namespace core {

// Orders up to which toeplitz_times_direct may be called (its copy of c on
// the stack: 16 KiB).
constexpr uint32_t toeplitz_direct_max = 1024;

// m <= toeplitz_direct_max.
inline void toeplitz_times_direct(const double *c, uint32_t m, const double *v, double *out)
{
    if (m == 0) return;
    // e[m - 1 + k] = c[|k|], so that row i reads e[m - 1 + i - j] for every j:
    // eight rows side by side read eight consecutive entries.
    double e[2 * toeplitz_direct_max];
    for (uint32_t k = 0; k < m; ++k) e[m - 1 + k] = e[m - 1 - k] = c[k];
    typedef double pair __attribute__((vector_size(16)));
    constexpr uint32_t rows = 16, pairs = rows / 2;
    uint32_t i0 = 0;
    for (; i0 + rows <= m; i0 += rows) {
        pair s[pairs];
#pragma GCC unroll 8
        for (uint32_t k = 0; k < pairs; ++k) s[k] = pair{0.0, 0.0};
        const double *row = e + (m - 1 + i0);  // row[k - j] = c[|i0 + k - j|]
        for (uint32_t j = 0; j < m; ++j) {
            const pair vj = {v[j], v[j]};
            const double *cj = row - j;
#pragma GCC unroll 8
            for (uint32_t k = 0; k < pairs; ++k) {
                pair ck;
                __builtin_memcpy(&ck, cj + 2 * k, 16);
                s[k] = s[k] + ck * vj;
            }
        }
        __builtin_memcpy(out + i0, s, sizeof s);
    }
    for (uint32_t i = i0; i < m; ++i) {
        double s = 0.0;
        for (uint32_t j = 0; j < m; ++j) s = s + e[m - 1 + i - j] * v[j];
        out[i] = s;
    }
}

}  // namespace core

#endif
