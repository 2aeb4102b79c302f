// The likelihood of a series with gaps (stationary/gaps.h) against the dense
// computation on the observed covariance Sigma_oo in long double, on a table
// of covariance families (condition numbers up to about 1e7 on the observed
// values) and gap patterns, on both routes, and its refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dense_reference.h"
#include "stationary/gaps.h"

namespace {

using dense_reference::Matrix;
using dense_reference::Vector;
using stationary::StructuredError;

const double eps = 2.220446049250313e-16;

struct Family {
    std::string name;
    std::vector<double> acf;   // N
    std::vector<double> dacf;  // N x 2
};

Family ar1(double phi, int N)
{
    Family f{"ar1_" + std::to_string(phi), std::vector<double>(N), std::vector<double>(2 * N)};
    const double v = 1.0 / (1.0 - phi * phi);
    for (int k = 0; k < N; ++k) {
        f.acf[k] = v * std::pow(phi, k);
        // d/dphi and d/dsigma^2 (the scale).
        f.dacf[k] = v * (k ? k * std::pow(phi, k - 1) : 0.0) + 2.0 * phi * v * v * std::pow(phi, k);
        f.dacf[N + k] = f.acf[k];
    }
    return f;
}

Family fgn(double H, int N)
{
    auto col = [&](double h, int k) {
        auto p = [&](double t) { return std::pow(std::fabs(t), 2 * h); };
        return 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
    };
    Family f{"fgn_" + std::to_string(H), std::vector<double>(N), std::vector<double>(2 * N)};
    const double step = 1e-6;  // S_1 is any symmetric Toeplitz matrix for the test
    for (int k = 0; k < N; ++k) {
        f.acf[k] = col(H, k);
        f.dacf[k] = (col(H + step, k) - col(H - step, k)) / (2 * step);
        f.dacf[N + k] = f.acf[k];
    }
    return f;
}

Family gaussian(double l, double nugget, int N)
{
    Family f{"gauss_" + std::to_string(nugget), std::vector<double>(N), std::vector<double>(2 * N)};
    for (int k = 0; k < N; ++k) {
        const double q = (k / l) * (k / l);
        f.acf[k] = std::exp(-0.5 * q) + (k ? 0.0 : nugget);
        f.dacf[k] = q / l * std::exp(-0.5 * q);
        f.dacf[N + k] = k ? 0.0 : 1.0;
    }
    return f;
}

// Gap patterns as (start, length) runs of missing positions.
struct Pattern {
    std::string name;
    std::vector<std::pair<int, int>> gaps;
};

std::vector<unsigned char> mask_of(const Pattern &p, int N)
{
    std::vector<unsigned char> observed(N, 1);
    for (auto [start, length] : p.gaps)
        for (int t = start; t < start + length && t < N; ++t) observed[t] = 0;
    return observed;
}

std::vector<double> series(int N, int k, double phase)
{
    std::vector<double> e(static_cast<size_t>(N) * k);
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = std::sin(0.37 * i + phase) + 0.3 * std::cos(2.3 * i * i + phase);
    return e;
}

struct Reference {
    long double ll = 0;
    std::vector<long double> grad, interp, var, fisher;
    double kappa = 0;  // condition number of Sigma_oo
};

// tr(Q S_i Q S_j) on the full grid (the stationary model's Fisher traces).
std::vector<double> full_traces(const Family &f)
{
    const int N = static_cast<int>(f.acf.size());
    const Matrix Q = dense_reference::toeplitz(f.acf.data(), N).llt().solve(Matrix::Identity(N, N));
    const Matrix QS[2] = {Q * dense_reference::toeplitz(f.dacf.data(), N),
                          Q * dense_reference::toeplitz(f.dacf.data() + N, N)};
    std::vector<double> full(4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) full[i + 2 * j] = static_cast<double>(QS[i].cwiseProduct(QS[j].transpose()).sum());
    return full;
}

// Everything from Sigma_oo and S_i,oo.
Reference dense(const Family &f, const std::vector<unsigned char> &observed, const std::vector<double> &e, int k)
{
    const int N = static_cast<int>(f.acf.size());
    std::vector<int> o, m;
    for (int t = 0; t < N; ++t) (observed[t] ? o : m).push_back(t);
    const Matrix Sigma = dense_reference::toeplitz(f.acf.data(), N);
    const Matrix S[2] = {dense_reference::toeplitz(f.dacf.data(), N),
                         dense_reference::toeplitz(f.dacf.data() + N, N)};
    const Matrix Soo = dense_reference::sub(Sigma, o, o);
    Eigen::LLT<Matrix> llt(Soo);
    const Matrix W = llt.solve(Matrix::Identity(o.size(), o.size()));
    Reference r;
    r.kappa = dense_reference::condition(Soo);
    long double logdet = 0;
    for (size_t i = 0; i < o.size(); ++i) logdet += 2 * std::log(static_cast<long double>(llt.matrixL()(i, i)));
    const Matrix Smo = dense_reference::sub(Sigma, m, o);
    Matrix Si[2], WS[2];
    for (int i = 0; i < 2; ++i) {
        Si[i] = dense_reference::sub(S[i], o, o);
        WS[i] = W * Si[i];
    }
    r.grad.assign(2, 0);
    for (int c = 0; c < k; ++c) {
        Vector eo(o.size());
        for (size_t i = 0; i < o.size(); ++i) eo(i) = e[static_cast<size_t>(c) * N + o[i]];
        const Vector z = llt.solve(eo);
        r.ll += -0.5L * (o.size() * std::log(2 * 3.14159265358979323846264L) + logdet + eo.dot(z));
        for (int i = 0; i < 2; ++i) r.grad[i] += 0.5L * (z.dot(Si[i] * z) - WS[i].trace());
        const Vector mean = Smo * z;
        for (size_t a = 0; a < m.size(); ++a) r.interp.push_back(mean(a));
    }
    const Matrix cond = dense_reference::sub(Sigma, m, m) - Smo * llt.solve(Smo.transpose());
    for (size_t a = 0; a < m.size(); ++a) r.var.push_back(cond(a, a));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) r.fisher.push_back(0.5L * k * WS[i].cwiseProduct(WS[j].transpose()).sum());
    return r;
}

double rel(double v, long double ref, long double scale)
{
    return static_cast<double>(std::fabs(static_cast<long double>(v) - ref) / scale);
}

// Every result within 4 N eps kappa of the dense value, relative to a
// scale of the result's own terms: |ll| + N_o for the log-likelihood, the
// sum of the absolute terms for a gradient entry (1 + |tr| + |r'Sr|), the
// largest entry for the Fisher matrix, the interpolations and the variances.
// (The largest seen: 1.2 N eps kappa, the variances of a lone observed value
// between two gaps under the Gaussian kernel with nugget 1e-6.)

// Both routes against the dense reference, for the families and gap patterns
// that `wanted` keeps at order N.
void check_against_dense(int order, const std::function<bool(size_t family, size_t pattern)> &wanted)
{
    const std::vector<std::function<Family(int)>> families = {
        [](int N) { return ar1(0.5, N); },       [](int N) { return ar1(0.99, N); },
        [](int N) { return ar1(0.9999, N); },    [](int N) { return fgn(0.8, N); },
        [](int N) { return fgn(0.95, N); },      [](int N) { return gaussian(2.0, 1e-6, N); },
    };
    {
        const int N = order;
        const std::vector<Pattern> patterns = {
            {"none", {}},
            {"one_point", {{N / 2, 1}}},
            {"ten_gaps", {{3, 2}, {40, 7}, {77, 1}, {101, 20}, {150, 3}, {N / 2, 5}, {N / 2 + 9, 1},
                          {N - 60, 33}, {N - 20, 4}, {N - 3, 3}}},
            {"edges_and_lone_value", {{0, 5}, {6, 4}, {N - 8, 8}}},
            {"long_gap", {{N / 3, N / 4}}},
        };
        for (size_t fi = 0; fi < families.size(); ++fi) {
            bool any = false;
            for (size_t pi = 0; pi < patterns.size(); ++pi) any = any || wanted(fi, pi);
            if (!any) continue;
            const Family f = families[fi](N);
            const std::vector<double> full = full_traces(f);
            for (size_t pi = 0; pi < patterns.size(); ++pi) {
                if (!wanted(fi, pi)) continue;
                const Pattern &pat = patterns[pi];
                SCOPED_TRACE(f.name + " N=" + std::to_string(N) + " " + pat.name);
                const auto observed = mask_of(pat, N);
                const int k = 2;
                const auto e = series(N, k, 0.1);
                const Reference ref = dense(f, observed, e, k);
                for (stationary::GapRoute route : {stationary::GapRoute::schur, stationary::GapRoute::dense, stationary::GapRoute::step}) {
                  stationary::GapModel g;
                  auto st = stationary::gap_model_create(g, f.acf.data(), N, f.dacf.data(), 2, observed.data(), route);
                  ASSERT_EQ(st.error, StructuredError::none);
                  double ll = 0, grad[2], F[4];
                  std::vector<double> interp(static_cast<size_t>(g.M) * k), mean(interp.size()), var(g.M);
                  ASSERT_EQ(stationary::gap_loglik(g, e.data(), k, &ll, grad, interp.data()).error,
                            StructuredError::none);
                  ASSERT_EQ(stationary::gap_interpolate(g, e.data(), k, mean.data(), var.data()).error,
                            StructuredError::none);
                  ASSERT_EQ(stationary::gap_fisher(g, full.data(), k, F).error, StructuredError::none);
                  double F_model[4];
                  ASSERT_EQ(stationary::gap_fisher_with_model(g, k, F_model).error, StructuredError::none);
                  const double unit = N * eps * ref.kappa;
                  const long double n_o = N - g.M;
                  // Errors over N eps kappa: ll, gradient, Fisher, means, variances.
                  double err[5] = {rel(ll, ref.ll, std::fabs(ref.ll) + k * n_o) / unit, 0, 0, 0, 0};
                  for (int i = 0; i < 2; ++i)
                      err[1] = std::max(err[1], rel(grad[i], ref.grad[i], 1 + std::fabs(ref.grad[i]) + k * n_o) / unit);
                  long double fmax = 0, imax = 1, vmax = 0;
                  for (auto v : ref.fisher) fmax = std::max(fmax, std::fabs(v));
                  for (auto v : ref.interp) imax = std::max(imax, std::fabs(v));
                  for (auto v : ref.var) vmax = std::max(vmax, std::fabs(v));
                  for (int i = 0; i < 4; ++i)
                      err[2] = std::max({err[2], rel(F[i], ref.fisher[i], fmax) / unit,
                                         rel(F_model[i], ref.fisher[i], fmax) / unit});
                  for (size_t a = 0; a < interp.size(); ++a) {
                      err[3] = std::max(err[3], rel(interp[a], ref.interp[a], imax) / unit);
                      EXPECT_EQ(interp[a], mean[a]);
                  }
                  for (size_t a = 0; a < var.size(); ++a) err[4] = std::max(err[4], rel(var[a], ref.var[a], vmax) / unit);
                  double worst = 0;
                  for (double v : err) worst = std::max(worst, v);
                  std::printf("%-15s %s N=%5d %-21s M=%4u kappa=%8.2e  /(N eps kappa): ll %7.1e grad %7.1e F %7.1e "
                              "mean %7.1e var %7.1e\n", f.name.c_str(), route == stationary::GapRoute::dense ? "dense" : route == stationary::GapRoute::step ? "step" : "schur", N, pat.name.c_str(), g.M, ref.kappa, err[0],
                              err[1], err[2], err[3], err[4]);
                  std::fflush(stdout);
                  EXPECT_LT(worst, 4.0);
                  stationary::gap_model_free(g);
                }
            }
        }
    }
}

// N = 300: the full grid on Levinson-Durbin's factorization, every case.
TEST(Gaps, MatchesDenseOnObservedCovariance)
{
    check_against_dense(300, [](size_t, size_t) { return true; });
}

// N = 1100: on the superfast factorization; the long-double references take
// about 20 s each there, so two cases: the near-unit-root AR(1) with ten gaps
// and the strongly dependent fGn with one long gap.
TEST(Gaps, MatchesDenseOnTheSuperfastFactorization)
{
    check_against_dense(1100, [](size_t family, size_t pattern) {
        return (family == 2 && pattern == 2) || (family == 4 && pattern == 4);
    });
}

TEST(Gaps, RefusesBadInput)
{
    const int N = 50;
    const Family f = ar1(0.5, N);
    stationary::GapModel g;
    std::vector<unsigned char> none(N, 0), all(N, 1);
    EXPECT_EQ(stationary::gap_model_create(g, f.acf.data(), N, f.dacf.data(), 2, none.data()).error,
              StructuredError::nothing_observed);
    EXPECT_EQ(stationary::gap_model_create(g, f.acf.data(), 0, f.dacf.data(), 2, all.data()).error,
              StructuredError::bad_size);
    std::vector<double> bad(N, 0.0);
    bad[0] = 1.0;
    bad[1] = 0.9;
    bad[2] = -0.9;  // not a covariance: toeplitz(bad) is indefinite
    EXPECT_EQ(stationary::gap_model_create(g, bad.data(), N, f.dacf.data(), 2, all.data()).error,
              StructuredError::not_positive_definite);
    stationary::gap_model_free(g);
}

TEST(Gaps, MaskFromNan)
{
    const double nan = std::nan("");
    const double e[5] = {1.0, nan, 2.0, nan, nan};
    unsigned char observed[5];
    stationary::gap_mask_from_nan(e, 5, observed);
    const unsigned char expected[5] = {1, 0, 1, 0, 0};
    for (int t = 0; t < 5; ++t) EXPECT_EQ(observed[t], expected[t]);
}

}  // namespace
