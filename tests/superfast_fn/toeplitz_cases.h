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

namespace toeplitz_cases {

// References in long double (64-bit significands, 2^11 times finer than
// double) by Levinson-Durbin and the Gohberg-Semencul form applied term by
// term, O(m^2): every result of the Toeplitz functions with a relative error
// near kappa * 5e-20, far below double Cholesky's at the orders where a
// 60-digit reference is out of reach.
struct LongDouble {
    long double logdet, quad, trace, quad2, trace_b, score2;
    std::vector<long double> solve, b_solve;
};

inline LongDouble long_double_reference(const std::vector<double> &a,
                                        const std::vector<double> &v,
                                        const std::vector<double> &b)
{
    using LD = long double;
    const int m = static_cast<int>(a.size());
    std::vector<LD> phi(m, 0), x(m);
    LD p = a[0], logdet = std::log(std::fabs(p));
    for (int k = 1; k < m; ++k) {
        LD num = a[k];
        for (int j = 1; j < k; ++j) num -= phi[j] * a[k - j];
        const LD r = num / p;
        std::vector<LD> next(phi);
        for (int j = 1; j < k; ++j) next[j] = phi[j] - r * phi[k - j];
        next[k] = r;
        phi.swap(next);
        p *= (1 - r) * (1 + r);
        logdet += std::log(std::fabs(p));
    }
    x[0] = 1 / p;
    for (int j = 1; j < m; ++j) x[j] = -phi[j] / p;
    // A^-1 = (L(x) L(x)' - L(y) L(y)') / x0, y = (0, x_{m-1}, .., x_1).
    const auto y_of = [&](int i) -> LD { return i == 0 ? 0 : x[m - i]; };
    const auto apply = [&](const std::vector<LD> &w) {
        std::vector<LD> u1(m, 0), u2(m, 0), out(m, 0);
        for (int i = 0; i < m; ++i)
            for (int j = i; j < m; ++j) {
                u1[i] += x[j - i] * w[j];
                u2[i] += y_of(j - i) * w[j];
            }
        for (int i = 0; i < m; ++i)
            for (int j = 0; j <= i; ++j) out[i] += x[i - j] * u1[j] - y_of(i - j) * u2[j];
        for (LD &o : out) o /= x[0];
        return out;
    };
    LongDouble r;
    r.logdet = logdet;
    std::vector<LD> V(v.begin(), v.end());
    r.solve = apply(V);
    r.quad = r.quad2 = 0;
    for (int i = 0; i < m; ++i) {
        r.quad += V[i] * r.solve[i];
        r.quad2 += r.solve[i] * r.solve[i];
    }
    r.b_solve.assign(m, 0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) r.b_solve[i] += b[std::abs(i - j)] * r.solve[j];
    r.score2 = 0;
    for (int i = 0; i < m; ++i) r.score2 += r.solve[i] * r.b_solve[i];
    // Diagonal sums d_k of A^-1, then trace(A^-1) = d_0, trace(A^-1 B).
    r.trace = r.trace_b = 0;
    for (int k = 0; k < m; ++k) {
        LD d = 0;
        for (int q = 0; q + k < m; ++q) d += (m - q - k) * (x[q] * x[q + k] - y_of(q) * y_of(q + k));
        d /= x[0];
        if (k == 0) r.trace = d;
        r.trace_b += (k == 0 ? 1 : 2) * b[k] * d;
    }
    return r;
}

}  // namespace toeplitz_cases
