#include "toeplitz_peers.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

// SLICOT (Fortran; gfortran passes the lengths of character arguments last).
extern "C" {
void mb02cd_(const char *job, const char *typet, const int *k, const int *n, double *t,
             const int *ldt, double *g, const int *ldg, double *r, const int *ldr, double *l,
             const int *ldl, double *cs, const int *lcs, double *dwork, const int *ldwork,
             int *info, size_t, size_t);
void mb02ed_(const char *typet, const int *k, const int *n, const int *nrhs, double *t,
             const int *ldt, double *b, const int *ldb, double *dwork, const int *ldwork,
             int *info, size_t);
}

namespace toeplitz {

namespace {

// Four partial sums side by side: the loops below vectorize without the
// compiler reassociating anything.
constexpr int lanes = 4;

double lane_total(const double s[lanes]) { return (s[0] + s[1]) + (s[2] + s[3]); }

// What both recursions give: ln det A, x = A^-1 e1, and the solve z = A^-1 v.
struct Solved {
    double log_det;
    std::vector<double> first_column;
    std::vector<double> z;
};

// Durbin's recursion for the predictors y (T_k y = -r(1:k), r = a/a0) fused with
// Levinson's for the solve, one pass over x and y per order: each pass updates
// the pairs (i, k-1-i) of both and gathers the two sums of the next order.
Solved levinson(const std::vector<double> &a, const std::vector<double> &v)
{
    const int m = static_cast<int>(a.size());
    Solved out{0.0, std::vector<double>(m), std::vector<double>(m)};
    if (m == 0) return out;
    const double a0 = a[0];
    std::vector<double> r(m + 1, 0.0);
    for (int k = 1; k < m; ++k) r[k] = a[k] / a0;
    std::vector<double> y(m, 0.0);
    std::vector<double> &x = out.z;
    x[0] = v[0] / a0;
    double beta = 1.0, log_beta = 0.0;
    double alpha = m > 1 ? -r[1] : 0.0;
    if (m > 1) y[0] = alpha;
    double Sx = r[1] * x[0], Sy = r[1] * y[0];
    for (int k = 1; k < m; ++k) {
        beta = (1.0 - alpha * alpha) * beta;
        log_beta += std::log(beta);
        const double mu = (v[k] / a0 - Sx) / beta;
        const bool last = k == m - 1;
        const double alpha_next = last ? 0.0 : (-r[k + 1] - Sy) / beta;
        double sx[lanes] = {0, 0, 0, 0}, sy[lanes] = {0, 0, 0, 0};
        const int half = k / 2;
        double *__restrict xp = x.data();
        double *__restrict yp = y.data();
        const double *__restrict rp = r.data();
        int i = 0;
        for (; i + lanes <= half; i += lanes)
            for (int u = 0; u < lanes; ++u) {
                const int p = i + u, q = k - 1 - p;
                const double yi = yp[p], yj = yp[q];
                const double xi = xp[p] + mu * yj, xj = xp[q] + mu * yi;
                const double zi = yi + alpha_next * yj, zj = yj + alpha_next * yi;
                xp[p] = xi;
                xp[q] = xj;
                yp[p] = zi;
                yp[q] = zj;
                sx[u] += rp[k + 1 - p] * xi + rp[k + 1 - q] * xj;
                sy[u] += rp[k + 1 - p] * zi + rp[k + 1 - q] * zj;
            }
        for (; i < half; ++i) {
            const int q = k - 1 - i;
            const double yi = yp[i], yj = yp[q];
            const double xi = xp[i] + mu * yj, xj = xp[q] + mu * yi;
            const double zi = yi + alpha_next * yj, zj = yj + alpha_next * yi;
            xp[i] = xi;
            xp[q] = xj;
            yp[i] = zi;
            yp[q] = zj;
            sx[0] += rp[k + 1 - i] * xi + rp[k + 1 - q] * xj;
            sy[0] += rp[k + 1 - i] * zi + rp[k + 1 - q] * zj;
        }
        if (k % 2 == 1) {  // the middle element pairs with itself
            const int c = half;
            const double yc = yp[c];
            xp[c] = xp[c] + mu * yc;
            yp[c] = yc + alpha_next * yc;
            sx[1] += rp[k + 1 - c] * xp[c];
            sy[1] += rp[k + 1 - c] * yp[c];
        }
        x[k] = mu;
        if (!last) y[k] = alpha_next;
        alpha = alpha_next;
        Sx = lane_total(sx) + rp[1] * mu;
        Sy = lane_total(sy) + rp[1] * alpha_next;
    }
    out.log_det = m * std::log(a0) + log_beta;
    // A [1; y] = a0*beta_{m-1} e1, y the predictors of order m-1.
    const double x0 = 1.0 / (a0 * beta);
    out.first_column[0] = x0;
    for (int k = 1; k < m; ++k) out.first_column[k] = y[k - 1] * x0;
    return out;
}

void slicot_check(int info, const char *routine)
{
    if (info != 0) throw std::runtime_error(std::string(routine) + " failed, info " + std::to_string(info));
}

// MB02CD factors A (the Schur steps' hyperbolic rotations: cosine c_i of
// step i in CS, prediction-error variance a0 * prod c_i^2), MB02ED solves
// A [z, x] = [v, e1].
Solved slicot(const std::vector<double> &a, const std::vector<double> &v)
{
    const int m = static_cast<int>(a.size());
    Solved out{0.0, std::vector<double>(m), std::vector<double>(v.begin(), v.begin() + m)};
    if (m == 0) return out;
    const int k = 1, one = 1, two = 2;
    std::vector<double> t(a);
    std::vector<double> g(2 * static_cast<size_t>(m)), unused(1);
    const int lcs = m > 1 ? 3 * (m - 1) : 1, ldwork = m > 1 ? m - 1 : 1;
    std::vector<double> cs(lcs), work(ldwork);
    int info = 0;
    mb02cd_("G", "R", &k, &m, t.data(), &one, g.data(), &two, unused.data(), &one, unused.data(),
            &one, cs.data(), &lcs, work.data(), &ldwork, &info, 1, 1);
    slicot_check(info, "MB02CD");
    double log_det = m * std::log(a[0]);
    for (int i = 1; i < m; ++i) log_det += 2.0 * (m - i) * std::log(cs[3 * (i - 1)]);
    out.log_det = log_det;

    std::vector<double> rhs(2 * static_cast<size_t>(m), 0.0);
    for (int i = 0; i < m; ++i) rhs[i] = v[i];
    rhs[m] = 1.0;
    t = a;
    const int ldwork_ed = 2 * m + 2;
    std::vector<double> work_ed(ldwork_ed);
    mb02ed_("C", &k, &m, &two, t.data(), &m, rhs.data(), &m, work_ed.data(), &ldwork_ed, &info, 1);
    slicot_check(info, "MB02ED");
    for (int i = 0; i < m; ++i) {
        out.z[i] = rhs[i];
        out.first_column[i] = rhs[m + i];
    }
    return out;
}

double dot(const std::vector<double> &p, const std::vector<double> &q)
{
    double s[lanes] = {0, 0, 0, 0};
    const size_t size = p.size();
    size_t i = 0;
    for (; i + lanes <= size; i += lanes)
        for (int u = 0; u < lanes; ++u) s[u] += p[i + u] * q[i + u];
    for (; i < size; ++i) s[0] += p[i] * q[i];
    return lane_total(s);
}

// trace(A^-1) from x = A^-1 e1 (Gohberg-Semencul), O(m).
double trace_of_inverse(const std::vector<double> &x)
{
    const int m = static_cast<int>(x.size());
    double s = 0.0;
    for (int k = 0; k < m; ++k) s += static_cast<double>(m - 2 * k) * (x[k] * x[k]);
    return s / x[0];
}

FastTerms fastterms_of(const Solved &s, const std::vector<double> &v)
{
    FastTerms out;
    const int m = static_cast<int>(s.z.size());
    out.log_det = s.log_det;
    out.w.resize(m);
    for (int i = 0; i < m; ++i) out.w[i] = -s.z[i];
    out.quad = -dot(std::vector<double>(v.begin(), v.begin() + m), s.z);
    out.trace = m > 0 ? -trace_of_inverse(s.first_column) : 0.0;
    out.quad2 = dot(s.z, s.z);
    return out;
}

// trace(A^-1 B) by Gohberg-Semencul and z' B z, for B = toeplitz(bcol), in one
// O(m^2) pass: for each s the sums over t < s of bcol[s-t] times x_t, u_t, z_t.
Terms terms_of(const Solved &s, const std::vector<double> &bcol)
{
    const int m = static_cast<int>(s.z.size());
    Terms out{s.log_det, 0.0, 0.0};
    if (m == 0) return out;
    const std::vector<double> &x = s.first_column;
    std::vector<double> u(m, 0.0), reversed(m);
    for (int k = 1; k < m; ++k) u[k] = x[m - k];
    for (int k = 0; k < m; ++k) reversed[k] = bcol[m - 1 - k];
    double trace = 0.0, quad = 0.0;
    const double *__restrict br = reversed.data();
    const double *__restrict xp = x.data();
    const double *__restrict up = u.data();
    const double *__restrict zp = s.z.data();
    for (int k = 0; k < m; ++k) {
        // bcol[k - t] = reversed[m - 1 - k + t]
        const double *__restrict b = br + (m - 1 - k);
        double sx[lanes] = {0, 0, 0, 0}, su[lanes] = {0, 0, 0, 0}, sz[lanes] = {0, 0, 0, 0};
        int t = 0;
        for (; t + lanes <= k; t += lanes)
            for (int l = 0; l < lanes; ++l) {
                sx[l] += b[t + l] * xp[t + l];
                su[l] += b[t + l] * up[t + l];
                sz[l] += b[t + l] * zp[t + l];
            }
        for (; t < k; ++t) {
            sx[0] += b[t] * xp[t];
            su[0] += b[t] * up[t];
            sz[0] += b[t] * zp[t];
        }
        const double weight = static_cast<double>(m - k);
        trace += weight * (bcol[0] * (xp[k] * xp[k] - up[k] * up[k]) +
                           2.0 * (xp[k] * lane_total(sx) - up[k] * lane_total(su)));
        quad += zp[k] * (bcol[0] * zp[k] + 2.0 * lane_total(sz));
    }
    out.trace = -trace / x[0];
    out.quad = quad;
    return out;
}

}  // namespace

std::vector<double> fgn_autocovariance(int m, double H)
{
    std::vector<double> a(m);
    for (int k = 0; k < m; ++k) {
        const double K = k;
        a[k] = 0.5 * (std::pow(K + 1.0, 2.0 * H) - 2.0 * std::pow(K, 2.0 * H) +
                      std::pow(std::fabs(K - 1.0), 2.0 * H));
    }
    return a;
}

FastTerms levinson_fastterms(const std::vector<double> &a, const std::vector<double> &v)
{
    return fastterms_of(levinson(a, v), v);
}

FastTerms slicot_fastterms(const std::vector<double> &a, const std::vector<double> &v)
{
    return fastterms_of(slicot(a, v), v);
}

Terms levinson_terms(const std::vector<double> &a, const std::vector<double> &bcol,
                     const std::vector<double> &b)
{
    return terms_of(levinson(a, b), bcol);
}

Terms slicot_terms(const std::vector<double> &a, const std::vector<double> &bcol,
                   const std::vector<double> &b)
{
    return terms_of(slicot(a, b), bcol);
}

std::vector<double> fastterms_generator(const std::vector<double> &a)
{
    // T - F T F' has row and column 0 only: (a', 1) there, which is
    // g1 g1' - g2 g2' with g1 = (a, 1)/sqrt(a0), g2 = g1 without its row 0.
    const size_t m = a.size(), N = 2 * m;
    std::vector<double> X(N * 2, 0.0);
    const double scale = 1.0 / std::sqrt(a[0]);
    for (size_t k = 0; k < m; ++k) {
        X[k] = a[k] * scale;
        X[N + k] = k > 0 ? a[k] * scale : 0.0;
    }
    X[m] = scale;
    X[N + m] = scale;
    return X;
}

std::vector<double> terms_generator(const std::vector<double> &a, const std::vector<double> &bcol)
{
    // T - F T F' = (c e0' + e0 c' - a0 e0 e0') + (r e_m' + e_m r'), with c
    // column 0 of T and r the first row of B past its diagonal (rows 1..m-1):
    // columns c/sqrt(a0), (r + e_m)/sqrt2 positive, (c - a0 e0)/sqrt(a0),
    // (r - e_m)/sqrt2 negative.
    const size_t m = a.size(), N = 3 * m;
    std::vector<double> X(N * 4, 0.0);
    const double scale = 1.0 / std::sqrt(a[0]), half = 1.0 / std::sqrt(2.0);
    for (size_t k = 0; k < m; ++k) {
        X[k] = a[k] * scale;
        X[m + k] = bcol[k] * scale;
        X[2 * N + k] = k > 0 ? a[k] * scale : 0.0;
        X[2 * N + m + k] = bcol[k] * scale;
    }
    X[2 * m] = scale;
    X[2 * N + 2 * m] = scale;
    for (size_t k = 1; k < m; ++k) {
        X[N + k] = bcol[k] * half;
        X[3 * N + k] = bcol[k] * half;
    }
    X[N + m] = half;
    X[3 * N + m] = -half;
    return X;
}

std::vector<double> dense_toeplitz(const std::vector<double> &a)
{
    const size_t m = a.size();
    std::vector<double> A(m * m);
    for (size_t j = 0; j < m; ++j)
        for (size_t i = 0; i < m; ++i) A[i + j * m] = a[i > j ? i - j : j - i];
    return A;
}

}  // namespace toeplitz
