// The factorization step of the Toeplitz functions, with its accuracy guard.
//
// For A = toeplitz(a) of order m it finds x = A^-1 e_0 and the pivots of
// A = L D L' (ln|det A| and the number of negative pivots), then plans the
// Gohberg-Semencul products (toeplitz_inverse.h) on x.
//   m <  toeplitz_superfast_from: Levinson-Durbin, O(m^2)            (path 2)
//   m >= toeplitz_superfast_from: the superfast engine, O(m log^2 m) (path 1)
// x is refined once by its own residual (kept when that lowers its error).
// The guard: the normwise backward error eta_x of x as the solution of
// A x = e_0, measured with one product by A. When the superfast x still
// exceeds toeplitz_eta_limit(L), the pivots cannot be trusted either: up to toeplitz_fallback_upto
// the whole factorization is redone by Levinson-Durbin (path 2), above it the
// results are returned with path 3 (error not bounded), for the caller to
// decide. The check bounds the backward error of x (hence of the solves,
// traces and score terms built on it); ln|det A| comes from the same pivots
// and fails with them, but its own error is not measured.
#ifndef MEXSCHUR_CORE_TOEPLITZ_PATH_H
#define MEXSCHUR_CORE_TOEPLITZ_PATH_H

#include <stdint.h>

#include "scratch.h"
#include "toeplitz_inverse.h"

namespace core {

enum ToeplitzPath { toeplitz_superfast = 1, toeplitz_levinson = 2, toeplitz_unverified = 3 };

// Orders from which the superfast engine is used, and up to which its
// failures are redone by Levinson-Durbin (about 1 s on one core there).
constexpr uint32_t toeplitz_superfast_from = 1024;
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
