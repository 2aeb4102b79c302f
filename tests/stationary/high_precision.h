// High-precision references of the stationary likelihood (test-only code):
// Levinson-Durbin in __float128, then, in precision T (__float128 or long
// double), the Gohberg-Semencul solve with one refinement step, the traces
// tr(Sigma^-1 S_i) from the diagonal sums of Sigma^-1, and the Fisher
// traces from the product generators with every convolution term by term.
// Validated against the 60-digit (mpmath) values of tests/octave at
// N = 50 .. 400 (test_model_accuracy). And the same quantities by a fixed
// unblocked Cholesky factorization in double, whose error is the yardstick.
#ifndef MEXSCHUR_TESTS_STATIONARY_HIGH_PRECISION_H
#define MEXSCHUR_TESTS_STATIONARY_HIGH_PRECISION_H

#include <quadmath.h>

#include <cmath>
#include <vector>

#include "model_cases.h"

// The tool that writes the large-N references runs the O(N^3) Cholesky
// products on several threads (each entry summed by one, in a fixed order).
#ifdef _OPENMP
#define HIGH_PRECISION_PARALLEL _Pragma("omp parallel for schedule(dynamic, 16)")
#else
#define HIGH_PRECISION_PARALLEL
#endif

namespace high_precision {

using quad = __float128;

template <class T>
struct Values {
    T ll = 0, logdet = 0;
    std::vector<T> grad, fisher;  // p, p x p
};

template <class T>
using Vec = std::vector<T>;

// Levinson-Durbin in quad: x = Sigma^-1 e_0 and ln det Sigma.
inline void levinson(const Vec<quad> &a, Vec<quad> &x, quad &logdet)
{
    const size_t m = a.size();
    x.assign(m, 0);
    quad p = a[0];
    logdet = 0;
    for (size_t k = 1;; ++k) {
        logdet += logq(p);
        if (k == m) break;
        quad num = a[k];
        for (size_t j = 1; j < k; ++j) num -= x[j] * a[k - j];
        const quad r = num / p;
        for (size_t j = 1, i = k - 1; j <= i; ++j, --i) {
            const quad xj = x[j], xi = x[i];
            x[j] = xj - r * xi;
            if (j != i) x[i] = xi - r * xj;
        }
        x[k] = r;
        p = p * (1 - r * r);
    }
    const quad inv = 1 / p;
    x[0] = inv;
    for (size_t j = 1; j < m; ++j) x[j] = -x[j] * inv;
}

// z = toeplitz(c) v.
template <class T>
Vec<T> toeplitz_times(const Vec<T> &c, const Vec<T> &v)
{
    const size_t N = v.size();
    Vec<T> z(N);
    for (size_t i = 0; i < N; ++i) {
        T s = 0;
        for (size_t j = 0; j < N; ++j) s += c[i > j ? i - j : j - i] * v[j];
        z[i] = s;
    }
    return z;
}

// conv(a, b)_t, t < N, and corr(a, b)_e = sum_t a_t b_{t+e}, e < N.
template <class T>
Vec<T> conv(const Vec<T> &a, const Vec<T> &b)
{
    const size_t N = a.size();
    Vec<T> z(N, 0);
    for (size_t i = 0; i < N; ++i)
        if (a[i] != 0)
            for (size_t t = i; t < N; ++t) z[t] += a[i] * b[t - i];
    return z;
}

template <class T>
Vec<T> corr(const Vec<T> &a, const Vec<T> &b)
{
    const size_t N = a.size();
    Vec<T> z(N, 0);
    for (size_t t = 0; t < N; ++t)
        if (a[t] != 0)
            for (size_t e = 0; e + t < N; ++e) z[e] += a[t] * b[t + e];
    return z;
}

template <class T>
struct Inverse {
    Vec<T> x, y;  // Sigma^-1 = (L(x) L(x)' - L(y) L(y)') / x_0
    Vec<T> a;

    Vec<T> solve(const Vec<T> &v) const
    {
        // L(x)' v = corr(x, v) read as (L(x)' v)_i = sum_{j >= i} x_{j-i} v_j.
        const size_t N = v.size();
        Vec<T> u(N, 0), w(N, 0);
        for (size_t i = 0; i < N; ++i) {
            T su = 0, sw = 0;
            for (size_t j = i; j < N; ++j) {
                su += x[j - i] * v[j];
                sw += y[j - i] * v[j];
            }
            u[i] = su;
            w[i] = sw;
        }
        Vec<T> cu = conv(x, u), cw = conv(y, w), z(N);
        for (size_t i = 0; i < N; ++i) z[i] = (cu[i] - cw[i]) / x[0];
        return z;
    }

    Vec<T> solve_refined(const Vec<T> &v) const
    {
        Vec<T> z = solve(v), r = toeplitz_times(a, z);
        for (size_t i = 0; i < r.size(); ++i) r[i] = v[i] - r[i];
        const Vec<T> d = solve(r);
        for (size_t i = 0; i < z.size(); ++i) z[i] += d[i];
        return z;
    }
};

template <class T>
T dot(const Vec<T> &a, const Vec<T> &b)
{
    T s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// The product generator of Sigma^-1 (S - alpha Sigma) (as stationary/):
// U = [x, y, q], V = [St x / x0, -(St y / x0 + Z J st), e_0].
template <class T>
struct Generator {
    T alpha, trace_rest;
    Vec<T> u[3], v[3];
};

template <class T>
Generator<T> generator(const Inverse<T> &inv, const Vec<T> &s)
{
    const size_t N = s.size();
    Generator<T> g;
    g.alpha = s[0] / inv.a[0];
    Vec<T> st(N);
    for (size_t i = 0; i < N; ++i) st[i] = i == 0 ? T(0) : s[i] - g.alpha * inv.a[i];
    Vec<T> w(N, 0);
    for (size_t i = 0; i + 1 < N; ++i) w[i] = st[i + 1];
    const Vec<T> q0 = inv.solve(w);
    g.u[0] = inv.x;
    g.u[1] = inv.y;
    g.u[2].assign(N, 0);
    for (size_t i = 1; i < N; ++i) g.u[2][i] = q0[i - 1];
    const Vec<T> sx = toeplitz_times(st, inv.x), sy = toeplitz_times(st, inv.y);
    g.v[0].resize(N);
    g.v[1].resize(N);
    g.v[2].assign(N, 0);
    g.v[2][0] = 1;
    for (size_t i = 0; i < N; ++i) {
        g.v[0][i] = sx[i] / inv.x[0];
        g.v[1][i] = -(sy[i] / inv.x[0] + (i == 0 ? T(0) : st[N - i]));
    }
    g.trace_rest = 0;
    for (size_t t = 0; t < N; ++t)
        for (int k = 0; k < 3; ++k) g.trace_rest += T(N - t) * g.u[k][t] * g.v[k][t];
    return g;
}

// tr(M_i M_j), M = alpha I + sum_k L(u_k) L(v_k)'.
template <class T>
T trace_pair(const Generator<T> &a, const Generator<T> &b)
{
    const size_t N = a.u[0].size();
    Vec<T> rp(N, 0), rm(N, 0);
    T r0 = 0;
    for (int l = 0; l < 3; ++l) {
        const Vec<T> r = corr(b.u[l], b.v[l]), rn = corr(b.v[l], b.u[l]);
        r0 += r[0];
        for (size_t e = 1; e < N; ++e) {
            rp[e] += r[e];
            rm[e] += rn[e];
        }
    }
    T first = 0, second = 0;
    for (int k = 0; k < 3; ++k) {
        const Vec<T> t1 = conv(a.v[k], rp), t2 = conv(a.u[k], rm);
        for (size_t t = 0; t < N; ++t)
            first += T(N - t) * (a.u[k][t] * t1[t] + a.v[k][t] * (t2[t] + a.u[k][t] * r0));
        for (int l = 0; l < 3; ++l) {
            const Vec<T> rad = corr(a.u[k], b.v[l]), rbc = corr(a.v[k], b.u[l]);
            for (size_t e = 1; e < N; ++e) second += T(e) * rad[e] * rbc[e];
        }
    }
    return a.alpha * b.alpha * T(N) + a.alpha * b.trace_rest + b.alpha * a.trace_rest + first - second;
}

// ll, grad, Fisher of one series e in precision T.
template <class T>
Values<T> reference(const model_cases::Covariance &c, const double *e)
{
    const size_t N = c.N, p = c.p;
    Vec<quad> aq(N), xq;
    for (size_t i = 0; i < N; ++i) aq[i] = c.acf[i];
    quad logdet;
    levinson(aq, xq, logdet);
    Inverse<T> inv;
    inv.a.resize(N);
    inv.x.resize(N);
    inv.y.assign(N, 0);
    for (size_t i = 0; i < N; ++i) {
        inv.a[i] = c.acf[i];
        inv.x[i] = static_cast<T>(xq[i]);
    }
    for (size_t i = 1; i < N; ++i) inv.y[i] = inv.x[N - i];
    Vec<T> ev(e, e + N);
    const Vec<T> r = inv.solve_refined(ev);
    Values<T> out;
    out.logdet = static_cast<T>(logdet);
    const T log_2pi = static_cast<T>(logq(2 * acosq(-1)));
    out.ll = -(T(N) * log_2pi + out.logdet + dot(ev, r)) / 2;
    std::vector<Generator<T>> g(p);
    out.grad.resize(p);
    for (size_t i = 0; i < p; ++i) {
        Vec<T> s(c.dacf.begin() + N * i, c.dacf.begin() + N * (i + 1));
        g[i] = generator(inv, s);
        const T tr = g[i].alpha * T(N) + g[i].trace_rest;
        out.grad[i] = (-tr + dot(r, toeplitz_times(s, r))) / 2;
    }
    out.fisher.resize(p * p);
    for (size_t i = 0; i < p; ++i)
        for (size_t j = i; j < p; ++j) out.fisher[i + p * j] = out.fisher[j + p * i] = trace_pair(g[i], g[j]) / 2;
    return out;
}

// The same quantities by a fixed unblocked Cholesky factorization in double
// (the sums in index order, each entry by one thread: the same bits on any
// number of threads), row-major so that every inner sum runs along a row:
// L L' = Sigma, z = L^-1 x, W_i = L^-1 S_i and B_i = L^-1 W_i' (= L^-1 S_i L^-T,
// symmetric) by forward substitution; tr_i = trace(B_i), F_ij = <B_i, B_j> / 2.
using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

inline bool row_cholesky(RowMat &A)
{
    const Eigen::Index n = A.rows();
    for (Eigen::Index j = 0; j < n; ++j) {
        double d = A(j, j);
        for (Eigen::Index k = 0; k < j; ++k) d -= A(j, k) * A(j, k);
        if (!(d > 0)) return false;
        d = std::sqrt(d);
        A(j, j) = d;
        HIGH_PRECISION_PARALLEL
        for (Eigen::Index i = j + 1; i < n; ++i) {
            double s = A(i, j);
            const double *ai = &A(i, 0), *aj = &A(j, 0);
            for (Eigen::Index k = 0; k < j; ++k) s -= ai[k] * aj[k];
            A(i, j) = s / d;
        }
    }
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = i + 1; j < n; ++j) A(i, j) = 0.0;
    return true;
}

// X := L^-1 X, in place: row i of X less L(i, k) times row k, k ascending,
// then over L(i, i) (each entry's sum in index order); blocks of columns on
// several threads.
inline void forward_substitute(const RowMat &L, RowMat &X)
{
    const Eigen::Index n = L.rows(), m = X.cols(), block = 64;
    const Eigen::Index blocks = (m + block - 1) / block;
    HIGH_PRECISION_PARALLEL
    for (Eigen::Index bk = 0; bk < blocks; ++bk) {
        const Eigen::Index c0 = bk * block, c1 = std::min(m, c0 + block);
        for (Eigen::Index i = 0; i < n; ++i) {
            double *xi = &X(i, 0);
            for (Eigen::Index k = 0; k < i; ++k) {
                const double l = L(i, k);
                const double *xk = &X(k, 0);
                for (Eigen::Index c = c0; c < c1; ++c) xi[c] -= l * xk[c];
            }
            for (Eigen::Index c = c0; c < c1; ++c) xi[c] = xi[c] / L(i, i);
        }
    }
}

inline Values<double> cholesky(const model_cases::Covariance &c, const double *e)
{
    const Eigen::Index N = c.N, p = c.p;
    RowMat L(N, N);
    for (Eigen::Index i = 0; i < N; ++i)
        for (Eigen::Index j = 0; j < N; ++j) L(i, j) = c.acf[i > j ? i - j : j - i];
    Values<double> out;
    if (!row_cholesky(L)) return out;
    RowMat z(N, 1);
    for (Eigen::Index i = 0; i < N; ++i) z(i, 0) = e[i];
    forward_substitute(L, z);
    Vec<double> r(N);
    for (Eigen::Index i = N - 1; i >= 0; --i) {
        double s = z(i, 0);
        for (Eigen::Index k = i + 1; k < N; ++k) s -= L(k, i) * r[k];
        r[i] = s / L(i, i);
    }
    for (Eigen::Index i = 0; i < N; ++i) out.logdet += 2 * std::log(L(i, i));
    double zz = 0;
    for (Eigen::Index i = 0; i < N; ++i) zz += z(i, 0) * z(i, 0);
    out.ll = -(N * std::log(2 * 3.14159265358979323846) + out.logdet + zz) / 2;
    std::vector<RowMat> B(p);
    out.grad.resize(p);
    for (Eigen::Index i = 0; i < p; ++i) {
        const double *col = c.dacf.data() + N * i;
        RowMat W(N, N);
        for (Eigen::Index a = 0; a < N; ++a)
            for (Eigen::Index b = 0; b < N; ++b) W(a, b) = col[a > b ? a - b : b - a];
        double q = 0;
        for (Eigen::Index a = 0; a < N; ++a) {
            double s = 0;
            for (Eigen::Index b = 0; b < N; ++b) s += W(a, b) * r[b];
            q += r[a] * s;
        }
        forward_substitute(L, W);
        RowMat Wt = W.transpose();
        forward_substitute(L, Wt);
        B[i] = Wt;
        double tr = 0;
        for (Eigen::Index a = 0; a < N; ++a) tr += Wt(a, a);
        out.grad[i] = (-tr + q) / 2;
    }
    out.fisher.resize(p * p);
    for (Eigen::Index i = 0; i < p; ++i)
        for (Eigen::Index j = 0; j < p; ++j) {
            double s = 0;
            for (Eigen::Index a = 0; a < N; ++a)
                for (Eigen::Index b = 0; b < N; ++b) s += B[i](a, b) * B[j](b, a);
            out.fisher[i + p * j] = s / 2;
        }
    return out;
}

}  // namespace high_precision

#endif
