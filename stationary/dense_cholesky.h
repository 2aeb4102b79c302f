// A plain Cholesky factorization for the small dense parts of the gap and
// joint likelihoods (the M x M block of the inverse on the missing
// positions, the d x d innovation variances): unblocked, column-major,
// no BLAS, O(n^3 / 3).
#ifndef MEXSCHUR_STATIONARY_DENSE_CHOLESKY_H
#define MEXSCHUR_STATIONARY_DENSE_CHOLESKY_H

#include <stdint.h>

namespace stationary {

// a (n x n, column-major, lower triangle read) := L with A = L L' (the upper
// triangle is left as it was). Returns n on success, else the index of the
// first pivot that is not positive (a is then partly overwritten).
uint32_t cholesky_lower(double *a, uint32_t n);

// ln det A = 2 sum ln L_ii.
double cholesky_logdet(const double *l, uint32_t n);

// v := L^-1 v (forward substitution) and v := L'^-1 v (back substitution);
// the entries of v are `stride` apart.
void forward_substitute(const double *l, uint32_t n, double *v, uint32_t stride);
void back_substitute(const double *l, uint32_t n, double *v, uint32_t stride);

// v := A^-1 v = L'^-1 L^-1 v.
inline void cholesky_solve(const double *l, uint32_t n, double *v)
{
    forward_substitute(l, n, v, 1);
    back_substitute(l, n, v, 1);
}

// diag(A^-1)_i = || L^-1 e_i ||^2, into out (n); work: n doubles.
void cholesky_inverse_diagonal(const double *l, uint32_t n, double *work, double *out);

}  // namespace stationary

#endif
