// The blocked dense kernels (stationary/dense_cholesky.h) against long-double
// Eigen: backward error of the factor, forward error of the solves and the
// inverse, the product, the first bad pivot, and the same bits from the SSE2
// and the best kernel. Sizes around the blocking thresholds and tiles (96,
// leaves of 16, tiles of 8 x 4, chunks of 256 products).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dense_reference.h"
#include "stationary/dense_cholesky.h"

namespace {

using dense_reference::Matrix;
using stationary::DenseIsa;

const double eps = 2.220446049250313e-16;

// An n x n symmetric positive definite matrix: Q diag(lambda) Q' with
// eigenvalues from 1 down to 1/kappa (geometric), Q from a Householder
// product of a few random reflections.
std::vector<double> spd(int n, double kappa, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal;
    Matrix Q = Matrix::Identity(n, n);
    for (int r = 0; r < 3; ++r) {
        dense_reference::Vector v(n);
        for (int i = 0; i < n; ++i) v(i) = normal(rng);
        v /= v.norm();
        Q = Q - 2 * (Q * v) * v.transpose();
    }
    dense_reference::Vector lambda(n);
    for (int i = 0; i < n; ++i) lambda(i) = std::pow(kappa, -static_cast<double>(i) / (n > 1 ? n - 1 : 1));
    const Matrix A = Q * lambda.asDiagonal() * Q.transpose();
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a[i + static_cast<size_t>(j) * n] = static_cast<double>(0.5L * (A(i, j) + A(j, i)));
    return a;
}

Matrix as_matrix(const std::vector<double> &a, int rows, int cols, size_t ld)
{
    Matrix M(rows, cols);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) M(i, j) = a[i + j * ld];
    return M;
}

Matrix lower_of(const std::vector<double> &l, int n)
{
    Matrix L = as_matrix(l, n, n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i) L(i, j) = 0;
    return L;
}

long double max_abs(const Matrix &A) { return A.cwiseAbs().maxCoeff(); }

struct Case {
    int n;
    double kappa;
};

const Case cases[] = {{1, 1.0},    {7, 1e3},    {95, 1e6},   {96, 1e6},   {97, 1e10},
                      {130, 1e12}, {257, 1e8},  {300, 1e12}, {513, 1e4}};

std::string trace_of(const Case &c) { return "n=" + std::to_string(c.n) + " kappa=" + std::to_string(c.kappa); }

// Backward error ||A - L L'|| <= 4 n eps ||A|| (max norms); the upper
// triangle is left as it was; SSE2 and the best kernel give the same bits.
TEST(DenseKernels, CholeskyBackwardErrorAndSameBits)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(trace_of(c));
        const int n = c.n;
        std::vector<double> a = spd(n, c.kappa, 11 + n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < j; ++i) a[i + static_cast<size_t>(j) * n] = 7.0;  // upper: a sentinel
        std::vector<double> l = a, l2 = a;
        ASSERT_EQ(stationary::cholesky_lower(l.data(), n), static_cast<uint32_t>(n));
        ASSERT_EQ(stationary::cholesky_lower(l2.data(), n, DenseIsa::sse2), static_cast<uint32_t>(n));
        EXPECT_EQ(std::memcmp(l.data(), l2.data(), l.size() * sizeof(double)), 0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < j; ++i) ASSERT_EQ(l[i + static_cast<size_t>(j) * n], 7.0);
        Matrix A = as_matrix(a, n, n, n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < j; ++i) A(i, j) = A(j, i);
        const Matrix L = lower_of(l, n);
        EXPECT_LE(static_cast<double>(max_abs(A - L * L.transpose()) / max_abs(A)), 4.0 * n * eps);
    }
}

// X := L^-1 X (several right-hand sides, leading dimension beyond n) and
// the inverse, against long-double Eigen: forward errors within
// 4 n eps kappa of the reference's size.
TEST(DenseKernels, SolvesAndInverseWithinConditionBound)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(trace_of(c));
        const int n = c.n, nrhs = 37, ld = n + 3;
        std::vector<double> l = spd(n, c.kappa, 5 + n);
        const Matrix A = as_matrix(l, n, n, n);
        ASSERT_EQ(stationary::cholesky_lower(l.data(), n), static_cast<uint32_t>(n));
        std::mt19937 rng(n);
        std::uniform_real_distribution<double> u(-1, 1);
        std::vector<double> x(static_cast<size_t>(ld) * nrhs);
        for (double &v : x) v = u(rng);
        const Matrix B = as_matrix(x, n, nrhs, ld);
        std::vector<double> y = x;
        stationary::solve_lower_many(l.data(), n, x.data(), ld, nrhs);
        stationary::solve_lower_many(l.data(), n, y.data(), ld, nrhs, DenseIsa::sse2);
        EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(double)), 0);
        // The padding rows of X are not touched.
        for (int j = 0; j < nrhs; ++j)
            for (int i = n; i < ld; ++i) ASSERT_EQ(x[i + static_cast<size_t>(j) * ld], y[i + static_cast<size_t>(j) * ld]);
        // The triangular solve alone, against long double on the same L:
        // within 4 n eps kappa(L), kappa(L) = sqrt(kappa(A)).
        const Matrix Lours = lower_of(l, n);
        const Matrix Xref = Lours.triangularView<Eigen::Lower>().solve(B);
        const double bound_solve = 4.0 * n * eps * std::sqrt(c.kappa);
        EXPECT_LE(static_cast<double>(max_abs(as_matrix(x, n, nrhs, ld) - Xref) / max_abs(Xref)), bound_solve);

        std::vector<double> W(static_cast<size_t>(n) * n), W2 = W;
        ASSERT_TRUE(stationary::cholesky_inverse(l.data(), n, W.data()));
        ASSERT_TRUE(stationary::cholesky_inverse(l.data(), n, W2.data(), DenseIsa::sse2));
        EXPECT_EQ(std::memcmp(W.data(), W2.data(), W.size() * sizeof(double)), 0);
        const Matrix Winv = A.llt().solve(Matrix::Identity(n, n));
        const Matrix Wm = as_matrix(W, n, n, n);
        EXPECT_LE(static_cast<double>(max_abs(Wm - Winv) / max_abs(Winv)), 4.0 * n * eps * c.kappa);
        EXPECT_EQ(max_abs(Wm - Wm.transpose()), 0.0L);

        std::vector<double> diag(n), work(n);
        stationary::cholesky_inverse_diagonal(l.data(), n, work.data(), diag.data());
        for (int i = 0; i < n; ++i)
            ASSERT_LE(std::fabs(diag[i] - static_cast<double>(Winv(i, i))), 4.0 * n * eps * c.kappa * static_cast<double>(max_abs(Winv)));
    }
}

// C -= A B' against the long-double product: |error| <= k eps (|A||B'|)_ij + eps |C_ij|.
TEST(DenseKernels, ProductWithinRoundingBound)
{
    struct Shape {
        int m, n, k;
    };
    const Shape shapes[] = {{1, 1, 1}, {9, 5, 3}, {130, 67, 300}, {600, 520, 257}};
    for (const Shape &s : shapes) {
        SCOPED_TRACE("m=" + std::to_string(s.m) + " n=" + std::to_string(s.n) + " k=" + std::to_string(s.k));
        std::mt19937 rng(s.m + s.n + s.k);
        std::uniform_real_distribution<double> u(-1, 1);
        const int lda = s.m + 1, ldb = s.n + 2, ldc = s.m + 5;
        std::vector<double> A(static_cast<size_t>(lda) * s.k), B(static_cast<size_t>(ldb) * s.k),
            C(static_cast<size_t>(ldc) * s.n);
        for (double &v : A) v = u(rng);
        for (double &v : B) v = u(rng);
        for (double &v : C) v = u(rng);
        const Matrix Am = as_matrix(A, s.m, s.k, lda), Bm = as_matrix(B, s.n, s.k, ldb), Cm = as_matrix(C, s.m, s.n, ldc);
        std::vector<double> C2 = C;
        stationary::dense_multiply_subtract(C.data(), ldc, s.m, s.n, s.k, A.data(), lda, B.data(), ldb);
        stationary::dense_multiply_subtract(C2.data(), ldc, s.m, s.n, s.k, A.data(), lda, B.data(), ldb, DenseIsa::sse2);
        EXPECT_EQ(std::memcmp(C.data(), C2.data(), C.size() * sizeof(double)), 0);
        const Matrix ref = Cm - Am * Bm.transpose();
        const Matrix size = Am.cwiseAbs() * Bm.cwiseAbs().transpose();
        for (int j = 0; j < s.n; ++j)
            for (int i = 0; i < s.m; ++i)
                ASSERT_LE(std::fabs(C[i + static_cast<size_t>(j) * ldc] - static_cast<double>(ref(i, j))),
                          s.k * eps * static_cast<double>(size(i, j)) + eps * std::fabs(static_cast<double>(Cm(i, j))));
    }
}

// Not positive definite: the index of the first bad pivot, in the unblocked
// sizes, in a leaf, past the first half of the recursion, and NaN.
TEST(DenseKernels, ReportsTheFirstBadPivot)
{
    struct Bad {
        int n, at;
        double value;
    };
    const Bad bads[] = {{10, 4, -1.0}, {200, 0, 0.0}, {200, 17, -2.0}, {300, 150, -0.5}, {300, 299, NAN}};
    for (const Bad &b : bads) {
        SCOPED_TRACE("n=" + std::to_string(b.n) + " at=" + std::to_string(b.at));
        // diag(1, .., value, .., 1) plus a small coupling that keeps the leading part definite.
        std::vector<double> a(static_cast<size_t>(b.n) * b.n, 0.0);
        for (int j = 0; j < b.n; ++j)
            for (int i = j; i < b.n; ++i) a[i + static_cast<size_t>(j) * b.n] = i == j ? 1.0 : 1e-3 / (1 + i - j);
        a[b.at + static_cast<size_t>(b.at) * b.n] = b.value;
        EXPECT_EQ(stationary::cholesky_lower(a.data(), b.n), static_cast<uint32_t>(b.at));
    }
}

}  // namespace
