// The factorization step of the Toeplitz functions, with its accuracy guard.
//
// For A = toeplitz(a) of order m it finds x = A^-1 e_0 and the pivots of
// A = L D L' (ln|det A| and the number of negative pivots), then plans the
// Gohberg-Semencul products (toeplitz_inverse.h) on x.
//   m <  toeplitz_superfast_from: Levinson-Durbin, O(m^2)            (path 2)
//   m >= toeplitz_superfast_from: the superfast engine, O(m log^2 m) (path 1)
// x is refined once by its own residual (kept when that lowers its error),
// unless the superfast x is already at the rounding of one product.
// The guard: the normwise backward error of x as the superfast factorization
// gave it, before the refinement, as the solution of A x = e_0, measured with
// one product by A. x comes out of the same reflection coefficients as the
// pivots, so this checks the pivots too: on random indefinite columns (a0 = 1,
// off-diagonal entries uniform, m = 1024 .. 4096) every factorization within
// toeplitz_eta_limit(L) had ln|det A| within 5 m eps relative of a long double
// Levinson-Durbin, while the refined x passed the limit with ln|det A| off by
// up to 4e-7 (one correction repairs x, not the pivots). When the check fails:
// up to toeplitz_fallback_upto the whole factorization is redone by
// Levinson-Durbin (path 2), above it the results are returned with path 3
// (error not bounded), for the caller to decide. On positive definite A of the
// tests' classes its eta stays below 4e-16 up to m = 1e5.
// eta_x in the record is that of x after the refinement, the column every
// later product is built on.
#ifndef MEXSCHUR_CORE_TOEPLITZ_PATH_H
#define MEXSCHUR_CORE_TOEPLITZ_PATH_H

#include <stdint.h>

#include "scratch.h"
#include "toeplitz_inverse.h"

namespace core {

enum ToeplitzPath { toeplitz_superfast = 1, toeplitz_levinson = 2, toeplitz_unverified = 3 };

// Orders from which the superfast engine is used (faster than Levinson-Durbin
// from m = 64 on: 0.003 against 0.004 ms there, 0.14 against 0.74 ms at
// 1000), and up to which its failures are redone by Levinson-Durbin (about
// 1 s on one core there).
constexpr uint32_t toeplitz_superfast_from = 64;
constexpr uint32_t toeplitz_fallback_upto = 40000;

struct ToeplitzFactor {
    double logdet;        // ln|det A|
    uint32_t neg_pivots;  // 0 exactly when A is positive definite (pivots nonzero)
    double eta_x;         // backward error of x = A^-1 e_0, after the guard
    int path;             // ToeplitzPath
};

// eta above which x is not accepted: 16 log2(L) eps, a few times the rounding
// of one FFT product of length L.
double toeplitz_eta_limit(uint32_t L);

// Factors A (m >= 1) into x (m doubles, the caller's), and plans t on a, x and
// b (b may be null). On failure nothing is held.
ScratchStatus toeplitz_prepare(const double *a, const double *b, uint32_t m, double *x,
                               ToeplitzInverse &t, ToeplitzFactor &f);

}  // namespace core

#endif
