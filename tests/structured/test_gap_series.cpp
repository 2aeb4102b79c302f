// Series with missing values on the covariance of their complete grid
// (stationary/gaps_series.h), as the model interface takes them: columns
// with different masks, found from NaN or from an explicit mask, the mean's
// derivatives, the Fisher information and the forecasts with interpolations,
// against long-double dense sums over the columns on Sigma_oo of each mask.
// Tolerance: 10 n eps kappa(Sigma_oo) relative to the size of each result's
// terms (kappa from Eigen's symmetric eigenvalues).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense_reference.h"
#include "stationary/gaps_series.h"

namespace {

using dense_reference::Matrix;
using dense_reference::Vector;
using stationary::StructuredError;

const double eps = 2.220446049250313e-16;
const long double log_2pi = 1.8378770664093454835606594728112353L;
const int N = 150, H = 3;

// fGn, H = 0.8 on N + H lags; dacf: d/d(scale) and a second symmetric Toeplitz.
struct Case {
    // The lags run past N - 1 because the forecasts need the covariance up to lag N + H - 1. dacf
    // and dmu hold two columns of N each, one per parameter, stored one after the other.
    std::vector<double> acf, dacf, dmu;
    Case() : acf(N + H), dacf(2 * N), dmu(2 * N)
    {
        for (int k = 0; k < N + H; ++k) {
            // The exponent 1.6 is 2H. At k = 0 the terms are p(1) = 1, p(0) = 0 and p(-1) = 1, so
            // acf[0] = 1; the absolute value keeps p(-1) from being the power of a negative base,
            // which is NaN.
            auto p = [](double t) { return std::pow(std::fabs(t), 1.6); };
            acf[k] = 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
        }
        for (int k = 0; k < N; ++k) {
            dacf[k] = acf[k];
            dacf[N + k] = std::pow(0.7, k) * std::cos(0.3 * k);
            dmu[k] = 1.0;
            // The second mean derivative is a linear trend rising from 1/N to 1, so the two
            // columns are linearly independent.
            dmu[N + k] = (k + 1.0) / N;
        }
    }
};

// Three series: the first and third miss the same values (a gap at each end
// and a segment of one value), the second others.
std::vector<std::vector<int>> missing_of()
{
    std::vector<int> a = {0, 1, 40, 41, 42, 44, 45, 46, 149};
    std::vector<int> b = {70, 71, 72, 73, 74};
    return {a, b, a};
}

// Dense reference for one mask: S is the covariance of the complete grid, W the inverse of its
// observed block, o and m the observed and missing positions in ascending order, and kappa the
// condition number of the observed block.
struct Dense {
    Matrix S, W;
    std::vector<int> o, m;
    double kappa;
};

// Positions from N on count as missing, so a grid of N + H treats forecasts as further missing
// values. The observed set is the same for either grid size. The grid must not exceed N + H, the
// number of lags in acf.
Dense dense_for(const Case &c, const std::vector<int> &missing, int grid)
{
    Dense d;
    std::vector<char> is_missing(grid, 0);
    for (int t : missing) is_missing[t] = 1;
    for (int t = N; t < grid; ++t) is_missing[t] = 1;
    for (int t = 0; t < grid; ++t) (is_missing[t] ? d.m : d.o).push_back(t);
    d.S = dense_reference::toeplitz(c.acf.data(), grid);
    const Matrix Soo = dense_reference::sub(d.S, d.o, d.o);
    d.W = Soo.inverse();
    d.kappa = dense_reference::condition(Soo);
    return d;
}

double series_value(int c, int t) { return std::sin(0.37 * (t + 1) + c) + 0.1 * ((t + c) % 7); }

TEST(GapSeries, ColumnsWithTheirOwnMasksMatchDenseSums)
{
    const Case c;
    const auto missing = missing_of();
    const int k = 3;
    std::vector<double> e(N * k), mask(N * k, 1.0);
    for (int q = 0; q < k; ++q) {
        for (int t = 0; t < N; ++t) e[q * N + t] = series_value(q, t);
        for (int t : missing[q]) e[q * N + t] = NAN, mask[q * N + t] = 0.0;
    }
    const stationary::GapCovariance cov{c.acf.data(), N, c.dacf.data(), 2};
    // Through NaN and through the mask (with other values at the missing
    // positions), the same bits.
    stationary::GapCache cache;
    double ll = 0, grad[2], F[4];
    const stationary::GapSeries by_nan{e.data(), k, nullptr, 0};
    ASSERT_TRUE(stationary::gap_series_has_gaps(N, by_nan));
    // One differing column is enough: the first and third masks agree, but the second does not.
    ASSERT_FALSE(stationary::gap_series_same_mask(N, by_nan));
    ASSERT_EQ(stationary::gap_series_loglik(cache, cov, by_nan, c.dmu.data(), &ll, grad).error, StructuredError::none);
    std::vector<double> filled_in = e;
    // Only NaN differs from itself, so this replaces exactly the missing entries. A result that
    // read the 7.0 would no longer equal the one from NaN.
    for (double &v : filled_in)
        if (v != v) v = 7.0;
    const stationary::GapSeries by_mask{filled_in.data(), k, mask.data(), static_cast<uint32_t>(k)};
    double ll2 = 0, grad2[2];
    ASSERT_EQ(stationary::gap_series_loglik(cache, cov, by_mask, c.dmu.data(), &ll2, grad2).error,
              StructuredError::none);
    EXPECT_EQ(ll2, ll);
    EXPECT_EQ(grad2[0], grad[0]);
    EXPECT_EQ(grad2[1], grad[1]);
    // The Fisher information depends on the masks and the covariance but not on the observed
    // values, so the value pointer can be null here.
    const stationary::GapSeries masks_only{nullptr, k, mask.data(), static_cast<uint32_t>(k)};
    ASSERT_EQ(stationary::gap_series_fisher(cache, cov, masks_only, c.dmu.data(), F).error, StructuredError::none);
    std::vector<double> solved(N * k), f(H * k), v(H * k), filled(N * k), fvar(N * k);
    ASSERT_EQ(stationary::gap_series_solve(cache, cov, by_nan, solved.data()).error, StructuredError::none);
    // The pointer acf + N hands over lags N to N + H - 1, the ones that reach beyond the
    // covariance's own N lags.
    ASSERT_EQ(stationary::gap_series_forecast(cov, by_nan, c.acf.data() + N, H, f.data(), v.data(), filled.data(),
                                              fvar.data())
                  .error,
              StructuredError::none);
    stationary::gap_cache_free(cache);

    long double ll_ref = 0, grad_ref[2] = {0, 0}, F_ref[4] = {0, 0, 0, 0}, size_grad[2] = {0, 0};
    double tol = 0;
    for (int q = 0; q < k; ++q) {
        const Dense d = dense_for(c, missing[q], N);
        // The extended grid has the same observed positions as d, so the z solved from d also
        // serves for the forecasts.
        const Dense x = dense_for(c, missing[q], N + H);
        // The tolerance is the largest over the series handled so far; the sums over all series,
        // checked after the loop, use the overall maximum.
        tol = std::fmax(tol, 10.0 * N * eps * d.kappa);
        const int n = static_cast<int>(d.o.size());
        Vector eo(n);
        for (int a = 0; a < n; ++a) eo(a) = e[q * N + d.o[a]];
        const Vector z = d.W * eo;
        ll_ref += -0.5L * (n * log_2pi + std::log(d.W.inverse().determinant()) + eo.dot(z));
        Matrix Si[2], Dm(n, 2);
        for (int i = 0; i < 2; ++i) {
            Si[i] = dense_reference::sub(dense_reference::toeplitz(c.dacf.data() + i * N, N), d.o, d.o);
            for (int a = 0; a < n; ++a) Dm(a, i) = c.dmu[i * N + d.o[a]];
        }
        for (int i = 0; i < 2; ++i) {
            const long double quad = z.dot(Si[i] * z), tr = (d.W * Si[i]).trace(), mean = Dm.col(i).dot(z);
            // The values act as residuals from the mean, so a parameter that moves the mean adds
            // dmu'z with a plus sign to the covariance part.
            grad_ref[i] += 0.5L * (quad - tr) + mean;
            // The terms can cancel in the gradient, so their absolute sizes are summed to scale
            // the tolerance.
            size_grad[i] += std::fabs(quad) + std::fabs(tr) + std::fabs(mean);
            // Each parameter moves both the covariance and the mean, so an entry adds half a trace
            // and a mean product, summed over the series because each has its own mask.
            for (int j = 0; j < 2; ++j)
                F_ref[i + 2 * j] += 0.5L * (d.W * Si[i] * d.W * Si[j]).trace() + Dm.col(i).dot(d.W * Dm.col(j));
        }
        for (int a = 0; a < n; ++a)
            EXPECT_NEAR(solved[q * N + d.o[a]], static_cast<double>(z(a)), tol * static_cast<double>(z.cwiseAbs().maxCoeff()));
        for (int t : d.m) EXPECT_EQ(solved[q * N + t], 0.0);
        // The conditional law of the missing and the future values.
        const Matrix Smo = dense_reference::sub(x.S, x.m, x.o);
        const Vector mean = Smo * z;
        // Missing and future positions are conditioned jointly on the observed ones; only the
        // diagonal of this matrix is compared.
        const Matrix var = dense_reference::sub(x.S, x.m, x.m) - Smo * x.W * Smo.transpose();
        for (size_t a = 0; a < x.m.size(); ++a) {
            const int t = x.m[a];
            // Interpolations are stored by grid position, forecasts by step. For q = 1 and t = 151
            // the forecast is f[3 + 1], the second step of the second series.
            const double got = t < N ? filled[q * N + t] : f[q * H + t - N];
            const double got_var = t < N ? fvar[q * N + t] : v[q * H + t - N];
            EXPECT_NEAR(got, static_cast<double>(mean(a)), tol * 4.0) << "series " << q << " position " << t;
            EXPECT_NEAR(got_var, static_cast<double>(var(a, a)), tol * c.acf[0]) << "series " << q << " position " << t;
        }
        // Observed values must come back unchanged and with zero variance, hence the exact
        // comparisons.
        for (int t : d.o) {
            EXPECT_EQ(filled[q * N + t], e[q * N + t]);
            EXPECT_EQ(fvar[q * N + t], 0.0);
        }
    }
    EXPECT_NEAR(ll, static_cast<double>(ll_ref), tol * std::fabs(static_cast<double>(ll_ref)));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(grad[i], static_cast<double>(grad_ref[i]), tol * static_cast<double>(size_grad[i]));
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(F[i + 2 * j], static_cast<double>(F_ref[i + 2 * j]), tol * std::fabs(static_cast<double>(F_ref[i + 2 * j])));
    }
}

TEST(GapSeries, RefusesWhatLeavesNothingAndNonFiniteObservedValues)
{
    const Case c;
    const stationary::GapCovariance cov{c.acf.data(), N, c.dacf.data(), 2};
    stationary::GapCache cache;
    std::vector<double> e(N, 1.0), none(N, 0.0), all(N, 1.0);
    double ll = 0, grad[2];
    // The values are all finite, so the refusal comes from the mask alone.
    const stationary::GapSeries nothing{e.data(), 1, none.data(), 1};
    EXPECT_EQ(stationary::gap_series_loglik(cache, cov, nothing, nullptr, &ll, grad).error,
              StructuredError::nothing_observed);
    e[17] = INFINITY;
    // Infinity is not NaN, so without a mask it counts as observed instead of marking a gap.
    const stationary::GapSeries infinite{e.data(), 1, nullptr, 0};
    const stationary::StructuredStatus st = stationary::gap_series_loglik(cache, cov, infinite, nullptr, &ll, grad);
    EXPECT_EQ(st.error, StructuredError::nonfinite_observed);
    // The detail carries the position of the offending value.
    EXPECT_EQ(st.detail, 17.0);
    e[17] = NAN;
    // The zero at position 3 leaves a real gap in the mask, while the NaN at 17 must be refused
    // and not taken as a second gap.
    all[3] = 0.0;  // the mask calls position 17 observed
    const stationary::GapSeries nan_observed{e.data(), 1, all.data(), 1};
    EXPECT_EQ(stationary::gap_series_loglik(cache, cov, nan_observed, nullptr, &ll, grad).error,
              StructuredError::nonfinite_observed);
    stationary::gap_cache_free(cache);
}

}  // namespace
