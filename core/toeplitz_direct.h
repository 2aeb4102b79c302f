// out = toeplitz(c) v term by term, O(m^2), for small orders: each entry is
// the sum over j = 0 .. m-1, in that order, of c[|i - j|] * v[j], rounded
// term by term (no FMA), so that it is exactly the plain double loop's.
// Rows are taken eight at a time, in SSE2 pairs: their eight sums are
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
    uint32_t i0 = 0;
    for (; i0 + 8 <= m; i0 += 8) {
        pair s0 = {0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
        const double *row = e + (m - 1 + i0);  // row[k - j] = c[|i0 + k - j|]
        for (uint32_t j = 0; j < m; ++j) {
            const pair vj = {v[j], v[j]};
            const double *cj = row - j;
            pair c0, c1, c2, c3;
            __builtin_memcpy(&c0, cj, 16);
            __builtin_memcpy(&c1, cj + 2, 16);
            __builtin_memcpy(&c2, cj + 4, 16);
            __builtin_memcpy(&c3, cj + 6, 16);
            s0 = s0 + c0 * vj;
            s1 = s1 + c1 * vj;
            s2 = s2 + c2 * vj;
            s3 = s3 + c3 * vj;
        }
        __builtin_memcpy(out + i0, &s0, 16);
        __builtin_memcpy(out + i0 + 2, &s1, 16);
        __builtin_memcpy(out + i0 + 4, &s2, 16);
        __builtin_memcpy(out + i0 + 6, &s3, 16);
    }
    for (uint32_t i = i0; i < m; ++i) {
        double s = 0.0;
        for (uint32_t j = 0; j < m; ++j) s = s + e[m - 1 + i - j] * v[j];
        out[i] = s;
    }
}

}  // namespace core

#endif
