// Dense long-double references for the structured likelihoods: the matrices
// are built from the autocovariance, then factored by Eigen's LLT.
#ifndef MEXSCHUR_TESTS_STRUCTURED_DENSE_REFERENCE_H
#define MEXSCHUR_TESTS_STRUCTURED_DENSE_REFERENCE_H

#include <Eigen/Dense>
#include <cmath>
#include <vector>

namespace dense_reference {

using Matrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

inline Matrix toeplitz(const double *c, int n)
{
    Matrix T(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) T(i, j) = c[std::abs(i - j)];
    return T;
}

// The rows and columns idx of A.
inline Matrix sub(const Matrix &A, const std::vector<int> &r, const std::vector<int> &c)
{
    Matrix S(r.size(), c.size());
    for (size_t i = 0; i < r.size(); ++i)
        for (size_t j = 0; j < c.size(); ++j) S(i, j) = A(r[i], c[j]);
    return S;
}

// 2-norm condition number of a symmetric positive definite matrix.
inline double condition(const Matrix &A)
{
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(A.cast<double>());
    return static_cast<double>(es.eigenvalues().maxCoeff() / es.eigenvalues().minCoeff());
}

}  // namespace dense_reference

#endif
