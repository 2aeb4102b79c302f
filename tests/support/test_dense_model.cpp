// The dense model of a generator: the displacement and its inverse against
// their definitions, generator -> T -> generator round trips, and the
// comparison helpers the kernel tests rely on.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/testing_support.h"

namespace ts = testing_support;
using Eigen::Index;
using Eigen::MatrixXd;

namespace {

struct Layout {
    Index N;
    ts::BlockStarts starts;
};

// Block layouts of every kernel, sizes not multiples of the block count,
// repeated and out-of-range starts, and starts that leave row 0 implicit.
const Layout layouts[] = {
    {1, {0}},          {2, {0}},          {7, {0}},           {9, {0, 3, 6}},
    {11, {0, 3, 7}},   {12, {0, 3, 6, 9}}, {9, {0, 1, 5}},    {8, {0, 4}},
    {11, {0, 4, 10}},  {6, {0, 0, 5, 5}}, {6, {0, 6, 6}},     {7, {3}},
};

std::string describe(const Layout &layout)
{
    std::string s = "N=" + std::to_string(layout.N) + " starts={";
    for (Index b : layout.starts) s += std::to_string(b) + ",";
    return s + "}";
}

// Columns of G that are exactly zero.
Index zero_columns(const MatrixXd &G)
{
    Index count = 0;
    for (Index l = 0; l < G.cols(); ++l) count += (G.col(l).array() == 0.0).all() ? 1 : 0;
    return count;
}

}  // namespace

// D(T) against T - F*T*F' with F formed explicitly, and T rebuilt from D
// against the series sum_k F^k*D*F'^k.
TEST(SupportDenseModel, DisplacementMatchesItsDefinition)
{
    std::mt19937_64 rng = ts::seeded_rng("DisplacementMatchesItsDefinition");
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(describe(layout));
        const Index N = layout.N;
        const MatrixXd F = ts::shift_matrix(N, layout.starts);
        const MatrixXd T = ts::random_symmetric(N, rng);
        const MatrixXd D = ts::displacement(T, layout.starts);
        // Each entry is one subtraction either way: equal to the bit.
        EXPECT_EQ(D, MatrixXd(T - F * T * F.transpose()));

        MatrixXd series = MatrixXd::Zero(N, N), Fk = MatrixXd::Identity(N, N);
        for (Index k = 0; k < N; ++k, Fk = F * Fk) series += Fk * D * Fk.transpose();
        EXPECT_TRUE(Fk.isZero(0.0));  // F is nilpotent
        // Sums of up to N terms of size <= 1: tolerance 4*N*eps.
        EXPECT_LE(ts::relative_error(ts::matrix_from_displacement(D, layout.starts), series),
                  ts::tolerance(4, N, 1));
        EXPECT_LE(ts::relative_error(ts::matrix_from_displacement(D, layout.starts), T),
                  ts::tolerance(4, N, 1));
    }
}

// From a random generator of known inertia (pos, neg): the generator from T
// has the requested width and parity, its nonzero columns are exactly the
// inertia of D(T), positive ones first in their block, and it rebuilds T;
// a second round from the rebuilt T gives T again.
TEST(SupportDenseModel, GeneratorRoundTrip)
{
    struct Case {
        Index N;
        ts::BlockStarts starts;
        Index pos, neg;  // columns of the source generator; pos = -1: full-rank random T
        bool odd_width;
        Index min_width;
    };
    const Case cases[] = {
        {1, {0}, 1, 0, false, 0},          {1, {0}, 0, 1, true, 0},
        {12, {0}, 1, 1, false, 0},         {12, {0}, 2, 3, true, 0},
        {15, {0, 5, 10}, 3, 2, false, 0},  {15, {0, 5, 10}, 3, 2, true, 9},
        {16, {0, 4, 8, 12}, 4, 4, false, 12}, {13, {0, 1, 7}, 2, 5, false, 0},
        {20, {0, 6, 19}, 3, 3, true, 0},   {24, {0, 8, 16}, -1, 0, false, 0},
        {25, {0, 1, 13}, -1, 0, true, 0},  {40, {0, 13, 26}, -1, 0, false, 0},
    };
    std::mt19937_64 rng = ts::seeded_rng("GeneratorRoundTrip");
    for (const Case &c : cases) {
        SCOPED_TRACE("N=" + std::to_string(c.N) + " pos=" + std::to_string(c.pos) +
                     " neg=" + std::to_string(c.neg) + " odd=" + std::to_string(c.odd_width) +
                     " min_width=" + std::to_string(c.min_width));
        MatrixXd T;
        if (c.pos >= 0) {
            // Source generator [P | N] with J = diag(I_pos, -I_neg).
            const Index w = std::max(c.pos, c.neg);
            MatrixXd G0 = MatrixXd::Zero(c.N, 2 * w);
            G0.leftCols(c.pos) = ts::random_matrix(c.N, c.pos, rng);
            G0.middleCols(w, c.neg) = ts::random_matrix(c.N, c.neg, rng);
            T = ts::matrix_from_generator(G0, c.starts);
        } else {
            T = ts::random_symmetric(c.N, rng);
        }
        ts::GeneratorOptions options;
        options.odd_width = c.odd_width;
        options.min_width = c.min_width;
        const MatrixXd G = ts::generator_from_matrix(T, c.starts, options);
        const Index n = G.cols(), h = n / 2;

        EXPECT_EQ(n % 2, c.odd_width ? 1 : 0);
        EXPECT_GE(n, c.min_width);
        if (c.pos >= 0) {
            // The inertia of D(T) is (pos, neg) for a random source generator.
            const Index p = std::max({c.pos, c.neg, (c.min_width - (c.odd_width ? 1 : 0) + 1) / 2});
            EXPECT_EQ(h, p);
            EXPECT_EQ(zero_columns(G.leftCols(h)), h - c.pos);
            EXPECT_EQ(zero_columns(G.rightCols(n - h)), n - h - c.neg);
            // Padding sits at the end of each block.
            if (c.pos > 0) {
                EXPECT_FALSE(G.col(c.pos - 1).isZero(0.0));
            }
            if (c.neg > 0) {
                EXPECT_FALSE(G.col(h + c.neg - 1).isZero(0.0));
            }
        }
        // G*J*G' and T are sums of up to n and N terms: tolerance 16*N*eps*cond(generator
        // scale 1); T itself is a sum over up to N shifted copies of D.
        const double tol = ts::tolerance(16, c.N, 1);
        EXPECT_LE(ts::relative_error(ts::signature_product(G), ts::displacement(T, c.starts)),
                  tol);
        const MatrixXd T1 = ts::matrix_from_generator(G, c.starts);
        EXPECT_LE(ts::relative_error(T1, T), tol);
        const std::vector<double> X = ts::to_column_major(G);
        EXPECT_EQ(ts::matrix_from_generator(X.data(), c.N, n, c.starts), T1);
        const MatrixXd T2 =
            ts::matrix_from_generator(ts::generator_from_matrix(T1, c.starts, options), c.starts);
        EXPECT_LE(ts::relative_error(T2, T), 2 * tol);
    }
}

// Rows where D(T) vanishes exactly are exactly zero in the generator, also
// after mixing; mixing keeps T, fills the zero padding and keeps the width.
TEST(SupportDenseModel, ZeroRowsAndMixing)
{
    std::mt19937_64 rng = ts::seeded_rng("ZeroRowsAndMixing");
    const Index N = 14;
    const ts::BlockStarts starts{0, 5, 10};
    MatrixXd G0 = ts::random_matrix(N, 5, rng);
    G0.row(3).setZero();
    G0.bottomRows(3).setZero();  // rows 11..13: inside the last block
    const MatrixXd T = ts::matrix_from_generator(G0, starts);
    for (bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "odd width" : "even width");
        ts::GeneratorOptions options;
        options.odd_width = odd;
        const MatrixXd G = ts::generator_from_matrix(T, starts, options);
        ASSERT_GT(zero_columns(G), 0);
        const MatrixXd M = ts::mix_generator(G, rng);
        ASSERT_EQ(M.cols(), G.cols());
        EXPECT_EQ(zero_columns(M), 0);
        for (const MatrixXd *X : {&G, &M}) {
            EXPECT_TRUE(X->row(3).isZero(0.0));
            EXPECT_TRUE(X->bottomRows(3).isZero(0.0));
            // Mixing multiplies by factors below 1/sqrt(1-0.6^2) = 1.25 in size.
            EXPECT_LE(ts::relative_error(ts::matrix_from_generator(*X, starts), T),
                      ts::tolerance(32, N, 1));
        }
    }
}

TEST(SupportCompare, ErrorsConditionAndColumnMajor)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(ts::relative_error(1.5, 2.0), 0.25);
    EXPECT_DOUBLE_EQ(ts::relative_error(-1e-3, 0.0), 1e-3);  // absolute at 0
    EXPECT_EQ(ts::relative_error(nan, 1.0), inf);
    EXPECT_EQ(ts::relative_error(inf, inf), inf);
    const Eigen::VectorXd e = Eigen::Vector3d(3.0, 0.0, 4.0);
    EXPECT_DOUBLE_EQ(ts::relative_error(Eigen::VectorXd(Eigen::Vector3d(3.0, 1.0, 4.0)), e), 0.2);
    EXPECT_EQ(ts::relative_error(Eigen::VectorXd(Eigen::Vector2d(3.0, 0.0)), e), inf);
    EXPECT_EQ(ts::relative_error(Eigen::VectorXd(Eigen::Vector3d(3.0, nan, 4.0)), e), inf);

    EXPECT_NEAR(ts::condition_number(Eigen::Vector3d(2.0, -50.0, 1.0).asDiagonal().toDenseMatrix()),
                50.0, 50.0 * 1e-14);
    EXPECT_EQ(ts::condition_number(Eigen::Vector2d(1.0, 0.0).asDiagonal().toDenseMatrix()), inf);

    MatrixXd M(2, 3);
    M << 1, 2, 3, 4, 5, 6;
    const std::vector<double> X = ts::to_column_major(M);
    EXPECT_EQ(X, (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(ts::from_column_major(X, 2, 3), M);
}
