// What a user would run instead of gen_fastterms and gen_terms when A is a
// symmetric positive definite Toeplitz matrix (first column a, order m): the
// Levinson-Durbin recursion, SLICOT's MB02CD + MB02ED (generalized Schur on the
// Toeplitz generator), and the generators that hand the same problems to the
// modules. The dense route is dense_algebra.h's.
//
// Both recursions give x = A^-1 e1, and from it the Gohberg-Semencul formula
//   A^-1 = (L(x) L(x)' - L(u) L(u)') / x0,  u = (0, x[m-1], ..., x[1]),
// with L(z) the lower triangular Toeplitz matrix of first column z, gives
//   trace(A^-1)   = sum_k (m - 2k) x_k^2 / x0                       O(m)
//   trace(A^-1 B) = sum_{s,t} (m - max(s,t)) b_|s-t| (x_s x_t - u_s u_t) / x0
// for B symmetric Toeplitz (first column b)                           O(m^2).
#ifndef MEXSCHUR_BENCH_TOEPLITZ_PEERS_H
#define MEXSCHUR_BENCH_TOEPLITZ_PEERS_H

#include <vector>

namespace toeplitz {

// Autocovariance of fractional Gaussian noise with Hurst index H at lags
// 0 .. m-1: (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2.
std::vector<double> fgn_autocovariance(int m, double H);

// The five results of gen_fastterms for A = toeplitz(a), with the modules'
// signs: ln det A, -v'A^-1 v, -trace(A^-1), v'A^-2 v, -A^-1 v.
struct FastTerms {
    double log_det, quad, trace, quad2;
    std::vector<double> w;
};

// gen_terms' three results for A = toeplitz(a), B = toeplitz(bcol) and the
// vector b: ln det A, -trace(A^-1 B), b'A^-1 B A^-1 b.
struct Terms {
    double log_det, trace, quad;
};

FastTerms levinson_fastterms(const std::vector<double> &a, const std::vector<double> &v);
FastTerms slicot_fastterms(const std::vector<double> &a, const std::vector<double> &v);
Terms levinson_terms(const std::vector<double> &a, const std::vector<double> &bcol,
                     const std::vector<double> &b);
Terms slicot_terms(const std::vector<double> &a, const std::vector<double> &bcol,
                   const std::vector<double> &b);

// Generators of the modules' block matrices (column-major, N x n), built
// from the Toeplitz columns directly (a[0] > 0):
//   gen_fastterms: T = [A, I; I, 0], N = 2m, n = 2;
//   gen_terms:     T = [A, B, I; B, 0, 0; I, 0, 0], N = 3m, n = 4.
std::vector<double> fastterms_generator(const std::vector<double> &a);
std::vector<double> terms_generator(const std::vector<double> &a, const std::vector<double> &bcol);

// The dense matrix toeplitz(a), m x m column-major (for the dense route).
std::vector<double> dense_toeplitz(const std::vector<double> &a);

}  // namespace toeplitz

#endif
