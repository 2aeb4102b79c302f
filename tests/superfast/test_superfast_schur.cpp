// The superfast engine against dense references and the step engine: ln|det A|,
// the pivots, the negative pivot count and x = A^-1 e0 over every size class
// (0, 1, 2, odd, around the leaf size, non-powers of two), leaf sizes, and
// the failure modes (indefinite, zero pivot, NaN and Inf).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

#include "core/fft.h"
#include "core/superfast_schur.h"
#include "modules/gen_fastterms/trace_invfast3.h"
#include "support/random_matrices.h"
#include "toeplitz_cases.h"

namespace {

using namespace superfast_test;

constexpr double eps = std::numeric_limits<double>::epsilon();

struct Factored {
    core::ScratchStatus status;
    core::ToeplitzFactors factors;
    std::vector<double> x, pivots;
};

Factored run(const Column &a, uint32_t leaf = 0)
{
    const uint32_t m = static_cast<uint32_t>(a.size());
    Factored r{{}, {}, std::vector<double>(m), std::vector<double>(m)};
    r.status = core::superfast_toeplitz(a.data(), m, &r.factors, r.x.data(), r.pivots.data(), leaf);
    return r;
}

// A well-conditioned SPD column (AR(1) with phi = 0.5 plus a decaying
// oscillation), condition about 10.
Column smooth_column(uint32_t m)
{
    Column a(m);
    for (uint32_t k = 0; k < m; ++k)
        a[k] = std::pow(0.5, k) + (k == 0 ? 0.5 : 0.0) + 0.1 * std::cos(0.7 * k) / (1.0 + k);
    return a;
}

// Every size class, each with the default leaf and leaves around it; the
// tolerance is a multiple of m*eps*cond (cond about 10 here).
TEST(SuperfastSchur, MatchesLevinsonReferenceAtEverySize)
{
    const uint32_t sizes[] = {1, 2, 3, 4, 5, 7, 8, 31, 63, 64, 65, 66, 127, 128, 129, 200, 255,
                              256, 257, 511, 1000, 1023, 1024, 1025, 2047, 3001, 5000};
    const uint32_t leaves[] = {0, 1, 2, 7, 16, 63, 64, 65, 100000};
    for (uint32_t m : sizes) {
        const Column a = smooth_column(m);
        const Reference ref = levinson_reference(a);
        const double tol = 10.0 * m * eps * 10.0;
        for (uint32_t leaf : leaves) {
            if (m > 1500 && leaf != 0 && leaf != 16) continue;  // the O(m^2) leaves are slow
            SCOPED_TRACE(testing::Message() << "m = " << m << ", leaf = " << leaf);
            const Factored r = run(a, leaf);
            ASSERT_TRUE(r.status.ok);
            EXPECT_EQ(r.factors.neg_pivots, 0u);
            EXPECT_LE(relative_error(r.factors.logdet, ref.logdet), tol);
            EXPECT_LE(relative_error(r.x.data(), ref.x), tol);
            double worst = 0;
            for (uint32_t k = 0; k < m; ++k)
                worst = std::fmax(worst, relative_error(r.pivots[k], ref.pivots[k]));
            EXPECT_LE(worst, tol);
        }
    }
}

TEST(SuperfastSchur, EmptyMatrixHasNoFactorsAndTouchesNothing)
{
    core::ToeplitzFactors f{1.0, 7};
    double x = 42.0;
    const core::ScratchStatus s = core::superfast_toeplitz(nullptr, 0, &f, &x, nullptr, 0);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(f.logdet, 0.0);
    EXPECT_EQ(f.neg_pivots, 0u);
    EXPECT_EQ(x, 42.0);
}

TEST(SuperfastSchur, OrderOneAndTwoAreTheClosedForms)
{
    const Factored one = run({-4.0});
    ASSERT_TRUE(one.status.ok);
    EXPECT_DOUBLE_EQ(one.factors.logdet, std::log(4.0));
    EXPECT_EQ(one.factors.neg_pivots, 1u);
    EXPECT_DOUBLE_EQ(one.x[0], -0.25);

    // [2 1; 1 2]: pivots 2, 3/2; inverse first column [2, -1]/3.
    const Factored two = run({2.0, 1.0});
    ASSERT_TRUE(two.status.ok);
    EXPECT_NEAR(two.factors.logdet, std::log(3.0), 4 * eps);
    EXPECT_NEAR(two.pivots[1], 1.5, 4 * eps);
    EXPECT_NEAR(two.x[0], 2.0 / 3.0, 4 * eps);
    EXPECT_NEAR(two.x[1], -1.0 / 3.0, 4 * eps);
}

// x and pivots may be left out; the other results do not change.
TEST(SuperfastSchur, OptionalResultsChangeNothingElse)
{
    const Column a = smooth_column(777);
    const Factored full = run(a, 16);
    core::ToeplitzFactors f{};
    ASSERT_TRUE(core::superfast_toeplitz(a.data(), 777, &f, nullptr, nullptr, 16).ok);
    EXPECT_EQ(f.logdet, full.factors.logdet);
    EXPECT_EQ(f.neg_pivots, full.factors.neg_pivots);
}

// gen_fastterms' kernel on T = [A, I; I, 0] (N = 2m, blocks {0, m}) gives
// ln|det A| and w = -A^-1 v; with v = e0, w = -x. Its generator, from
// D(T) = w0*e0' + e0*w0' with w0 = [a0/2, a1 .. a_{m-1}, 1, 0 ..]:
// G = [(w0 + e0), (w0 - e0)] / sqrt(2), J = diag(1, -1).
TEST(SuperfastSchur, AgreesWithTheStepEngine)
{
    auto rng = testing_support::seeded_rng("SuperfastSchur.AgreesWithTheStepEngine");
    for (uint32_t m : {2u, 3u, 64u, 65u, 130u, 999u, 2500u}) {
        SCOPED_TRACE(testing::Message() << "m = " << m);
        Column a = ar1(m, 0.8);
        for (uint32_t k = 1; k < m; ++k) a[k] += 0.01 * (static_cast<double>(rng() >> 11) * 0x1.0p-53);
        a[0] += 0.02 * m;  // keep it diagonally dominant after the noise
        const uint32_t N = 2 * m;
        std::vector<double> G(2 * static_cast<size_t>(N), 0.0), v(m, 0.0), w(m, 0.0);
        const double s = 1.0 / std::sqrt(2.0);
        for (uint32_t r = 0; r < N; ++r) {
            const double w0 = r == 0 ? a[0] / 2 : r < m ? a[r] : r == m ? 1.0 : 0.0;
            const double e0 = r == 0 ? 1.0 : 0.0;
            G[r] = (w0 + e0) * s;
            G[r + N] = (w0 - e0) * s;
        }
        v[0] = 1.0;
        double r1 = 0, r2 = 0, r3 = 0, r4 = 0;
        ASSERT_TRUE(gen_fastterms::trace_invfast3(N, 2, G.data(), v.data(),
                                                  gen_fastterms::Results{&r1, &r2, &r3, &r4, w.data()})
                        .ok);
        const Factored r = run(a);
        ASSERT_TRUE(r.status.ok);
        const double tol = 10.0 * m * eps * 10.0;
        EXPECT_LE(std::fabs(r.factors.logdet - r1) / std::fabs(r1), tol);
        double num = 0, den = 0;
        for (uint32_t j = 0; j < m; ++j) {
            num += (r.x[j] + w[j]) * (r.x[j] + w[j]);
            den += w[j] * w[j];
        }
        EXPECT_LE(std::sqrt(num / den), tol);
    }
}

// Indefinite but strongly regular: the count of negative pivots is the
// number of negative eigenvalues (Sylvester), ln|det| the dense one.
TEST(SuperfastSchur, IndefiniteMatricesCountTheirNegativePivots)
{
    auto rng = testing_support::seeded_rng("SuperfastSchur.IndefiniteMatrices");
    for (uint32_t m : {5u, 40u, 150u, 301u}) {
        for (double diag : {-3.0, 0.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << "m = " << m << ", a0 = " << diag);
            const Column a = random_column(m, diag, rng);
            const Eigen::MatrixXd A = dense_toeplitz(a);
            Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(A, Eigen::EigenvaluesOnly);
            const Eigen::VectorXd ev = es.eigenvalues();
            uint32_t negative = 0;
            for (Eigen::Index i = 0; i < ev.size(); ++i) negative += ev[i] < 0;
            const double logdet = ev.array().abs().log().sum();
            const Reference ref = levinson_reference(a);
            double smallest = 1e300;  // how close to a breakdown the recursion came
            for (long double d : ref.pivots) smallest = std::fmin(smallest, std::fabs(static_cast<double>(d)));
            if (smallest < 1e-8) continue;
            const Factored r = run(a, 8);
            ASSERT_TRUE(r.status.ok);
            EXPECT_EQ(r.factors.neg_pivots, negative);
            EXPECT_EQ(r.factors.neg_pivots, ref.neg_pivots);
            const double cond = ev.cwiseAbs().maxCoeff() / ev.cwiseAbs().minCoeff();
            EXPECT_NEAR(r.factors.logdet, logdet, 100.0 * m * eps * cond * std::fmax(1.0, std::fabs(logdet)));
        }
    }
}

// A zero pivot (a0 = 0, or the singular all-ones matrix, d_1 = 0) and NaN or
// Inf anywhere: non-finite results, a normal return, no crash.
TEST(SuperfastSchur, BreakdownAndNonFiniteInputGiveNonFiniteResults)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Column a;
    };
    std::vector<Case> cases = {
        {"a0 = 0", {0.0, 1.0, 0.5}},
        {"all ones (d_1 = 0)", Column(300, 1.0)},
        {"NaN at the start", {nan, 0.5, 0.25, 0.1}},
        {"NaN deep inside", smooth_column(500)},
        {"Inf deep inside", smooth_column(500)},
        {"-Inf a0", {-inf, 0.5}},
    };
    cases[3].a[321] = nan;
    cases[4].a[400] = inf;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Factored r = run(c.a, 16);
        ASSERT_TRUE(r.status.ok);
        EXPECT_FALSE(std::isfinite(r.factors.logdet));
        bool all_finite = true;
        for (double v : r.x) all_finite = all_finite && std::isfinite(v);
        EXPECT_FALSE(all_finite);
    }
}

}  // namespace

namespace {

// Calls from several threads at once (plans are made under a lock) give
// the results of one thread alone, to the bit.
TEST(SuperfastSchur, ConcurrentCallsGiveTheSameResults)
{
    const uint32_t sizes[] = {100, 1000, 4097, 20000};
    std::vector<Factored> alone;
    for (uint32_t m : sizes) alone.push_back(run(fgn(m, 0.9)));
    std::vector<std::thread> threads;
    std::vector<int> same(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            int ok = 1;
            for (int rep = 0; rep < 3; ++rep) {
                const size_t i = static_cast<size_t>(t + rep) % 4;
                const Factored r = run(fgn(sizes[i], 0.9));
                ok &= r.status.ok && r.factors.logdet == alone[i].factors.logdet && r.x == alone[i].x;
            }
            same[static_cast<size_t>(t)] = ok;
        });
    for (auto &th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(same[static_cast<size_t>(t)], 1) << "thread " << t;
}

}  // namespace

namespace {

// Large orders with a closed form: the AR(1) covariance phi^|i-j|/(1-phi^2)
// has pivots d_0 = 1/(1-phi^2), d_k = 1 after it, so ln det A = -ln(1-phi^2),
// and A^-1 e0 = [1, -phi, 0, ..., 0].
TEST(SuperfastSchur, LargeAutoregressiveOrdersMatchTheClosedForm)
{
    for (uint32_t m : {100003u, 1u << 20}) {
        for (double phi : {0.5, -0.9, 0.99}) {
            SCOPED_TRACE(testing::Message() << "m = " << m << ", phi = " << phi);
            const Factored r = run(ar1(m, phi));
            ASSERT_TRUE(r.status.ok);
            const double cond = std::pow((1 + std::fabs(phi)) / (1 - std::fabs(phi)), 2);
            const double logdet = -std::log((1 - phi) * (1 + phi));
            // Absolute: the m pivots' logarithms each within a few eps*cond.
            EXPECT_NEAR(r.factors.logdet, logdet, 10.0 * m * eps * cond);
            double err = std::fabs(r.x[0] - 1.0) + std::fabs(r.x[1] + phi);
            for (uint32_t j = 2; j < m; ++j) err = std::fmax(err, std::fabs(r.x[j]));
            std::printf("accuracy: AR(1) phi=%g m=%u  |logdet error| %.1e  max |x error| %.1e\n", phi, m,
                        std::fabs(r.factors.logdet - logdet), err);
            EXPECT_LE(err, 100.0 * eps * cond * std::log2(double(m)));
        }
    }
}

// The residual of x at a large order, through an FFT Toeplitz product:
// ||A x - e0|| / (||A||_1 ||x||), fractional Gaussian noise.
TEST(SuperfastSchur, LargeOrderResidualIsSmall)
{
    for (uint32_t m : {65537u, 300000u}) {
        SCOPED_TRACE(testing::Message() << "m = " << m);
        const Column a = fgn(m, 0.9);
        const Factored r = run(a);
        ASSERT_TRUE(r.status.ok);
        std::vector<double> sym(2 * static_cast<size_t>(m) - 1), Ax(3 * static_cast<size_t>(m) - 2);
        for (uint32_t k = 0; k < m; ++k) sym[m - 1 + k] = sym[m - 1 - k] = a[k];
        ASSERT_TRUE(core::fft_convolve(sym.data(), 2 * m - 1, r.x.data(), m, Ax.data()).ok);
        double res = 0, xn = 0, anorm = 0;
        for (uint32_t i = 0; i < m; ++i) {
            const double d = Ax[m - 1 + i] - (i == 0 ? 1.0 : 0.0);
            res += d * d;
            xn += r.x[i] * r.x[i];
        }
        for (double v : sym) anorm += std::fabs(v);
        const double scaled = std::sqrt(res) / (anorm * std::sqrt(xn));
        std::printf("accuracy: fGn H=0.9 m=%u  scaled residual %.1e\n", m, scaled);
        EXPECT_LE(scaled, 100.0 * eps * std::log2(double(m)));
    }
}

}  // namespace
