// The Schur step primitives on small cases where a wrong limit, boundary,
// sign or order of terms shows, and one full step against the dense Schur
// complement.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/generator.h"
#include "core/schur_primitives.h"

namespace {

using core::Boundaries;

TEST(LoadGenerator, CopiesRowsUpToTheZeroFillLimitAndZeroesTheRest)
{
    const std::vector<double> X = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2
    std::vector<double> G(8, -1.0);
    core::load_generator(X.data(), 4, 2, 1, G.data());
    EXPECT_EQ(G, (std::vector<double>{1, 2, 0, 0, 5, 6, 0, 0}));
}

TEST(LoadGenerator, WrappedLimitCopiesEveryRow)
{
    // N - 3 with N = 2 wraps around to 2^32 - 1: every row is kept.
    const std::vector<double> X = {1, 2, 3, 4};
    std::vector<double> G(4, -1.0);
    const uint32_t N = 2;
    core::load_generator(X.data(), N, 2, N - 3, G.data());
    EXPECT_EQ(G, X);
}

TEST(PivotColumn, SignatureSplitsAtHalfTheColumnsRoundingDown)
{
    // n = 3: column 0 positive, columns 1 and 2 negative.
    const std::vector<double> G = {1, 2, 3, 4, 5, 6};  // R = 2
    const std::vector<double> g0 = {1, 3, 5};
    std::vector<double> c(2);
    core::pivot_column(G.data(), 2, 3, g0.data(), c.data());
    EXPECT_EQ(c[0], 1 * 1 - 3 * 3 - 5 * 5);
    EXPECT_EQ(c[1], 1 * 2 - 3 * 4 - 5 * 6);
}

TEST(PivotColumn, SumsInIncreasingColumnOrderFromZero)
{
    // 0 + 1e16 - 1e16 - 1 = -1 exactly; any other order loses the 1.
    const std::vector<double> G = {1e16, 1e16, 1.0};  // R = 1, n = 3
    const std::vector<double> g0 = {1.0, 1.0, 1.0};
    double c = 0;
    core::pivot_column(G.data(), 1, 3, g0.data(), &c);
    EXPECT_EQ(c, -1.0);
}

TEST(PivotColumn, SingleColumnIsNegativeAndNoColumnsGiveZero)
{
    const std::vector<double> G = {2, 3};
    const double g0 = 2;
    std::vector<double> c(2, 7.0);
    core::pivot_column(G.data(), 2, 1, &g0, c.data());
    EXPECT_EQ(c, (std::vector<double>{-4, -6}));
    core::pivot_column(nullptr, 2, 0, nullptr, c.data());
    EXPECT_EQ(c, (std::vector<double>{0, 0}));
    EXPECT_FALSE(std::signbit(c[0]));
}

TEST(AddLogPivot, TakesTheLogOfTheAbsoluteValue)
{
    struct Case {
        double d, expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case &t : {Case{std::exp(2.0), 2.0}, Case{-std::exp(2.0), 2.0}, Case{0.0, -inf},
                          Case{-0.0, -inf}}) {
        double acc = 1.0;
        core::add_log_pivot(t.d, acc);
        EXPECT_DOUBLE_EQ(acc, 1.0 + t.expected) << "d = " << t.d;
    }
}

TEST(ShiftDifference, DifferencesUseTheUntransformedNeighbour)
{
    std::vector<double> c = {1, 2, 4, 8, 16};
    core::shift_difference(c.data(), 5, core::boundaries(2, 4));
    // c[4] = -16 (start), c[3] = 4 - 8, c[2] = -4 (start), c[1] = 1 - 2; c[0] unchanged.
    EXPECT_EQ(c, (std::vector<double>{1, -1, -4, -4, -16}));
}

TEST(ShiftDifference, BoundariesAtZeroOrBeyondTheColumnHaveNoEffect)
{
    std::vector<double> c = {1, 2, 4};
    core::shift_difference(c.data(), 3, core::boundaries(0, 3, 4000000000u));
    EXPECT_EQ(c, (std::vector<double>{1, -1, -2}));
    std::vector<double> single = {5};
    core::shift_difference(single.data(), 1, core::boundaries(1, 0));
    EXPECT_EQ(single, (std::vector<double>{5}));
}

TEST(UpdateGenerator, CompactsInPlaceAndZeroesSourceRowsFromTheLimit)
{
    // R = 3, n = 2; rows m >= U = 2 give 0.0.
    std::vector<double> G = {10, 20, 30, 40, 50, 60};
    const std::vector<double> g0 = {10, 40};
    const std::vector<double> c = {99, 1, 2};
    const double e = 0.5;
    core::update_generator(G.data(), 3, 2, g0.data(), c.data(), e, 2);
    // column 0: f = 5: row0 = 20 - 1*5; row1 from source row 2 -> 0
    // column 1: f = 20: row0 = 50 - 1*20; row1 -> 0; leading dimension 2.
    EXPECT_EQ(G[0], 15);
    EXPECT_EQ(G[1], 0);
    EXPECT_EQ(G[2], 30);
    EXPECT_EQ(G[3], 0);
}

TEST(UpdateGenerator, RoundsTheColumnFactorOnceBeforeTheProduct)
{
    // f = g0*e is rounded first: G - c*(g0*e), not G - (c*g0)*e.
    const double g0 = 1.7215400323407826;
    const double e = 1.2287622212704528;
    const double cm = 1.9452706955539223;
    ASSERT_NE((cm * g0) * e, cm * (g0 * e));  // the two roundings differ here
    std::vector<double> G = {0.0, 0.0};
    const std::vector<double> c = {0.0, cm};
    core::update_generator(G.data(), 2, 1, &g0, c.data(), e, 2);
    const double f = g0 * e;
    EXPECT_EQ(G[0], 0.0 - cm * f);
}

// Dense T from a generator: T - F T F' = G J G', F the shift cut at the block starts.
Eigen::MatrixXd dense_from_generator(const Eigen::MatrixXd &G, const std::vector<uint32_t> &starts)
{
    const Eigen::Index N = G.rows(), n = G.cols();
    Eigen::VectorXd s(n);
    for (Eigen::Index l = 0; l < n; ++l) s[l] = l < n / 2 ? 1.0 : -1.0;
    const Eigen::MatrixXd D = G * s.asDiagonal() * G.transpose();
    auto is_start = [&](Eigen::Index i) {
        for (uint32_t b : starts)
            if (static_cast<Eigen::Index>(b) == i) return true;
        return i == 0;
    };
    Eigen::MatrixXd T(N, N);
    for (Eigen::Index i = 0; i < N; ++i)
        for (Eigen::Index j = 0; j < N; ++j)
            T(i, j) = D(i, j) + (is_start(i) || is_start(j) ? 0.0 : T(i - 1, j - 1));
    return T;
}

TEST(SchurStep, OneStepGivesTheGeneratorOfTheSchurComplement)
{
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal;
    for (uint32_t n : {2u, 3u, 4u, 5u}) {
        const uint32_t N = 9;
        const std::vector<uint32_t> starts = {3, 6};
        Eigen::MatrixXd X(N, n);
        for (Eigen::Index i = 0; i < X.size(); ++i) X.data()[i] = normal(rng);
        X.col(0).array() += 3.0;  // keep the pivot away from zero
        const Eigen::MatrixXd T = dense_from_generator(X, starts);

        std::vector<double> G(X.data(), X.data() + X.size());
        std::vector<double> g0(n), c(N);
        core::first_row(G.data(), N, n, g0.data());
        core::pivot_column(G.data(), N, n, g0.data(), c.data());
        for (uint32_t k = 0; k < N; ++k) EXPECT_NEAR(c[k], T(k, 0), 1e-12 * T.norm());

        const double e = -1.0 / c[0];
        core::shift_difference(c.data(), N, core::boundaries(3, 6));
        core::update_generator(G.data(), N, n, g0.data(), c.data(), e, N);

        const Eigen::MatrixXd next = Eigen::Map<Eigen::MatrixXd>(G.data(), N - 1, n);
        const Eigen::MatrixXd schur = T.bottomRightCorner(N - 1, N - 1) -
                                      T.col(0).tail(N - 1) * T.row(0).tail(N - 1) / T(0, 0);
        // Block starts move up one position with the dropped row.
        const Eigen::MatrixXd rebuilt = dense_from_generator(next, {2, 5});
        EXPECT_LT((rebuilt - schur).norm(), 1e-12 * T.norm() * T.norm() / std::abs(T(0, 0)))
            << "n = " << n;
    }
}

}  // namespace
