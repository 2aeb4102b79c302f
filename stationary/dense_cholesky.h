// Dense Cholesky factorization and triangular solves for the dense parts of
// the gap and joint likelihoods (Sigma_oo of the dense route, Q_mm and R of
// the Schur route, the d x d innovation variances): column-major, no BLAS.
// Blocked and recursive, the O(n^3) work in the packed product of
// dense_update.h; small sizes and the leaves unblocked.
#ifndef MEXSCHUR_STATIONARY_DENSE_CHOLESKY_H
#define MEXSCHUR_STATIONARY_DENSE_CHOLESKY_H

#include <stdint.h>

namespace stationary {

// Which product kernel the blocked code uses: the best the processor has, or
// SSE2 (the same bits; for the tests).
enum class DenseIsa { best, sse2 };

// a (n x n, column-major, lower triangle read) := L with A = L L' (the upper
// triangle is left as it was). Returns n on success, else the index of the
// first pivot that is not positive (a is then partly overwritten).
uint32_t cholesky_lower(double *a, uint32_t n, DenseIsa isa = DenseIsa::best);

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

// X := L^-1 X for X (n x nrhs, column-major, leading dimension ldx) and L
// (n x n, leading dimension n). For a row-major nrhs x n array (rows of n
// values) the same call gives B := B L'^-1.
void solve_lower_many(const double *l, uint32_t n, double *x, uint64_t ldx, uint32_t nrhs,
                      DenseIsa isa = DenseIsa::best);

// W (n x n, both triangles) := A^-1 = L'^-1 L^-1. False when its work
// (n^2 doubles) cannot be had.
bool cholesky_inverse(const double *l, uint32_t n, double *W, DenseIsa isa = DenseIsa::best);

// diag(A^-1)_i = || L^-1 e_i ||^2, into out (n); work: n doubles.
void cholesky_inverse_diagonal(const double *l, uint32_t n, double *work, double *out);

// C (m x n, column-major, ldc) -= A B' with A (m x k, lda) and B (n x k,
// ldb) column-major: the blocked product for the callers' own dense steps.
void dense_multiply_subtract(double *C, uint64_t ldc, uint32_t m, uint32_t n, uint32_t k, const double *A,
                             uint64_t lda, const double *B, uint64_t ldb, DenseIsa isa = DenseIsa::best);

}  // namespace stationary

#endif
