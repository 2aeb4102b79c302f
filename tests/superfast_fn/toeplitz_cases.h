// Symmetric positive definite Toeplitz test matrices by condition class, and
// dense references of every result the Toeplitz functions return.
#ifndef MEXSCHUR_TESTS_SUPERFAST_FN_TOEPLITZ_CASES_H
#define MEXSCHUR_TESTS_SUPERFAST_FN_TOEPLITZ_CASES_H

#include <Eigen/Dense>
#include <cmath>
#include <string>
#include <vector>

namespace toeplitz_cases {

// First columns of the three families.
inline std::vector<double> ar1(double phi, int m)
{
    std::vector<double> a(m);
    for (int k = 0; k < m; ++k) a[k] = std::pow(phi, k);
    return a;
}

inline std::vector<double> fgn(double H, int m)
{
    std::vector<double> a(m);
    auto p = [&](double k) { return std::pow(std::fabs(k), 2 * H); };
    for (int k = 0; k < m; ++k) a[k] = 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
    return a;
}

// exp(-(k/l)^2 / 2) with a nugget added to the diagonal.
inline std::vector<double> gaussian(double l, double nugget, int m)
{
    std::vector<double> a(m);
    for (int k = 0; k < m; ++k) a[k] = std::exp(-0.5 * (k / l) * (k / l));
    a[0] += nugget;
    return a;
}

inline Eigen::MatrixXd toeplitz(const std::vector<double> &c)
{
    const int m = static_cast<int>(c.size());
    Eigen::MatrixXd A(m, m);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) A(i, j) = c[std::abs(i - j)];
    return A;
}

// A deterministic vector with entries of both signs and no structure.
inline std::vector<double> test_vector(int m, double phase)
{
    std::vector<double> v(m);
    for (int i = 0; i < m; ++i) v[i] = std::sin(0.7 * i + phase) + 0.3 * std::cos(2.3 * i * i + phase);
    return v;
}

inline Eigen::VectorXd as_eigen(const std::vector<double> &v)
{
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Every result by dense Cholesky (Eigen LLT) in double.
struct Dense {
    double logdet, quad, trace, quad2, trace_b, score2;
    Eigen::VectorXd solve, b_solve;
};

inline Dense dense(const std::vector<double> &a, const std::vector<double> &v,
                   const std::vector<double> &b)
{
    const Eigen::MatrixXd A = toeplitz(a), B = toeplitz(b);
    const Eigen::LLT<Eigen::MatrixXd> llt(A);
    const Eigen::MatrixXd L = llt.matrixL();
    Dense d;
    d.logdet = 2 * L.diagonal().array().log().sum();
    const Eigen::VectorXd V = as_eigen(v);
    d.solve = llt.solve(V);
    d.quad = V.dot(d.solve);
    d.quad2 = d.solve.squaredNorm();
    const Eigen::MatrixXd Ainv = llt.solve(Eigen::MatrixXd::Identity(A.rows(), A.cols()));
    d.trace = Ainv.trace();
    d.trace_b = (Ainv * B).trace();
    d.b_solve = B * d.solve;
    d.score2 = d.solve.dot(d.b_solve);
    return d;
}

}  // namespace toeplitz_cases

#endif
