// Symmetric Toeplitz test matrices, given by their first column, and dense
// references for them.
//
// Families of covariances with known condition growth: AR(1) near the unit
// root, fractional Gaussian noise up to H = 0.99, a Gaussian kernel with a
// nugget (its condition set by the nugget), and random indefinite columns.
#ifndef MEXSCHUR_TESTS_SUPERFAST_TOEPLITZ_CASES_H
#define MEXSCHUR_TESTS_SUPERFAST_TOEPLITZ_CASES_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace superfast_test {

using Column = std::vector<double>;

// phi^k / (1 - phi^2): AR(1) autocovariance, condition ~ ((1+phi)/(1-phi))^2.
Column ar1(uint32_t m, double phi);
// 0.5 * (|k+1|^2H - 2|k|^2H + |k-1|^2H): fractional Gaussian noise.
Column fgn(uint32_t m, double H);
// exp(-(k/ell)^2 / 2) + nugget * [k == 0].
Column gaussian_kernel(uint32_t m, double ell, double nugget);
// Entries uniform in [-1, 1), a[0] = diag: indefinite unless diag dominates.
Column random_column(uint32_t m, double diag, std::mt19937_64 &rng);

Eigen::MatrixXd dense_toeplitz(const Column &a);

// Reference factors in long double: Levinson-Durbin (O(m^2)), pivots
// d_k = prediction error variances, ln|det A| = sum ln|d_k|, x = A^-1 e0.
struct Reference {
    long double logdet;
    uint32_t neg_pivots;
    std::vector<long double> x;
    std::vector<long double> pivots;
};
Reference levinson_reference(const Column &a);

// Dense Cholesky in double (Eigen LLT), for the error it makes itself.
struct DenseResult {
    double logdet;
    Eigen::VectorXd x;
};
DenseResult dense_cholesky(const Column &a);

// Relative errors: |a - b| / |b| and ||x - y||_2 / ||y||_2.
double relative_error(double value, long double reference);
double relative_error(const double *x, const std::vector<long double> &reference);
double relative_error(const Eigen::VectorXd &x, const std::vector<long double> &reference);

// 2-norm condition number of the dense matrix (symmetric eigenvalues).
double condition(const Column &a);

}  // namespace superfast_test

#endif
