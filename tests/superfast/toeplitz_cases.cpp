/*
 * A matrix travels as its first column alone. levinson_reference recurses on that column in O(m)
 * memory, while dense_cholesky and condition expand it through dense_toeplitz first. Both solvers
 * yield the log determinant and the first column of the inverse, so relative_error can measure
 * double results against the long double ones.
 */
#include "toeplitz_cases.h"

#include <cmath>

namespace superfast_test {

Column ar1(uint32_t m, double phi)
{
    Column a(m);
    // Needs |phi| < 1: the divisor is zero at 1.
    const double scale = 1.0 / (1.0 - phi * phi);
    for (uint32_t k = 0; k < m; ++k) a[k] = std::pow(phi, k) * scale;
    return a;
}

Column fgn(uint32_t m, double H)
{
    Column a(m);
    auto p = [H](double k) { return std::pow(std::fabs(k), 2 * H); };
    // k - 1.0 is computed in double, so k = 0 gives -1 rather than unsigned wraparound, and a[0] =
    // 0.5 * (1 - 0 + 1) = 1.
    for (uint32_t k = 0; k < m; ++k) a[k] = 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
    return a;
}

Column gaussian_kernel(uint32_t m, double ell, double nugget)
{
    Column a(m);
    for (uint32_t k = 0; k < m; ++k) a[k] = std::exp(-0.5 * (k / ell) * (k / ell));
    if (m) a[0] += nugget;
    return a;
}

Column random_column(uint32_t m, double diag, std::mt19937_64 &rng)
{
    Column a(m);
    for (uint32_t k = 0; k < m; ++k) a[k] = 2.0 * (static_cast<double>(rng() >> 11) * 0x1.0p-53) - 1.0;
    // Overwrites a value already drawn, so rng advances m steps whatever diag is.
    if (m) a[0] = diag;
    return a;
}

Eigen::MatrixXd dense_toeplitz(const Column &a)
{
    const Eigen::Index m = static_cast<Eigen::Index>(a.size());
    Eigen::MatrixXd A(m, m);
    for (Eigen::Index i = 0; i < m; ++i)
        for (Eigen::Index j = 0; j < m; ++j) A(i, j) = a[static_cast<size_t>(i > j ? i - j : j - i)];
    return A;
}

Reference levinson_reference(const Column &a)
{
    const size_t m = a.size();
    Reference r{0.0L, 0, std::vector<long double>(m), std::vector<long double>(m)};
    if (m == 0) return r;
    std::vector<long double> f(m, 0.0L), g(m, 0.0L);
    f[0] = 1.0L;
    long double E = a[0];
    for (size_t k = 0;; ++k) {
        r.pivots[k] = E;
        r.logdet += std::log(std::fabs(E));
        if (E < 0) ++r.neg_pivots;
        // Leaves after the last pivot; a[k + 1] would be past the end.
        if (k + 1 == m) break;
        // Order k+1: f <- f + kappa * reversed f, kappa from the residual.
        long double acc = 0.0L;
        for (size_t j = 0; j <= k; ++j) acc += f[j] * static_cast<long double>(a[k + 1 - j]);
        const long double kappa = -acc / E;
        // Needs the second buffer because each step reads f from both ends; f[k + 1] is still zero
        // here. For a = (2, 1), kappa = -0.5, f = (1, -0.5) and E = 1.5.
        for (size_t j = 0; j <= k + 1; ++j) g[j] = f[j] + kappa * f[k + 1 - j];
        f.swap(g);
        E = E * (1.0L - kappa * kappa);
    }
    // A f = E e0 at full order, hence x = (2/3, -1/3) in that example.
    for (size_t j = 0; j < m; ++j) r.x[j] = f[j] / E;
    return r;
}

DenseResult dense_cholesky(const Column &a)
{
    const Eigen::MatrixXd A = dense_toeplitz(a);
    Eigen::LLT<Eigen::MatrixXd> llt(A);
    DenseResult r;
    // det A is the squared product of L's diagonal.
    r.logdet = 2.0 * llt.matrixL().toDenseMatrix().diagonal().array().log().sum();
    r.x = llt.solve(Eigen::VectorXd::Unit(A.rows(), 0));
    return r;
}

double relative_error(double value, long double reference)
{
    return static_cast<double>(std::fabs(value - reference) / std::fabs(reference));
}

double relative_error(const double *x, const std::vector<long double> &reference)
{
    long double num = 0.0L, den = 0.0L;
    // x must hold at least reference.size() elements.
    for (size_t j = 0; j < reference.size(); ++j) {
        const long double d = x[j] - reference[j];
        num += d * d;
        den += reference[j] * reference[j];
    }
    return static_cast<double>(std::sqrt(num / den));
}

double relative_error(const Eigen::VectorXd &x, const std::vector<long double> &reference)
{
    return relative_error(x.data(), reference);
}

double condition(const Column &a)
{
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(dense_toeplitz(a), Eigen::EigenvaluesOnly);
    // Absolute eigenvalues are the singular values of a symmetric matrix, so indefinite columns
    // work too.
    const Eigen::VectorXd ev = es.eigenvalues().cwiseAbs();
    return ev.maxCoeff() / ev.minCoeff();
}

}  // namespace superfast_test
