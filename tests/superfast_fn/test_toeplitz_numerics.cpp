// Levinson-Durbin and the Gohberg-Semencul products against dense Cholesky.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <random>

#include "core/levinson_durbin.h"
#include "core/toeplitz_direct.h"
#include "core/toeplitz_inverse.h"
#include "core/toeplitz_path.h"
#include "toeplitz_cases.h"

namespace {

using namespace toeplitz_cases;

double rel(double got, double want) { return std::fabs(got - want) / std::fabs(want); }
double rel(const Eigen::VectorXd &got, const Eigen::VectorXd &want)
{
    return (got - want).lpNorm<Eigen::Infinity>() / want.lpNorm<Eigen::Infinity>();
}

TEST(ToeplitzNumerics, Probe)
{
    for (int m : {5, 64, 257, 1000}) {
        for (auto a : {ar1(0.5, m), ar1(0.999, m), fgn(0.9, m), gaussian(3.0, 1e-8, m)}) {
            const std::vector<double> v = test_vector(m, 0.3), b = fgn(0.7, m);
            const Dense d = dense(a, v, b);
            std::vector<double> x(m);
            double logdet;
            uint32_t neg;
            core::levinson_durbin(a.data(), m, &logdet, &neg, x.data());
            core::ToeplitzInverse t;
            ASSERT_TRUE(core::toeplitz_inverse_init(t, a.data(), x.data(), b.data(), m).ok);
            std::vector<double> y(m);
            core::apply_inverse(t, v.data(), y.data());
            const double e0 = rel(as_eigen(y), d.solve);
            const double eta = core::refine_solve(t, v.data(), y.data(), 4);
            const double tr = core::trace_inverse(t);
            const double trb = core::trace_inverse_times(t, b.data());
            std::printf("m=%d logdet %.1e solve %.1e->%.1e eta %.1e trace %.1e trB %.1e neg %u\n",
                        m, rel(logdet, d.logdet), e0, rel(as_eigen(y), d.solve), eta,
                        rel(tr, d.trace), rel(trb, d.trace_b), neg);
            core::toeplitz_inverse_free(t);
        }
    }
}

}  // namespace

namespace {

// ln|det A| and the number of negative pivots by Levinson-Durbin in long
// double (64-bit significands).
long double long_double_logdet(const std::vector<double> &a, uint32_t &neg)
{
    using LD = long double;
    const size_t m = a.size();
    std::vector<LD> phi(m, 0), next(m, 0);
    LD p = a[0], logdet = std::log(std::fabs(p));
    neg = p < 0;
    for (size_t k = 1; k < m; ++k) {
        LD num = a[k];
        for (size_t j = 1; j < k; ++j) num -= phi[j] * a[k - j];
        const LD r = num / p;
        for (size_t j = 1; j < k; ++j) next[j] = phi[j] - r * phi[k - j];
        next[k] = r;
        phi.swap(next);
        p *= (1 - r) * (1 + r);
        logdet += std::log(std::fabs(p));
        neg += p < 0;
    }
    return logdet;
}

// The guard on random indefinite columns (a0 = 1, the other entries uniform
// in [-h, h]), where the doubling algorithm loses the pivots of ill-conditioned
// leading minors while one refinement still repairs x: a factorization is
// kept (path 1) only with ln|det A| within 16 m eps relative of the long
// double reference (measured: 5 m eps at worst over more seeds, 1.7 m eps
// here) and with its count of negative pivots; every other one is redone by
// Levinson-Durbin (path 2, its very bits). h = 0.866 (standard deviation 0.5)
// at m = 1024, 1100 gave path 1 with ln|det| off by 6e-9 .. 4e-8 when the
// refined x was checked; h = 0.012 .. 0.02 are mildly indefinite and mostly
// kept.
TEST(ToeplitzGuard, KeepsTheSuperfastLogDetOnlyWithinItsBound)
{
    struct Family {
        double h;
        int m, seeds;
    };
    const Family families[] = {{0.866, 1024, 12}, {0.866, 1100, 12}, {0.02, 1024, 12},
                               {0.02, 1500, 8},   {0.012, 2500, 4}};
    int kept_indefinite = 0, redone = 0;
    double worst = 0;
    for (const Family &fam : families) {
        for (int seed = 0; seed < fam.seeds; ++seed) {
            const int m = fam.m;
            SCOPED_TRACE("h = " + std::to_string(fam.h) + ", m = " + std::to_string(m) +
                         ", seed " + std::to_string(seed));
            std::mt19937_64 rng(static_cast<uint64_t>(1000 * m + seed));
            std::uniform_real_distribution<double> u(-fam.h, fam.h);
            std::vector<double> a(m);
            for (double &v : a) v = u(rng);
            a[0] = 1.0;
            std::vector<double> x(m);
            core::ToeplitzInverse t;
            core::ToeplitzFactor f;
            ASSERT_TRUE(core::toeplitz_prepare(a.data(), nullptr, m, x.data(), t, f).ok);
            core::toeplitz_inverse_free(t);
            if (f.path == core::toeplitz_superfast) {
                uint32_t neg = 0;
                const long double want = long_double_logdet(a, neg);
                EXPECT_EQ(f.neg_pivots, neg);
                const double err = static_cast<double>(std::fabs(f.logdet - want) /
                                                       std::fmax(std::fabs(want), 1.0L));
                EXPECT_LE(err, 16.0 * m * DBL_EPSILON);
                worst = std::fmax(worst, err / (m * DBL_EPSILON));
                if (f.neg_pivots > 0) ++kept_indefinite;
            } else {
                ASSERT_EQ(f.path, core::toeplitz_levinson);
                double logdet;
                uint32_t neg;
                core::levinson_durbin(a.data(), m, &logdet, &neg, x.data());
                EXPECT_EQ(f.logdet, logdet);
                EXPECT_EQ(f.neg_pivots, neg);
                ++redone;
            }
        }
    }
    std::printf("kept with negative pivots: %d, redone by Levinson-Durbin: %d; worst kept ln det "
                "error %.1f m eps\n", kept_indefinite, redone, worst);
    EXPECT_GT(kept_indefinite, 0);  // the check does not merely refuse indefinite A
    EXPECT_GE(redone, 24);          // h = 0.866: none kept
}

// The products term by term, sixteen rows at a time, give the bits of the
// plain loop (each entry summed over j = 0 .. m-1 in order), on orders around
// the block size and up to the largest allowed, with entries of mixed sizes.
TEST(ToeplitzNumerics, DirectProductIsThePlainLoopBitForBit)
{
    std::mt19937_64 rng(20261226);
    std::normal_distribution<double> normal;
    for (uint32_t m : {1u, 2u, 15u, 16u, 17u, 31u, 33u, 100u, 512u, 1000u, core::toeplitz_direct_max}) {
        SCOPED_TRACE("m = " + std::to_string(m));
        std::vector<double> c(m), v(m), want(m), got(m);
        for (uint32_t i = 0; i < m; ++i) {
            c[i] = normal(rng) * std::ldexp(1.0, static_cast<int>(i % 40) - 20);
            v[i] = normal(rng);
        }
        for (uint32_t i = 0; i < m; ++i) {
            double s = 0.0;
            for (uint32_t j = 0; j < m; ++j) s = s + c[i >= j ? i - j : j - i] * v[j];
            want[i] = s;
        }
        core::toeplitz_times_direct(c.data(), m, v.data(), got.data());
        for (uint32_t i = 0; i < m; ++i) ASSERT_EQ(got[i], want[i]) << "i = " << i;
    }
}

// The check's eta_x, with A x formed from the spectrum of x the products
// hold, is backward_error's for the same x to the bit (superfast route, x at
// rounding level, so not refined), on both sides of the term-by-term orders.
TEST(ToeplitzNumerics, CheckEtaIsTheBackwardErrorOfX)
{
    for (int m : {300, 513, 1000, 4099}) {
        for (auto a : {ar1(0.9, m), fgn(0.8, m), gaussian(3.0, 1e-5, m)}) {
            SCOPED_TRACE("m = " + std::to_string(m));
            std::vector<double> x(m), e0(m, 0.0);
            e0[0] = 1.0;
            core::ToeplitzInverse t;
            core::ToeplitzFactor f;
            ASSERT_TRUE(core::toeplitz_prepare(a.data(), nullptr, m, x.data(), t, f).ok);
            EXPECT_EQ(f.path, core::toeplitz_superfast);
            if (f.eta_x <= core::toeplitz_eta_limit(t.L) / 16.0)  // x kept as factored
                EXPECT_EQ(f.eta_x, core::backward_error(t, e0.data(), x.data()));
            else
                ADD_FAILURE() << "x refined: eta_x " << f.eta_x;
            core::toeplitz_inverse_free(t);
        }
    }
}

}  // namespace
