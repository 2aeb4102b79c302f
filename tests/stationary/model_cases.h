// Covariance families with their first and second derivatives in theta,
// and the dense references (Eigen) the model is held to.
#ifndef MEXSCHUR_TESTS_STATIONARY_MODEL_CASES_H
#define MEXSCHUR_TESTS_STATIONARY_MODEL_CASES_H

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace model_cases {

// acf (N), dacf (N x p), d2acf (N x p x p), column-major.
struct Covariance {
    std::string name;
    uint32_t N = 0, p = 0;
    std::vector<double> acf, dacf, d2acf;
    double decay = 0;  // the exp family's a (its acf continues past lag N - 1)
};

// exp family: acf_k = s exp(-a k) (AR(1) with phi = e^-a), theta = (a, s).
inline Covariance exponential(uint32_t N, double a, double s, uint32_t p = 2)
{
    Covariance c{"exp(a=" + std::to_string(a) + ")", N, p, {}, {}, {}, a};
    c.acf.resize(N);
    c.dacf.resize(static_cast<size_t>(N) * p);
    c.d2acf.assign(static_cast<size_t>(N) * p * p, 0.0);
    for (uint32_t k = 0; k < N; ++k) {
        const double e = std::exp(-a * k), kk = k;
        c.acf[k] = s * e;
        const double d[2] = {-kk * s * e, e};
        const double d2[2][2] = {{kk * kk * s * e, -kk * e}, {-kk * e, 0.0}};
        for (uint32_t i = 0; i < p; ++i) {
            c.dacf[k + N * i] = d[i];
            for (uint32_t j = 0; j < p; ++j) c.d2acf[k + N * (i + p * j)] = d2[i][j];
        }
    }
    return c;
}

// AR(1) in phi with unit innovation variance: acf_k = phi^k / (1 - phi^2), p = 1.
inline Covariance ar1(uint32_t N, double phi)
{
    Covariance c{"AR(1) phi=" + std::to_string(phi), N, 1, {}, {}, {}};
    c.acf.resize(N);
    c.dacf.resize(N);
    const double g = 1.0 - phi * phi;
    for (uint32_t k = 0; k < N; ++k) {
        const double pk = std::pow(phi, k), pk1 = k ? std::pow(phi, k - 1) : 0.0;
        c.acf[k] = pk / g;
        c.dacf[k] = k * pk1 / g + 2 * phi * pk / (g * g);
    }
    return c;
}

// fGn with theta = (H, sigma^2): acf_k = s (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2.
inline Covariance fgn(uint32_t N, double H, double s = 1.0)
{
    Covariance c{"fGn H=" + std::to_string(H), N, 2, {}, {}, {}};
    c.acf.resize(N);
    c.dacf.resize(2 * static_cast<size_t>(N));
    auto pw = [&](double k, int m) {
        k = std::fabs(k);
        if (k == 0) return 0.0;
        return std::pow(k, 2 * H) * std::pow(2 * std::log(k), m);
    };
    for (uint32_t k = 0; k < N; ++k) {
        const double kk = k;
        const double g0 = (pw(kk + 1, 0) - 2 * pw(kk, 0) + pw(kk - 1, 0)) / 2;
        const double g1 = (pw(kk + 1, 1) - 2 * pw(kk, 1) + pw(kk - 1, 1)) / 2;
        c.acf[k] = s * g0;
        c.dacf[k] = s * g1;
        c.dacf[k + N] = g0;
    }
    return c;
}

// Gaussian kernel exp(-(k/l)^2/2) plus a nugget, theta = (l, s): s exp(..) + nugget at lag 0.
inline Covariance gaussian(uint32_t N, double l, double nugget, double s = 1.0)
{
    Covariance c{"Gauss l=" + std::to_string(l) + " nugget=" + std::to_string(nugget), N, 2, {}, {}, {}};
    c.acf.resize(N);
    c.dacf.resize(2 * static_cast<size_t>(N));
    for (uint32_t k = 0; k < N; ++k) {
        const double kk = k, g = std::exp(-(kk / l) * (kk / l) / 2);
        c.acf[k] = s * g + (k == 0 ? nugget : 0.0);
        c.dacf[k] = s * g * kk * kk / (l * l * l);
        c.dacf[k + N] = g;
    }
    return c;
}

// The data of the benchmarks and of several tests: x_i = sin(0.37 i) + 0.1 (i mod 7)
// (+ column c: shifted by c).
inline std::vector<double> data(uint32_t N, uint32_t k)
{
    std::vector<double> x(static_cast<size_t>(N) * k);
    for (uint32_t c = 0; c < k; ++c)
        for (uint32_t i = 0; i < N; ++i)
            x[i + static_cast<size_t>(N) * c] = std::sin(0.37 * (i + 11.0 * c)) + 0.1 * ((i + c) % 7);
    return x;
}

template <class T>
using Mat = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;

template <class T>
Mat<T> toeplitz(const double *c, uint32_t N)
{
    Mat<T> A(N, N);
    for (uint32_t i = 0; i < N; ++i)
        for (uint32_t j = 0; j < N; ++j) A(i, j) = static_cast<T>(c[i > j ? i - j : j - i]);
    return A;
}

// The dense quantities of a covariance and data, in precision T.
template <class T>
struct Dense {
    T logdet = 0, ll = 0;
    std::vector<T> grad, fisher, hessian;  // p, p x p, p x p
};

// ll, grad (with dmu), Fisher (with dmu, k series) and, when d2acf is there,
// the Hessian (with dmu, d2mu), by Eigen in precision T.
template <class T>
Dense<T> dense(const Covariance &c, const double *e, uint32_t k, const double *dmu,
               const double *d2mu, bool hessian)
{
    const uint32_t N = c.N, p = c.p;
    Dense<T> out;
    Mat<T> S = toeplitz<T>(c.acf.data(), N);
    Eigen::LLT<Mat<T>> llt(S);
    Mat<T> Lm = llt.matrixL();
    for (uint32_t i = 0; i < N; ++i) out.logdet += 2 * std::log(Lm(i, i));
    Mat<T> E(N, k), D(N, p), P = llt.solve(Mat<T>::Identity(N, N));
    for (uint32_t i = 0; i < N * k; ++i) E.data()[i] = e[i];
    for (uint32_t i = 0; i < N * p; ++i) D.data()[i] = dmu ? dmu[i] : 0.0;
    Mat<T> R = llt.solve(E);
    const T pi2 = static_cast<T>(2) * std::acos(static_cast<T>(-1));
    out.ll = -(static_cast<T>(k) * (N * std::log(pi2) + out.logdet) + (E.cwiseProduct(R)).sum()) / 2;
    std::vector<Mat<T>> Si(p), PS(p);
    for (uint32_t i = 0; i < p; ++i) {
        Si[i] = toeplitz<T>(c.dacf.data() + static_cast<size_t>(N) * i, N);
        PS[i] = P * Si[i];
    }
    Mat<T> PD = P * D;
    out.grad.resize(p);
    out.fisher.resize(static_cast<size_t>(p) * p);
    for (uint32_t i = 0; i < p; ++i) {
        out.grad[i] = (-static_cast<T>(k) * PS[i].trace() + (R.cwiseProduct(Si[i] * R)).sum()) / 2 +
                      (D.col(i).transpose() * R).sum();
        for (uint32_t j = 0; j < p; ++j)
            out.fisher[i + p * j] = static_cast<T>(k) * ((PS[i] * PS[j]).trace() / 2 +
                                                         D.col(i).dot(PD.col(j)));
    }
    if (!hessian) return out;
    out.hessian.resize(static_cast<size_t>(p) * p);
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = 0; j < p; ++j) {
            Mat<T> Sij = toeplitz<T>(c.d2acf.data() + static_cast<size_t>(N) * (i + p * j), N);
            T h = static_cast<T>(k) * (-(P * Sij).trace() + (PS[i] * PS[j]).trace()) / 2;
            for (uint32_t col = 0; col < k; ++col) {
                using Vec = Eigen::Matrix<T, Eigen::Dynamic, 1>;
                const Vec r = R.col(col);
                const Vec zi = PS[i] * r, zj = PS[j] * r, sr = Si[i] * r, sijr = Sij * r;
                h += r.dot(sijr) / 2 - sr.dot(zj) - zi.dot(D.col(j)) - D.col(i).dot(zj);
                h -= D.col(i).dot(PD.col(j));
                if (d2mu)
                    for (uint32_t t = 0; t < N; ++t)
                        h += static_cast<T>(d2mu[t + static_cast<size_t>(N) * (i + p * j)]) * r(t);
            }
            out.hessian[i + p * j] = h;
        }
    return out;
}

}  // namespace model_cases

#endif
