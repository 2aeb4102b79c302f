// Innovations against the dense Cholesky factor, the chi-square tail against
// tabulated quantiles, the Ljung-Box statistic by its formula, and the family
// forecasts against the dense conditional mean and variance.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "stationary/diagnostics.h"
#include "stationary/simulate.h"

namespace {

using namespace stationary;

// The innovations are one-step prediction errors scaled to unit variance, which is what solving L
// x = e with the dense Cholesky factor gives, so two simulated series whitened both ways must
// agree.
TEST(Diagnostics, InnovationsAreTheCholeskyResiduals)
{
    const uint32_t N = 200, K = 2;
    CovarianceTerms s;
    ASSERT_TRUE(covname_parse("arfima(1,0)", &s));
    const double theta[3] = {0.6, 0.3, 1.0};
    std::vector<double> acf(N), e(N * K), u(N * K), u2(N * K);
    ASSERT_EQ(covariance_acf(s, theta, N, acf.data(), nullptr, nullptr).error, FamilyError::none);
    ASSERT_EQ(simulate_acf(acf.data(), N, K, 3, e.data(), nullptr).error, SimulationError::none);
    // The order passed is N, so nothing is truncated and the dense solve is an exact reference.
    ASSERT_TRUE(innovations(acf.data(), N, e.data(), K, N, u.data()));
    Eigen::MatrixXd S(N, N);
    // The covariance is Toeplitz, S(i, j) = acf[|i - j|]. The indices are unsigned, so the smaller
    // must be taken from the larger or the difference would wrap.
    for (uint32_t i = 0; i < N; ++i)
        for (uint32_t j = 0; j < N; ++j) S(i, j) = acf[i > j ? i - j : j - i];
    const Eigen::LLT<Eigen::MatrixXd> llt(S);
    const Eigen::MatrixXd ref = llt.matrixL().solve(Eigen::Map<Eigen::MatrixXd>(e.data(), N, K));
    EXPECT_LE((Eigen::Map<Eigen::MatrixXd>(u.data(), N, K) - ref).cwiseAbs().maxCoeff(), 1e-12);
    // An AR(1) needs order 1 only: the truncated recursion is exact for it.
    ASSERT_TRUE(covname_parse("ar1", &s));
    const double ar[2] = {0.7, 1.0};
    ASSERT_EQ(covariance_acf(s, ar, N, acf.data(), nullptr, nullptr).error, FamilyError::none);
    // e still holds the arfima draws. That does not matter, since both runs filter the same input
    // with coefficients set by the AR(1) acf.
    ASSERT_TRUE(innovations(acf.data(), N, e.data(), K, N, u.data()));
    ASSERT_TRUE(innovations(acf.data(), N, e.data(), K, 1, u2.data()));
    for (uint32_t i = 0; i < N * K; ++i) EXPECT_NEAR(u[i], u2[i], 1e-13);
}

TEST(Diagnostics, ChiSquareTailAndLjungBox)
{
    // (x, k, P(X > x)): tabulated 5% and 1% points, and the median of chi2(2) (2 ln 2).
    const double table[][3] = {{3.841458820694124, 1, 0.05}, {18.30703805327515, 10, 0.05},
                               {6.634896601021214, 1, 0.01}, {1.386294361119891, 2, 0.5},
                               {124.3421134, 100, 0.05},     {0.0, 3, 1.0}};
    // The tolerance loosens as the tail shrinks: 2e-8 at P = 0.05 and 1e-7 at P = 0.01.
    for (const auto &t : table) EXPECT_NEAR(chi_square_sf(t[0], t[1]), t[2], 1e-9 * std::max(1.0, 1 / t[2])) << t[0];
    const double u[6] = {0.5, -1.0, 0.3, 2.0, -0.7, 0.1};
    double Q, p;
    ljung_box(u, 6, 2, 2, &Q, &p);
    // The sums use u as it stands, although its mean is 0.2, so centring inside ljung_box would
    // show up as a mismatch. Here c0 = 5.84, c1 = -1.67 and c2 = -1.86, which gives Q of about
    // 2.002.
    double c0 = 0, c1 = 0, c2 = 0;
    for (int t = 0; t < 6; ++t) c0 += u[t] * u[t];
    for (int t = 0; t < 5; ++t) c1 += u[t] * u[t + 1];
    for (int t = 0; t < 4; ++t) c2 += u[t] * u[t + 2];
    EXPECT_NEAR(Q, 6 * 8 * ((c1 / c0) * (c1 / c0) / 5 + (c2 / c0) * (c2 / c0) / 4), 1e-14);
    EXPECT_NEAR(p, chi_square_sf(Q, 2), 1e-15);
}

TEST(Diagnostics, ForecastsAreTheConditionalMeanAndVariance)
{
    const uint32_t N = 150, h = 5;
    CovarianceTerms s;
    ASSERT_TRUE(covname_parse("matern + nugget", &s));
    const double theta[4] = {1.5, 6.0, 1.0, 0.05};
    // The acf runs to N + h lags because S below covers the observations and the h future values
    // together.
    std::vector<double> acf(N + h), e(N), f(h), v(h);
    ASSERT_EQ(covariance_acf(s, theta, N + h, acf.data(), nullptr, nullptr).error, FamilyError::none);
    ASSERT_EQ(simulate_acf(acf.data(), N, 1, 8, e.data(), nullptr).error, SimulationError::none);
    FamilyStatus fs;
    ASSERT_EQ(forecast_family(s, theta, e.data(), N, 1, h, f.data(), v.data(), &fs).error, ModelError::none);
    Eigen::MatrixXd S(N + h, N + h);
    for (uint32_t i = 0; i < N + h; ++i)
        for (uint32_t j = 0; j < N + h; ++j) S(i, j) = acf[i > j ? i - j : j - i];
    const Eigen::MatrixXd A = S.topLeftCorner(N, N), C = S.bottomLeftCorner(h, N);
    const Eigen::VectorXd mean = C * A.ldlt().solve(Eigen::Map<Eigen::VectorXd>(e.data(), N));
    // The diagonal of the future block is acf[0], nugget included, so v is the variance of a new
    // noisy observation and not of the Matern part alone.
    const Eigen::MatrixXd var = S.bottomRightCorner(h, h) - C * A.ldlt().solve(C.transpose());
    for (uint32_t i = 0; i < h; ++i) {
        EXPECT_NEAR(f[i], mean(i), 1e-9);
        EXPECT_NEAR(v[i], var(i, i), 1e-9);
    }
}

}  // namespace
