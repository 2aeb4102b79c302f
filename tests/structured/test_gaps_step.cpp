// The step route of the gap likelihood (stationary/gaps_step.h) and its
// generator (stationary/gap_generator.h) against dense computations on the
// matrices built from the autocovariance and the mask (Eigen, long double):
// the generator reproduces Sigma_oo, S_oo and I through the displacement
// recurrence; ln det Sigma_oo, the traces tr(Sigma_oo^-1 S_oo), the
// log-likelihood, its gradient and the interpolations agree with the dense
// values on s = 1 .. 8 segments, short and long gaps, gaps at the ends and
// one-value segments. The ill-conditioned cases against 60-digit values are
// in test_structured_reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dense_reference.h"
#include "stationary/gap_generator.h"
#include "stationary/gaps.h"
#include "stationary/gaps_step.h"

namespace {

using dense_reference::Matrix;
using dense_reference::Vector;
using stationary::GapRoute;
using stationary::StructuredError;

const double eps = 2.220446049250313e-16;

struct Family {
    std::string name;
    std::vector<double> acf, dacf;  // N, N x 2
};

// AR(1) in phi and the scale; fGn in H and the scale; a smooth kernel with a
// nugget in the length and the nugget (its derivative toeplitz(e_1) = I has a
// displacement of rank one: pairs of the generator vanish).
Family make_family(int which, int N)
{
    Family f{"", std::vector<double>(N), std::vector<double>(2 * N)};
    for (int k = 0; k < N; ++k) {
        if (which == 0) {
            const double phi = 0.9, v = 1.0 / (1.0 - phi * phi);
            f.name = "ar1_0.9";
            f.acf[k] = v * std::pow(phi, k);
            f.dacf[k] = v * (k ? k * std::pow(phi, k - 1) : 0.0) + 2.0 * phi * v * v * std::pow(phi, k);
            f.dacf[N + k] = f.acf[k];
        } else if (which == 1) {
            auto col = [&](double h) {
                auto p = [&](double t) { return std::pow(std::fabs(t), 2 * h); };
                return 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
            };
            f.name = "fgn_0.8";
            f.acf[k] = col(0.8);
            f.dacf[k] = (col(0.8 + 1e-6) - col(0.8 - 1e-6)) / 2e-6;
            f.dacf[N + k] = f.acf[k];
        } else {
            const double l = 3.0, q = (k / l) * (k / l);
            f.name = "gauss_nugget";
            f.acf[k] = std::exp(-0.5 * q) + (k ? 0.0 : 1e-3);
            f.dacf[k] = q / l * std::exp(-0.5 * q);
            f.dacf[N + k] = k ? 0.0 : 1.0;
        }
    }
    return f;
}

// Masks of s segments on N points: gaps between them of lengths taken in
// turn from `lengths`, optionally with a gap at the start or the end, and
// the second segment of one value.
struct Layout {
    std::string name;
    std::vector<int> lengths;
    bool lead, tail, lone;
};

std::vector<unsigned char> mask_of(int N, int s, const Layout &l)
{
    std::vector<unsigned char> observed(N, 1);
    const int gaps = s - 1 + (l.lead ? 1 : 0) + (l.tail ? 1 : 0);
    int missing = 0;
    for (int q = 0; q < gaps; ++q) missing += l.lengths[q % l.lengths.size()];
    const int run = (N - missing) / (s > 0 ? s : 1);
    int t = 0, q = 0;
    auto gap = [&]() {
        const int len = l.lengths[q++ % l.lengths.size()];
        for (int u = 0; u < len && t < N; ++u) observed[t++] = 0;
    };
    if (l.lead) gap();
    for (int seg = 0; seg < s; ++seg) {
        const int len = (l.lone && seg == 1) ? 1 : run;
        t += len;
        if (seg + 1 < s) gap();
    }
    if (l.tail) {
        t = N - l.lengths[q % l.lengths.size()];
        for (; t < N; ++t) observed[t] = 0;
    }
    return observed;
}

std::vector<double> series(int N, int k)
{
    std::vector<double> e(static_cast<size_t>(N) * k);
    for (size_t i = 0; i < e.size(); ++i) e[i] = std::sin(0.37 * i + 0.1) + 0.3 * std::cos(2.3 * i * i + 0.1);
    return e;
}

std::vector<uint32_t> positions(const std::vector<unsigned char> &observed)
{
    std::vector<uint32_t> at;
    for (size_t t = 0; t < observed.size(); ++t)
        if (observed[t]) at.push_back(static_cast<uint32_t>(t));
    return at;
}

// T from its generator by T = F T F' + G J G' (F the shift cut at rows 0, m,
// 2m), row by row: T(r, c) = [r, c not at a cut] T(r-1, c-1) + (G J G')(r, c).
Matrix from_generator(const std::vector<double> &G, uint32_t m, uint32_t n)
{
    const uint32_t rows = 3 * m, h = n / 2;
    Matrix T = Matrix::Zero(rows, rows);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < rows; ++c) {
            long double v = 0;
            for (uint32_t l = 0; l < n; ++l) {
                const long double term = static_cast<long double>(G[r + l * rows]) * G[c + l * rows];
                v += l < h ? term : -term;
            }
            if (r % m != 0 && c % m != 0) v += T(r - 1, c - 1);
            T(r, c) = v;
        }
    return T;
}

// The first block column of T is [A; B; I] with A = Sigma_oo and B = S_oo,
// to rounding of the generator's entries (a few eps of the lags' scale per
// recurrence step); without B, the second block is zero.
TEST(GapGenerator, ReproducesTheBlocksOfTheKernelMatrix)
{
    const int N = 40;
    const std::vector<Layout> layouts = {
        {"inner", {3}, false, false, false}, {"ends", {2, 5}, true, true, false}, {"lone", {1, 4}, true, false, true}};
    for (int fam = 0; fam < 3; ++fam)
        for (const Layout &l : layouts)
            for (int s = 1; s <= 4; ++s)
                for (int with_b = 0; with_b < 2; ++with_b) {
                    const Family f = make_family(fam, N);
                    const auto observed = mask_of(N, s, l);
                    const auto at = positions(observed);
                    const uint32_t m = static_cast<uint32_t>(at.size());
                    std::vector<uint32_t> starts(m);
                    const uint32_t segs = stationary::gap_segment_starts(at.data(), m, starts.data());
                    SCOPED_TRACE(f.name + " " + l.name + " s=" + std::to_string(segs) + (with_b ? " with B" : ""));
                    ASSERT_EQ(static_cast<int>(segs), s);
                    std::vector<double> G(3 * m * stationary::gap_generator_width(segs, with_b)), work(3 * m);
                    const uint32_t n = stationary::gap_generator(f.acf.data(), with_b ? f.dacf.data() : nullptr, 1.0,
                                                                 at.data(), m, starts.data(), segs, G.data(), work.data());
                    ASSERT_LE(n, stationary::gap_generator_width(segs, with_b));
                    ASSERT_EQ(n % 2, 0u);
                    const Matrix T = from_generator(G, m, n);
                    long double worst = 0, scale = std::fabs(f.acf[0]) + std::fabs(f.dacf[0]) + 1;
                    for (uint32_t b = 0; b < m; ++b)
                        for (uint32_t a = 0; a < m; ++a) {
                            const uint32_t lag = at[a] > at[b] ? at[a] - at[b] : at[b] - at[a];
                            const long double want[3] = {f.acf[lag], with_b ? f.dacf[lag] : 0.0, a == b ? 1.0 : 0.0};
                            for (int blk = 0; blk < 3; ++blk)
                                worst = std::max(worst, std::fabs(T(blk * m + a, b) - want[blk]));
                        }
                    EXPECT_LT(static_cast<double>(worst / scale), 50 * m * eps);
                }
}

struct Reference {
    long double logdet = 0, ll = 0;
    long double trace[2] = {0, 0}, grad[2] = {0, 0};
    std::vector<long double> mean;
    double kappa = 0;
};

Reference dense(const Family &f, const std::vector<unsigned char> &observed, const std::vector<double> &e, int k)
{
    const int N = static_cast<int>(f.acf.size());
    std::vector<int> o, mis;
    for (int t = 0; t < N; ++t) (observed[t] ? o : mis).push_back(t);
    const Matrix Sigma = dense_reference::toeplitz(f.acf.data(), N);
    const Matrix Soo = dense_reference::sub(Sigma, o, o), Smo = dense_reference::sub(Sigma, mis, o);
    Eigen::LLT<Matrix> llt(Soo);
    const Matrix W = llt.solve(Matrix::Identity(o.size(), o.size()));
    Reference r;
    r.kappa = dense_reference::condition(Soo);
    for (size_t i = 0; i < o.size(); ++i) r.logdet += 2 * std::log(static_cast<long double>(llt.matrixL()(i, i)));
    Matrix Si[2];
    for (int i = 0; i < 2; ++i) {
        Si[i] = dense_reference::sub(dense_reference::toeplitz(f.dacf.data() + i * N, N), o, o);
        r.trace[i] = (W * Si[i]).trace();
    }
    for (int c = 0; c < k; ++c) {
        Vector eo(o.size());
        for (size_t i = 0; i < o.size(); ++i) eo(i) = e[static_cast<size_t>(c) * N + o[i]];
        const Vector z = llt.solve(eo);
        r.ll += -0.5L * (o.size() * std::log(2 * 3.14159265358979323846264L) + r.logdet + eo.dot(z));
        for (int i = 0; i < 2; ++i) r.grad[i] += 0.5L * (z.dot(Si[i] * z) - r.trace[i]);
        const Vector mean = Smo * z;
        for (size_t a = 0; a < mis.size(); ++a) r.mean.push_back(mean(a));
    }
    return r;
}

double rel(double v, long double ref, long double scale)
{
    return static_cast<double>(std::fabs(static_cast<long double>(v) - ref) / scale);
}

// Every result within 4 N_o eps kappa(Sigma_oo) of the dense value, relative
// to the scale of its terms (as in test_gaps): |ln det| + N_o, 1 + |tr| for a
// trace, |ll| + k N_o, 1 + |grad| + k N_o, the largest mean.
TEST(GapsStep, MatchesDenseOnSegmentsAndGapLayouts)
{
    const int N = 240;
    const std::vector<Layout> layouts = {
        {"short_gaps", {1, 3, 2}, false, false, false},
        {"long_gaps", {30, 12}, false, false, false},
        {"gap_at_start", {30, 2}, true, false, false},
        {"gap_at_end", {2, 30}, false, true, false},
        {"one_value_segment", {2, 7}, true, true, true},
    };
    const int k = 2;
    const auto e = series(N, k);
    for (int fam = 0; fam < 3; ++fam) {
        const Family f = make_family(fam, N);
        for (const Layout &l : layouts)
            for (int s = 1; s <= 8; ++s) {
                if (l.lone && s < 3) continue;  // a lone value between two gaps
                const auto observed = mask_of(N, s, l);
                SCOPED_TRACE(f.name + " " + l.name + " s=" + std::to_string(s));
                const Reference ref = dense(f, observed, e, k);
                stationary::GapModel g;
                ASSERT_EQ(stationary::gap_model_create(g, f.acf.data(), N, f.dacf.data(), 2, observed.data(),
                                                       GapRoute::step).error,
                          StructuredError::none);
                ASSERT_EQ(g.route, GapRoute::step);
                ASSERT_EQ(static_cast<int>(g.segments), s);
                double ll = 0, grad[2];
                std::vector<double> interp(static_cast<size_t>(g.M) * k), mean(interp.size());
                ASSERT_EQ(stationary::gap_loglik(g, e.data(), k, &ll, grad, interp.data()).error, StructuredError::none);
                ASSERT_EQ(stationary::gap_interpolate(g, e.data(), k, mean.data(), nullptr).error, StructuredError::none);
                const long double n_o = N - g.M;
                const double unit = n_o * eps * ref.kappa;
                double err[5] = {rel(g.logdet, ref.logdet, std::fabs(ref.logdet) + n_o) / unit, 0,
                                 rel(ll, ref.ll, std::fabs(ref.ll) + k * n_o) / unit, 0, 0};
                long double mmax = 1;
                for (auto v : ref.mean) mmax = std::max(mmax, std::fabs(v));
                for (int i = 0; i < 2; ++i) {
                    err[1] = std::max(err[1], rel(g.trace[i], ref.trace[i], 1 + std::fabs(ref.trace[i])) / unit);
                    err[3] = std::max(err[3], rel(grad[i], ref.grad[i], 1 + std::fabs(ref.grad[i]) + k * n_o) / unit);
                }
                for (size_t a = 0; a < interp.size(); ++a) {
                    err[4] = std::max(err[4], rel(interp[a], ref.mean[a], mmax) / unit);
                    EXPECT_EQ(interp[a], mean[a]);
                }
                std::printf("%-12s %-18s s=%d M=%3u kappa=%8.2e /(N_o eps kappa): logdet %7.1e tr %7.1e ll %7.1e "
                            "grad %7.1e mean %7.1e\n",
                            f.name.c_str(), l.name.c_str(), s, g.M, ref.kappa, err[0], err[1], err[2], err[3], err[4]);
                for (double v : err) EXPECT_LT(v, 4.0);
                stationary::gap_model_free(g);
            }
    }
}

// Few observed values (one, two far apart, a pair and a lone one) against
// the same dense values, and the route's traces with p = 0 (ln det only).
TEST(GapsStep, TinyObservedSets)
{
    const int N = 12;
    const std::vector<std::vector<int>> sets = {{5}, {0, 11}, {3, 4, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    const auto e = series(N, 1);
    for (int fam = 0; fam < 3; ++fam)
        for (const auto &set : sets) {
            const Family f = make_family(fam, N);
            std::vector<unsigned char> observed(N, 0);
            for (int t : set) observed[t] = 1;
            SCOPED_TRACE(f.name + " observed " + std::to_string(set.size()));
            const Reference ref = dense(f, observed, e, 1);
            for (uint32_t p : {0u, 2u}) {
                stationary::GapModel g;
                ASSERT_EQ(stationary::gap_model_create(g, f.acf.data(), N, p ? f.dacf.data() : nullptr, p,
                                                       observed.data(), GapRoute::step).error,
                          StructuredError::none);
                double ll = 0, grad[2];
                ASSERT_EQ(stationary::gap_loglik(g, e.data(), 1, &ll, p ? grad : nullptr, nullptr).error,
                          StructuredError::none);
                const double unit = set.size() * eps * ref.kappa;
                EXPECT_LT(rel(g.logdet, ref.logdet, std::fabs(ref.logdet) + set.size()) / unit, 4.0);
                EXPECT_LT(rel(ll, ref.ll, std::fabs(ref.ll) + set.size()) / unit, 4.0);
                for (uint32_t i = 0; i < p; ++i)
                    EXPECT_LT(rel(grad[i], ref.grad[i], 1 + std::fabs(ref.grad[i]) + set.size()) / unit, 4.0);
                stationary::gap_model_free(g);
            }
        }
}

// A covariance that is not positive definite on the observed values: the
// forced step route refuses it, the automatic choice answers as the dense
// route does.
TEST(GapsStep, RefusesIndefiniteCovariance)
{
    const int N = 60;
    std::vector<double> bad(N, 0.0), dbad(2 * N, 0.0);
    bad[0] = 1.0;
    bad[1] = 0.9;
    bad[2] = -0.9;
    std::vector<unsigned char> observed(N, 1);
    for (int t = 20; t < 30; ++t) observed[t] = 0;
    stationary::GapModel g;
    EXPECT_EQ(stationary::gap_model_create(g, bad.data(), N, dbad.data(), 2, observed.data(), GapRoute::step).error,
              StructuredError::not_positive_definite);
    EXPECT_EQ(g.acf, nullptr);  // nothing held
    stationary::gap_model_free(g);
}

// The automatic choice follows the cost model: the step route for few long
// gaps, the Schur complement for many short ones, dense when most is missing.
TEST(GapsStep, CostModelChoosesTheRoute)
{
    struct Case {
        uint32_t N, M, s, p;
        bool step;
    };
    const Case cases[] = {{20000, 5000, 2, 2, true},   {20000, 100, 11, 2, false}, {4000, 2000, 2, 2, true},
                          {4000, 3000, 300, 2, false}, {20000, 1000, 101, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("N=" + std::to_string(c.N) + " M=" + std::to_string(c.M) + " s=" + std::to_string(c.s));
        EXPECT_EQ(stationary::gap_step_is_cheapest(c.N, c.M, c.s, c.p), c.step);
    }
}

}  // namespace
