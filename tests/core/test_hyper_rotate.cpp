// The generator rotation: keeps G*J*G', brings row 0 to proper form, and
// follows its skip rules.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/hyper_rotate.h"

namespace {

using Matrix = Eigen::MatrixXd;

Matrix signature(uint32_t n)
{
    Matrix J = Matrix::Zero(n, n);
    for (uint32_t l = 0; l < n; ++l) J(l, l) = l < n / 2 ? 1.0 : -1.0;
    return J;
}

uint64_t seed()
{
    const char *s = std::getenv("MEXSCHUR_SEED");
    const uint64_t value = s ? std::strtoull(s, nullptr, 10) : 20261222;
    std::printf("MEXSCHUR_SEED=%llu\n", static_cast<unsigned long long>(value));
    return value;
}

std::vector<double> random_generator(uint32_t R, uint32_t n, std::mt19937_64 &rng)
{
    std::normal_distribution<double> normal;
    std::vector<double> G(static_cast<size_t>(R) * n);
    for (double &g : G) g = normal(rng);
    return G;
}

Matrix as_matrix(std::vector<double> &G, uint32_t R, uint32_t n)
{
    return Eigen::Map<Matrix>(G.data(), R, n);
}

TEST(HyperRotate, KeepsTheDisplacementAndBringsRowZeroToProperForm)
{
    std::mt19937_64 rng(seed());
    for (uint32_t n : {2u, 3u, 4u, 5u, 6u, 9u})
        for (uint32_t R : {1u, 2u, 7u, 40u}) {
            std::vector<double> G = random_generator(R, n, rng);
            const Matrix before = as_matrix(G, R, n);
            ASSERT_TRUE(core::hyper_rotate(n, R, G.data()).ok);
            const Matrix after = as_matrix(G, R, n);
            const Matrix J = signature(n);

            // |G J G'| entries are bounded by |G|^2; the rotation's growth is
            // bounded by its condition, here modest for random rows.
            const double scale = before.squaredNorm() * (1 + after.squaredNorm());
            EXPECT_LT((after * J * after.transpose() - before * J * before.transpose()).norm(),
                      64 * n * std::numeric_limits<double>::epsilon() * scale)
                << "n = " << n << ", R = " << R;

            // Row 0: only column 0, column n-1 and (odd n) column n-2 remain,
            // and only one of columns 0 and n-1 for even n.
            const uint32_t h = n / 2;
            const double row_norm = before.row(0).norm();
            for (uint32_t l = 1; l + 1 < n; ++l) {
                if (n % 2 == 1 && l == n - 2) continue;
                EXPECT_NEAR(after(0, l), 0.0, 1e-13 * row_norm) << "n = " << n << ", l = " << l;
            }
            const double x2 = before.row(0).head(h).squaredNorm();
            const double y2 = before.row(0).tail(n - h).squaredNorm();
            if (n % 2 == 0) {
                const double pivot = std::sqrt(std::abs(x2 - y2));
                const double kept = x2 > y2 ? after(0, 0) : after(0, n - 1);
                const double gone = x2 > y2 ? after(0, n - 1) : after(0, 0);
                EXPECT_NEAR(kept, -pivot, 1e-10 * row_norm * row_norm / pivot);
                EXPECT_NEAR(gone, 0.0, 1e-10 * row_norm * row_norm / pivot);
            }
            // The pivot of the next step is unchanged.
            const double d_before = before.row(0) * J * before.row(0).transpose();
            const double d_after = after.row(0) * J * after.row(0).transpose();
            EXPECT_NEAR(d_after, d_before, 1e-12 * before.row(0).squaredNorm());
        }
}

TEST(HyperRotate, UndefinedForFewerThanTwoColumnsAndLeavesThemUnchanged)
{
    std::vector<double> G = {3.0, -1.0, 2.0};
    const std::vector<double> original = G;
    ASSERT_TRUE(core::hyper_rotate(1, 3, G.data()).ok);
    EXPECT_EQ(G, original);
    ASSERT_TRUE(core::hyper_rotate(0, 3, nullptr).ok);
}

TEST(HyperRotate, ZeroFirstRowLeavesTheGeneratorUnchanged)
{
    std::vector<double> G = {0.0, 1.0, 2.0, 0.0, 3.0, 4.0, 0.0, 5.0, 6.0, 0.0, 7.0, 8.0};
    const std::vector<double> original = G;
    ASSERT_TRUE(core::hyper_rotate(4, 3, G.data()).ok);
    EXPECT_EQ(G, original);
}

TEST(HyperRotate, ReflectsAPositiveLeadingElementAndSkipsANonPositiveOne)
{
    // n = 2, h = 1: a leading x0 > 0 is reflected (column 0 negated), x0 <= 0
    // gives a zero Householder vector and is skipped. beta = 0 then makes the
    // rotation an identity up to the last bits.
    struct Case {
        double x0;
        double sign;
    };
    for (const Case &t : {Case{3.0, -1.0}, Case{-3.0, 1.0}}) {
        std::vector<double> G = {t.x0, 1.5, -2.0, 0.0, 0.25, 4.0};  // R = 3, column 1 starts at 0
        const std::vector<double> original = G;
        ASSERT_TRUE(core::hyper_rotate(2, 3, G.data()).ok);
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(G[r], t.sign * original[r], 1e-15 * std::abs(original[r])) << "x0 = " << t.x0;
            EXPECT_NEAR(G[3 + r], original[3 + r], 1e-15 * std::abs(original[3 + r] + 1));
        }
    }
}

TEST(HyperRotate, RowOneOnlyTransformsRowZero)
{
    std::vector<double> G = {2.0, 1.0, 0.5, 0.25};  // R = 1, n = 4
    ASSERT_TRUE(core::hyper_rotate(4, 1, G.data()).ok);
    // x = (2, 1), y = (0.5, 0.25): pivot 5 - 0.3125 stays, row becomes (-sqrt, 0, 0, 0).
    EXPECT_NEAR(G[0], -std::sqrt(5.0 - 0.3125), 1e-14);
    for (int l = 1; l < 4; ++l) EXPECT_NEAR(G[l], 0.0, 1e-14);
}

TEST(HyperRotate, EqualNormsFillTheRotatedColumnsWithNonFiniteValues)
{
    // |x| = |y| != 0: the pivot is zero and the rotation is singular.
    std::vector<double> G = {1.0, 2.0, 1.0, 3.0};  // R = 2, n = 2
    ASSERT_TRUE(core::hyper_rotate(2, 2, G.data()).ok);
    EXPECT_FALSE(std::isfinite(G[0]) && std::isfinite(G[2]));
}

}  // namespace
