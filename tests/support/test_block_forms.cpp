// The random block forms have the structure their kernels rely on: exact
// symmetry and identity blocks, zero displacement rows where the kernels zero
// the generator, definite blocks of the stated condition, and pivot columns
// holding the constants (1 and 0) that the kernels use instead of reading
// them. Also the dense references at their closed forms.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "support/testing_support.h"

namespace ts = testing_support;
using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

constexpr double cond = 10.0;

// Column 0 of the Schur complement after j steps: the pivot column of step j,
// entry k belonging to row j + k of T.
VectorXd pivot_column(const MatrixXd &T, Index j)
{
    return ts::schur_complement(T, j).col(0);
}

// Rows first .. N-1 of D(T) (and so its columns) are exactly zero.
bool displacement_zero_from(const ts::BlockForm &f, Index first)
{
    const MatrixXd D = ts::displacement(f.T, f.starts);
    return D.bottomRows(D.rows() - first).isZero(0.0);
}

// Positive definite with 2-norm condition at most c (to rounding).
void expect_spd(const MatrixXd &A, double c)
{
    EXPECT_EQ(Eigen::LLT<MatrixXd>(A).info(), Eigen::Success);
    EXPECT_LE(ts::condition_number(A), c * (1 + 1e-10));
}

// The generator of the form, with its exactly zero rows from `first` on,
// rebuilds T.
void expect_generator(const ts::BlockForm &f, Index first)
{
    const MatrixXd G = ts::generator_from_matrix(f.T, f.starts);
    EXPECT_TRUE(G.bottomRows(G.rows() - first).isZero(0.0));
    const Index N = f.T.rows();
    EXPECT_LE(ts::relative_error(ts::matrix_from_generator(G, f.starts), f.T),
              ts::tolerance(16, N, cond));
}

// Largest magnitude, 0 for no entries.
double max_abs(const VectorXd &v) { return v.size() ? v.cwiseAbs().maxCoeff() : 0.0; }

// Pivot-column entries are compared at 64*N*eps*cond.
double pivot_tol(Index N) { return ts::tolerance(64, N, cond); }

const Index block_sizes[] = {1, 2, 3, 5, 8};

}  // namespace

TEST(SupportBlockForms, FullTermsAndCurvature)
{
    std::mt19937_64 rng = ts::seeded_rng("FullTermsAndCurvature");
    for (ts::TrailingBlock trailing : {ts::TrailingBlock::zero, ts::TrailingBlock::coupled})
        for (Index m0 : block_sizes) {
            SCOPED_TRACE("m0=" + std::to_string(m0) +
                         (trailing == ts::TrailingBlock::coupled ? " coupled" : " zero"));
            const ts::BlockForm f = ts::full_terms_form(m0, rng, cond, trailing);
            const Index N = 3 * m0;
            ASSERT_EQ(f.T.rows(), N);
            EXPECT_EQ(f.block, m0);
            EXPECT_EQ(f.starts, (ts::BlockStarts{0, m0, 2 * m0}));
            EXPECT_EQ(f.T, MatrixXd(f.T.transpose()));
            EXPECT_EQ(f.T.block(2 * m0, 0, m0, m0), MatrixXd::Identity(m0, m0));
            expect_spd(f.T.topLeftCorner(m0, m0), cond);
            // The load of gen_terms and gen_curv_alt keeps rows 0 .. N-m0.
            EXPECT_TRUE(displacement_zero_from(f, N - m0 + 1));
            expect_generator(f, N - m0 + 1);
            // gen_curv zeroes rows N-2 and N-1: harmless from m0 = 3 on only.
            EXPECT_EQ(displacement_zero_from(f, N - 2), m0 >= 3);
            // Step j: block-3 entry of row 2*m0+j is 1 and those below it 0.
            for (Index j = 0; j < m0; ++j) {
                const VectorXd c = pivot_column(f.T, j);
                EXPECT_NEAR(c[2 * m0], 1.0, pivot_tol(N)) << "step " << j;
                EXPECT_LE(max_abs(c.tail(m0 - j - 1)), pivot_tol(N));
            }
        }
}

TEST(SupportBlockForms, QuadraticTrace)
{
    std::mt19937_64 rng = ts::seeded_rng("QuadraticTrace");
    for (Index m0 : block_sizes) {
        SCOPED_TRACE("m0=" + std::to_string(m0));
        const ts::BlockForm f = ts::quadratic_trace_form(m0, rng, cond);
        const Index N = 3 * m0;
        ASSERT_EQ(f.T.rows(), N);
        EXPECT_EQ(f.starts, (ts::BlockStarts{0, m0, 2 * m0}));
        EXPECT_EQ(f.T, MatrixXd(f.T.transpose()));
        MatrixXd row3 = MatrixXd::Zero(m0, N);
        row3.middleCols(m0, m0).setIdentity();
        EXPECT_EQ(f.T.bottomRows(m0), row3);
        expect_spd(f.T.topLeftCorner(2 * m0, 2 * m0), cond);
        expect_spd(f.T.topLeftCorner(m0, m0), cond);
        expect_spd(ts::schur_complement(f.T.topLeftCorner(2 * m0, 2 * m0), m0), cond);
        EXPECT_TRUE(displacement_zero_from(f, N - m0 + 1));
        expect_generator(f, N - m0 + 1);
        // Phase-2 step k: trailing-block entry t = k is 1, t > k are 0.
        for (Index k = 0; k < m0; ++k) {
            const VectorXd c = pivot_column(f.T, m0 + k);
            const Index R = N - m0 - k;
            EXPECT_NEAR(c[R - m0 + k], 1.0, pivot_tol(N)) << "phase-2 step " << k;
            EXPECT_LE(max_abs(c.tail(m0 - k - 1)), pivot_tol(N));
        }
    }
}

TEST(SupportBlockForms, CrossTrace)
{
    std::mt19937_64 rng = ts::seeded_rng("CrossTrace");
    for (Index m0 : block_sizes) {
        SCOPED_TRACE("m0=" + std::to_string(m0));
        const ts::BlockForm f = ts::cross_trace_form(m0, rng, cond);
        const Index N = 4 * m0;
        ASSERT_EQ(f.T.rows(), N);
        EXPECT_EQ(f.starts, (ts::BlockStarts{0, m0, 2 * m0, 3 * m0}));
        EXPECT_EQ(f.T, MatrixXd(f.T.transpose()));
        MatrixXd row4 = MatrixXd::Zero(m0, N);
        row4.middleCols(m0, m0).setIdentity();
        EXPECT_EQ(f.T.bottomRows(m0), row4);
        EXPECT_EQ(f.T.block(0, 3 * m0, 3 * m0, m0), MatrixXd(row4.leftCols(3 * m0).transpose()));
        expect_spd(f.T.topLeftCorner(m0, m0), cond);
        expect_spd(ts::schur_complement(f.T.topLeftCorner(2 * m0, 2 * m0), m0), cond);
        EXPECT_TRUE(displacement_zero_from(f, N - m0 + 1));
        expect_generator(f, N - m0 + 1);
        for (Index k = 0; k < m0; ++k) {
            const VectorXd c = pivot_column(f.T, m0 + k);
            const Index R = N - m0 - k;
            EXPECT_NEAR(c[R - m0 + k], 1.0, pivot_tol(N)) << "phase-2 step " << k;
            EXPECT_LE(max_abs(c.tail(m0 - k - 1)), pivot_tol(N));
        }
    }
}

TEST(SupportBlockForms, FastTerms)
{
    std::mt19937_64 rng = ts::seeded_rng("FastTerms");
    for (Index N : {2, 3, 4, 5, 9, 12, 17}) {
        SCOPED_TRACE("N=" + std::to_string(N));
        const ts::BlockForm f = ts::fast_terms_form(N, rng, cond);
        const Index m = N / 2;
        ASSERT_EQ(f.T.rows(), N);
        EXPECT_EQ(f.block, m);
        EXPECT_EQ(f.starts, N % 2 == 0 ? (ts::BlockStarts{0, m}) : (ts::BlockStarts{0, 1, m + 1}));
        EXPECT_EQ(f.T, MatrixXd(f.T.transpose()));
        EXPECT_EQ(f.T.block(0, N - m, m, m), MatrixXd::Identity(m, m));
        expect_spd(f.T.topLeftCorner(m, m), cond);
        expect_generator(f, N);
        // The kernel zeroes generator row N-1; that changes T in row and
        // column N-1 only, so A and all but the last column of T12 stay.
        MatrixXd G = ts::generator_from_matrix(f.T, f.starts);
        G.row(N - 1).setZero();
        const MatrixXd T0 = ts::matrix_from_generator(G, f.starts);
        EXPECT_LE(ts::relative_error(T0.topLeftCorner(N - 1, N - 1),
                                     f.T.topLeftCorner(N - 1, N - 1)),
                  ts::tolerance(16, N, cond));
        // Step j: the entry of row N-m+j is 1 and those of rows N-m+q, q > j, 0.
        for (Index j = 0; j < m; ++j) {
            const VectorXd c = pivot_column(f.T, j);
            const Index R = N - j;
            EXPECT_NEAR(c[R - m + j], 1.0, pivot_tol(N)) << "step " << j;
            EXPECT_LE(max_abs(c.tail(m - j - 1)), pivot_tol(N));
        }
    }
}

TEST(SupportBlockForms, Prediction)
{
    std::mt19937_64 rng = ts::seeded_rng("Prediction");
    struct Case { Index N, K; };
    for (const Case c : {Case{2, 0}, Case{2, 1}, Case{9, 4}, Case{12, 11}, Case{20, 7}}) {
        SCOPED_TRACE("N=" + std::to_string(c.N) + " K=" + std::to_string(c.K));
        const ts::BlockForm f = ts::prediction_form(c.N, c.K, rng, cond);
        EXPECT_EQ(f.block, c.K);
        EXPECT_EQ(f.starts, (ts::BlockStarts{0, c.K, c.N - 1}));
        EXPECT_EQ(f.T, MatrixXd(f.T.transpose()));
        expect_spd(f.T, cond);
        expect_generator(f, c.N);
    }
    // The AR(1) covariance has a displacement of rank 2 for one block and a
    // small one for the prediction layout.
    const MatrixXd T = ts::ar1_covariance(30, 0.8);
    expect_spd(T, std::pow((1 + 0.8) / (1 - 0.8), 2));  // bound of the spectrum
    EXPECT_EQ(ts::generator_from_matrix(T, {0}).cols(), 2);
    const ts::BlockStarts starts{0, 10, 29};
    const MatrixXd G = ts::generator_from_matrix(T, starts);
    EXPECT_LE(G.cols(), 8);
    EXPECT_LE(ts::relative_error(ts::matrix_from_generator(G, starts), T),
              ts::tolerance(16, 30, 1));
}

// Schur complements and pivots against independent identities: the trailing
// block of T^-1 is the inverse of the Schur complement, and the pivots are
// ratios of leading minors.
TEST(SupportReferences, SchurComplementAndPivots)
{
    std::mt19937_64 rng = ts::seeded_rng("SchurComplementAndPivots");
    const Index N = 12;
    const MatrixXd T = ts::random_spd(N, cond, rng);
    const MatrixXd Tinv = T.inverse();
    const VectorXd d = ts::leading_pivots(T, N);
    double log_det = 0.0;
    for (Index k = 0; k < N; ++k) {
        SCOPED_TRACE("k=" + std::to_string(k));
        const Index r = N - k;
        EXPECT_LE(ts::relative_error(ts::schur_complement(T, k).inverse(),
                                     Tinv.bottomRightCorner(r, r)),
                  ts::tolerance(16, N, cond * cond));
        EXPECT_NEAR(log_det, ts::log_abs_det(T.topLeftCorner(k, k)), ts::tolerance(16, N, cond));
        log_det += std::log(d[k]);
    }
}

// The references at block size 1 against their closed forms.
TEST(SupportReferences, ClosedFormsAtBlockSizeOne)
{
    const double a11 = 2.0, a12 = 0.5, a13 = -0.75, a22 = 3.0, a23 = 1.25, a33 = 0.4;
    const double C = a22 - a12 * a12 / a11, H = a23 - a12 * a13 / a11;
    const double tol = ts::tolerance(16, 4, 4);
    VectorXd y(1);
    y << 0.7;

    MatrixXd T3(3, 3);
    T3 << a11, a12, 0, a12, a22, 1, 0, 1, 0;
    const ts::QuadraticTraceReference q = ts::quadratic_trace_reference(T3, 1, y);
    EXPECT_LE(ts::relative_error(q.r1, -1 / C), tol);
    EXPECT_LE(ts::relative_error(q.r2[0], -y[0] / C), tol);

    MatrixXd T4(4, 4);
    T4 << a11, a12, a13, 0, a12, a22, a23, 1, a13, a23, a33, 0, 0, 1, 0, 0;
    const double z = -1.5;
    const ts::CrossTraceReference x = ts::cross_trace_reference(T4, 1, y, z);
    EXPECT_LE(ts::relative_error(x.r3, -1 / C), tol);
    EXPECT_LE(ts::relative_error(x.r1, -H / (C * z)), tol);
    EXPECT_LE(ts::relative_error(x.r2[0], -H * y[0] / (C * z)), tol);

    const double a14 = 0.9;
    T4(3, 0) = T4(0, 3) = a14;
    const ts::PredictionReference p = ts::prediction_reference(T4, 1);
    ASSERT_EQ(p.r1.size(), 2);
    EXPECT_LE(ts::relative_error(p.r2, VectorXd(Eigen::Vector2d(a12 * a12, a13 * a13) / a11)), tol);
    EXPECT_LE(ts::relative_error(p.r1, VectorXd(Eigen::Vector2d(-a14 * a12, -a14 * a13) / a11)),
              tol);
}
