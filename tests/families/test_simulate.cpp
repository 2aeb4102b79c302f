// Exact simulation: reproducibility of the generator and of the series, the
// sample autocovariances of many draws against the model (a test with a
// stated false-alarm rate, deterministic since seeded), the fallback when the
// circulant embedding is not nonnegative, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "stationary/simulate.h"

namespace {

using namespace stationary;

std::vector<double> acf_of(const char *text, const std::vector<double> &theta, uint32_t N)
{
    CovarianceTerms s;
    EXPECT_TRUE(covname_parse(text, &s));
    std::vector<double> acf(N);
    EXPECT_EQ(covariance_acf(s, theta.data(), N, acf.data(), nullptr, nullptr).error, FamilyError::none);
    return acf;
}

// The largest |z| over lags h < H of the pooled sample autocovariance
//   c_h = sum_c sum_t x_t x_(t+h) / (K (N - h))   (known zero mean)
// against acf, with its exact variance under the model (Isserlis):
//   var(sum_t x_t x_(t+h)) = sum_(t,s) acf(t-s)^2 + acf(t-s+h) acf(t-s-h).
double worst_z(const std::vector<double> &x, uint32_t N, uint32_t K, const std::vector<double> &acf, uint32_t H)
{
    auto c = [&](long d) { return acf[static_cast<size_t>(d < 0 ? -d : d)]; };
    double worst = 0;
    for (uint32_t h = 0; h < H; ++h) {
        double sum = 0;
        for (uint32_t k = 0; k < K; ++k)
            for (uint32_t t = 0; t + h < N; ++t) sum += x[t + size_t(N) * k] * x[t + h + size_t(N) * k];
        const uint32_t n = N - h;
        double var = 0;
        for (long t = 0; t < long(n); ++t)
            for (long s = 0; s < long(n); ++s) {
                const long d = t - s;
                const double cross = (std::labs(d + long(h)) < long(N) && std::labs(d - long(h)) < long(N))
                                         ? c(d + long(h)) * c(d - long(h)) : 0.0;
                var += c(d) * c(d) + cross;
            }
        const double z = (sum / (double(K) * n) - acf[h]) / std::sqrt(var / K) * n;
        worst = std::max(worst, std::fabs(z));
    }
    return worst;
}

// Bonferroni over H = 10 lags, two-sided normal: P(max |z| > 3.89) <= 1e-3
// for a correct simulator (K = 2000 series make the normal limit close).
const double z_limit = 3.89;
const uint32_t H = 10;

TEST(Simulate, SampleAutocovariancesMatchTheModel)
{
    const struct {
        const char *covname;
        std::vector<double> theta;
        uint32_t N;
    } cases[] = {
        {"ar1", {0.7, 1.0}, 64},
        {"fgn", {0.85, 2.0}, 100},
        {"fgn", {0.2, 1.0}, 64},
        {"arfima(1,0)", {0.5, 0.3, 1.0}, 80},
        {"arma(2,1)", {1.2, -0.5, 0.3, 1.0}, 64},
        {"matern + nugget", {1.5, 8.0, 1.0, 0.1}, 64},
        {"powexp", {6.0, 1.2, 1.0}, 50},
        {"sqexp", {5.0, 1.0}, 40},
    };
    const uint32_t K = 2000;
    for (const auto &c : cases) {
        CovarianceTerms s;
        ASSERT_TRUE(covname_parse(c.covname, &s));
        std::vector<double> x(size_t(c.N) * K);
        SimulationReport rep;
        const SimulationStatus st = simulate_family(s, c.theta.data(), c.N, K, 20261226, x.data(), &rep);
        ASSERT_EQ(st.error, SimulationError::none) << c.covname;
        const std::vector<double> acf = acf_of(c.covname, c.theta, c.N);
        const double z = worst_z(x, c.N, K, acf, H);
        std::printf("  %-16s N %3u  %s L = %u  min eig %.1e  max |z| %.2f\n", c.covname, c.N,
                    rep.method == SimulationMethod::circulant ? "circulant" : "levinson", rep.embedding,
                    rep.min_eigenvalue, z);
        EXPECT_LT(z, z_limit) << c.covname;
        // The same draws against a model 10% off in scale must fail: the test has power.
        std::vector<double> off = acf;
        for (double &v : off) v *= 1.10;
        EXPECT_GT(worst_z(x, c.N, K, off, H), z_limit) << c.covname;
    }
}

// An embedding with a negative eigenvalue: the autocovariance of AR(1) at
// phi = 0.99 given as N = 40 values (zero beyond) is not embeddable; the
// series come from the exact Durbin-Levinson recursion instead, and pass the
// same test.
TEST(Simulate, NegativeEmbeddingFallsBackToLevinson)
{
    const uint32_t N = 40, K = 2000;
    const std::vector<double> acf = acf_of("ar1", {0.99, 1.0}, N);
    std::vector<double> x(size_t(N) * K);
    SimulationReport rep;
    ASSERT_EQ(simulate_acf(acf.data(), N, K, 7, x.data(), &rep).error, SimulationError::none);
    EXPECT_EQ(rep.method, SimulationMethod::levinson);
    EXPECT_LT(rep.min_eigenvalue, -1e-13);
    const double z = worst_z(x, N, K, acf, H);
    std::printf("  levinson fallback: min eig %.2e, max |z| %.2f\n", rep.min_eigenvalue, z);
    EXPECT_LT(z, z_limit);
    // The Durbin-Levinson draws and the circulant draws of an embeddable acf
    // describe the same law (both pass), and the recursion refuses an acf
    // that is not positive definite, naming the step.
    const double bad[3] = {1.0, 0.9, 0.0};  // eigenvalues 1 -+ 0.9 sqrt(2)
    std::vector<double> y(3);
    const SimulationStatus st = simulate_levinson(bad, 3, 1, 1, y.data());
    EXPECT_EQ(st.error, SimulationError::not_positive_definite);
    EXPECT_EQ(st.detail, 2.0);
    std::vector<double> w(size_t(N) * K);
    const std::vector<double> ok = acf_of("ar1", {0.6, 1.0}, N);
    ASSERT_EQ(simulate_levinson(ok.data(), N, K, 9, w.data()).error, SimulationError::none);
    EXPECT_LT(worst_z(w, N, K, ok, H), z_limit);
}

TEST(Simulate, ReproducibleAndIndependentOfTheSeriesCount)
{
    CovarianceTerms s;
    ASSERT_TRUE(covname_parse("fgn", &s));
    const double theta[2] = {0.7, 1.0};
    const uint32_t N = 1000;
    std::vector<double> a(N * 5), b(N * 5), c(N * 2), d(N * 5);
    ASSERT_EQ(simulate_family(s, theta, N, 5, 42, a.data(), nullptr).error, SimulationError::none);
    ASSERT_EQ(simulate_family(s, theta, N, 5, 42, b.data(), nullptr).error, SimulationError::none);
    ASSERT_EQ(simulate_family(s, theta, N, 2, 42, c.data(), nullptr).error, SimulationError::none);
    ASSERT_EQ(simulate_family(s, theta, N, 5, 43, d.data(), nullptr).error, SimulationError::none);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(a.data(), c.data(), c.size() * sizeof(double)), 0);
    EXPECT_NE(a[0], d[0]);
    EXPECT_NE(a[0], a[N]);  // the series differ
}

// The normal draws are the same bits on every target: the first draws of
// seed 1, series 0 and 3, as recorded on x86-64 Linux.
TEST(Simulate, NormalDrawsAreFixedBits)
{
    NormalStream g;
    normal_stream_seed(g, 1, 0);
    const double first[4] = {normal_stream_normal(g), normal_stream_normal(g), normal_stream_normal(g),
                             normal_stream_normal(g)};
    normal_stream_seed(g, 1, 3);
    const double other = normal_stream_normal(g);
    for (double v : first) std::printf("  %a", v);
    std::printf("  | %a\n", other);
    const double expected[4] = {0x1.235fee1fb295fp-2, -0x1.fc80e23566ca6p-2, -0x1.659893196cf2cp-7, -0x1.043b77f1949b4p+0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i], expected[i]) << i;
    EXPECT_EQ(other, -0x1.031ac57729eecp-3);
    // And they are standard normal: mean and variance of 10^6 draws within 5 sigma.
    normal_stream_seed(g, 2, 0);
    double m = 0, v = 0;
    const int n = 1000000;
    for (int i = 0; i < n; ++i) {
        const double z = normal_stream_normal(g);
        m += z;
        v += z * z;
    }
    m /= n;
    v = v / n - m * m;
    EXPECT_LT(std::fabs(m), 5.0 / std::sqrt(double(n)));
    EXPECT_LT(std::fabs(v - 1.0), 5.0 * std::sqrt(2.0 / n));
}

TEST(Simulate, BadInputsAreRefused)
{
    std::vector<double> x(10);
    const double zero[2] = {0.0, 0.0}, nan[2] = {1.0, NAN};
    EXPECT_EQ(simulate_acf(zero, 2, 1, 1, x.data(), nullptr).error, SimulationError::bad_input);
    EXPECT_EQ(simulate_acf(nan, 2, 1, 1, x.data(), nullptr).error, SimulationError::bad_input);
    EXPECT_EQ(simulate_acf(nan, 0, 1, 1, x.data(), nullptr).error, SimulationError::bad_input);
    CovarianceTerms s;
    ASSERT_TRUE(covname_parse("fgn", &s));
    const double theta[2] = {1.2, 1.0};
    const SimulationStatus st = simulate_family(s, theta, 5, 1, 1, x.data(), nullptr);
    EXPECT_EQ(st.error, SimulationError::family);
    EXPECT_EQ(st.family_status.error, FamilyError::bad_parameter);
}

}  // namespace
