// Levinson-Durbin factorization of a symmetric Toeplitz matrix A = toeplitz(a)
// of order m, from its first column a (a[0] != 0 and every leading minor
// nonsingular; A need not be positive definite).
//
// Order k of the recursion gives the prediction-error variance p_k, the k-th
// pivot of A = L D L' (D = diag(p_0 .. p_{m-1})), and the predictor phi_k of
// order k. From them:
//   logdet     = sum_k ln|p_k|              = ln|det A|
//   neg_pivots = #{k : p_k < 0}             (0 exactly when A is positive definite)
//   x          = A^-1 e_0 = (1, -phi_{m-1,1}, ..., -phi_{m-1,m-1}) / p_{m-1}
// O(m^2) time (about 2 m^2 multiply-adds), no scratch: the predictor is
// updated in place in x. Weakly stable for positive definite A (residuals of
// the order of a Cholesky factorization's): the accurate path for small m and
// the fallback when the superfast path's error cannot be bounded.
// m = 0: logdet = 0, no pivot, x untouched.
#ifndef MEXSCHUR_CORE_LEVINSON_DURBIN_H
#define MEXSCHUR_CORE_LEVINSON_DURBIN_H

#include <stdint.h>

namespace core {

void levinson_durbin(const double *a, uint32_t m, double *logdet, uint32_t *neg_pivots,
                     double *x);

}  // namespace core

#endif
