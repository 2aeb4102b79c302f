// The Schur step formulas written out plainly, with standard containers and a
// fresh buffer per step, as the independent side of bit-for-bit checks of the
// modules. Sums are taken in the order the kernels promise; the update is
// written with f = 1/d as G + c*(g0*f), which equals G - c*(g0*e) for
// e = -1/d to the bit.
#ifndef MEXSCHUR_TESTS_MODULES_STEP_FORMULAS_H
#define MEXSCHUR_TESTS_MODULES_STEP_FORMULAS_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/hyper_rotate.h"

namespace step_formulas {

struct Limits {
    uint32_t steps;
    uint32_t zero_fill;    // rows r <= zero_fill are loaded
    uint32_t update_rows;  // source rows m >= update_rows become 0.0
    bool proper;           // rotate at the start of every step
};

// Runs the steps on X (N x n, column-major). For every step j, with R = N - j:
//   read(j, R, c, d)      sees the pivot column before its shift;
//   starts(j, R)          gives the block starts of the shift.
template <class Read, class Starts>
void run(const std::vector<double> &X, uint32_t N, uint32_t n, const Limits &limits, Read read,
         Starts starts)
{
    std::vector<double> G(X.size());
    for (uint32_t l = 0; l < n; ++l)
        for (uint32_t r = 0; r < N; ++r)
            G[r + l * N] = r <= limits.zero_fill ? X[r + l * N] : 0.0;

    const uint32_t h = n / 2;
    for (uint32_t j = 0; j < limits.steps; ++j) {
        const uint32_t R = N - j;
        if (limits.proper) core::hyper_rotate(n, R, G.data());

        std::vector<double> g0(n), c(R);
        for (uint32_t l = 0; l < n; ++l) g0[l] = G[l * R];
        for (uint32_t k = 0; k < R; ++k) {
            double sum = 0.0;
            for (uint32_t l = 0; l < n; ++l) {
                if (l < h) sum = sum + g0[l] * G[k + l * R];
                else sum = sum - g0[l] * G[k + l * R];
            }
            c[k] = sum;
        }
        const double d = c[0];
        read(j, R, c, d);

        const std::vector<uint32_t> B = starts(j, R);
        for (uint32_t k = R - 1; k >= 1; --k) {
            const bool start = std::find(B.begin(), B.end(), k) != B.end();
            c[k] = start ? -c[k] : c[k - 1] - c[k];
        }

        const double f = 1.0 / d;
        std::vector<double> next(static_cast<size_t>(R - 1) * n);
        for (uint32_t l = 0; l < n; ++l)
            for (uint32_t m = 1; m < R; ++m)
                next[(m - 1) + l * (R - 1)] =
                    m < limits.update_rows ? G[m + l * R] + c[m] * (g0[l] * f) : 0.0;
        G.swap(next);
    }
}

}  // namespace step_formulas

#endif
