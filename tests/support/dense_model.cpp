/*
 * Converts between a symmetric matrix, its displacement and a signed generator, so that tests can
 * go either way. generator_from_matrix takes the displacement and factors it by eigenvalues;
 * matrix_from_generator forms G*J*G' and undoes the displacement by summing along diagonals. Both
 * directions take their cuts from block_start_mask, so a round trip gives back the same matrix
 * only if both calls use equivalent block starts. mix_generator changes the generator while
 * keeping the product G*J*G'.
 */
#include "support/dense_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/random_matrices.h"

namespace testing_support {

std::vector<bool> block_start_mask(Index N, const BlockStarts &starts)
{
    std::vector<bool> is_start(static_cast<size_t>(N), false);
    if (N > 0) is_start[0] = true;
    for (Index s : starts)
        if (s >= 0 && s < N) is_start[static_cast<size_t>(s)] = true;
    return is_start;
}

Eigen::MatrixXd shift_matrix(Index N, const BlockStarts &starts)
{
    const std::vector<bool> is_start = block_start_mask(N, starts);
    Eigen::MatrixXd F = Eigen::MatrixXd::Zero(N, N);
    for (Index k = 1; k < N; ++k)
        if (!is_start[static_cast<size_t>(k)]) F(k, k - 1) = 1.0;
    return F;
}

Eigen::VectorXd signature(Index n)
{
    Eigen::VectorXd s(n);
    // Integer division gives an odd leftover column to the negative part: n = 5 yields two +1 and
    // three -1.
    for (Index l = 0; l < n; ++l) s[l] = l < n / 2 ? 1.0 : -1.0;
    return s;
}

Eigen::MatrixXd signature_product(const Eigen::MatrixXd &G)
{
    return G * signature(G.cols()).asDiagonal() * G.transpose();
}

namespace {

// Whether both i and j continue a block, i.e. (F*T*F')[i,j] = T[i-1,j-1].
bool shifts(const std::vector<bool> &is_start, Index i, Index j)
{
    // Row 0 is always marked as a start, so a true result implies i >= 1 and j >= 1, and callers
    // can index i-1 and j-1 without a further check.
    return !is_start[static_cast<size_t>(i)] && !is_start[static_cast<size_t>(j)];
}

}  // namespace

Eigen::MatrixXd displacement(const Eigen::MatrixXd &T, const BlockStarts &starts)
{
    const Index N = T.rows();
    const std::vector<bool> is_start = block_start_mask(N, starts);
    // The subtraction below reads T and not D, so entries already changed never feed into later
    // ones.
    Eigen::MatrixXd D = T;
    for (Index j = 0; j < N; ++j)
        for (Index i = 0; i < N; ++i)
            if (shifts(is_start, i, j)) D(i, j) -= T(i - 1, j - 1);
    return D;
}

Eigen::MatrixXd matrix_from_displacement(const Eigen::MatrixXd &D, const BlockStarts &starts)
{
    const Index N = D.rows();
    const std::vector<bool> is_start = block_start_mask(N, starts);
    // Works in place, each entry adding the finished one up and to the left. With starts {0} and
    // diagonal D = 2, 1, 0 the diagonal of T becomes 2, 3, 3; a further start at 2 cuts the sum
    // there and gives 2, 3, 0.
    Eigen::MatrixXd T = D;
    // Column j-1 is complete before column j reads it.
    for (Index j = 0; j < N; ++j)
        for (Index i = 0; i < N; ++i)
            if (shifts(is_start, i, j)) T(i, j) += T(i - 1, j - 1);
    return T;
}

Eigen::MatrixXd matrix_from_generator(const Eigen::MatrixXd &G, const BlockStarts &starts)
{
    return matrix_from_displacement(signature_product(G), starts);
}

Eigen::MatrixXd matrix_from_generator(const double *X, Index N, Index n,
                                      const BlockStarts &starts)
{
    return matrix_from_generator(Eigen::Map<const Eigen::MatrixXd>(X, N, n), starts);
}

Eigen::MatrixXd generator_from_matrix(const Eigen::MatrixXd &T, const BlockStarts &starts,
                                      const GeneratorOptions &options)
{
    const Index N = T.rows();
    const Eigen::MatrixXd D = displacement(T, starts);

    // Rows of D that are exactly zero give exactly zero generator rows.
    std::vector<Index> rows;
    // The test against 0.0 is exact on purpose: a rounding-sized row stays in the eigenproblem.
    // Since T is symmetric, a zero row of D has a matching zero column, so removing both loses
    // nothing.
    for (Index i = 0; i < N; ++i)
        if ((D.row(i).array() != 0.0).any()) rows.push_back(i);
    const Index r = static_cast<Index>(rows.size());
    Eigen::MatrixXd Dr(r, r);
    for (Index b = 0; b < r; ++b)
        for (Index a = 0; a < r; ++a) Dr(a, b) = D(rows[a], rows[b]);

    // This solver reads only the lower triangle of Dr, which is why T has to be symmetric.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(Dr);
    const Eigen::VectorXd &lambda = eig.eigenvalues();  // ascending
    // maxCoeff needs at least one entry, hence the separate case for a displacement that is
    // entirely zero.
    const double scale = r > 0 ? lambda.cwiseAbs().maxCoeff() : 0.0;
    const double tol = options.relative_tolerance > 0.0
                           ? options.relative_tolerance
                           : 16.0 * static_cast<double>(N) * std::numeric_limits<double>::epsilon();
    std::vector<Index> positive, negative;  // eigen indices, decreasing |lambda|
    // Eigenvalues ascend, so the positive ones are collected from the top and the negative ones
    // from the bottom; both lists then start with the largest magnitude.
    for (Index k = r - 1; k >= 0; --k)
        if (lambda[k] > tol * scale) positive.push_back(k);
    for (Index k = 0; k < r; ++k)
        if (lambda[k] < -tol * scale) negative.push_back(k);

    const Index pos = static_cast<Index>(positive.size());
    const Index neg = static_cast<Index>(negative.size());
    // Three positive and one negative eigenvalue give p = 3 and n = 6: columns 0-2 positive,
    // column 3 negative, columns 4-5 zero. With odd_width and min_width = 8, the width 7 is too
    // small, so p grows to 4 and n to 9.
    Index p = std::max(pos, neg);
    const Index extra = options.odd_width ? 1 : 0;
    while (2 * p + extra < options.min_width) ++p;
    // For either parity n / 2 equals p, so the sign change in signature() falls exactly where the
    // negative columns begin.
    const Index n = 2 * p + extra;

    Eigen::MatrixXd G = Eigen::MatrixXd::Zero(N, n);
    auto place = [&](Index column, Index k) {
        const double root = std::sqrt(std::abs(lambda[k]));
        for (Index a = 0; a < r; ++a) G(rows[a], column) = root * eig.eigenvectors()(a, k);
    };
    for (Index c = 0; c < pos; ++c) place(c, positive[c]);
    for (Index c = 0; c < neg; ++c) place(p + c, negative[c]);
    return G;
}

Eigen::MatrixXd mix_generator(const Eigen::MatrixXd &G, std::mt19937_64 &rng)
{
    const Index n = G.cols();
    const Index h = n / 2;
    Eigen::MatrixXd M(G.rows(), n);
    M.leftCols(h) = G.leftCols(h) * random_orthogonal(h, rng);
    M.rightCols(n - h) = G.rightCols(n - h) * random_orthogonal(n - h, rng);
    // With odd n the last negative column has no positive partner and takes part only in the
    // rotation above.
    for (Index i = 0; i < h; ++i) {
        const double rho = uniform(rng, -0.6, 0.6);  // tanh of the angle
        // Makes ch^2 - sh^2 = 1, the condition for keeping J. For rho = 0.6, ch = 1.25 and sh =
        // 0.75, and 1.5625 - 0.5625 = 1.
        const double ch = 1.0 / std::sqrt(1.0 - rho * rho);
        const double sh = rho * ch;
        // Both columns are copied first, because the second update still needs the old column i.
        const Eigen::VectorXd x = M.col(i), y = M.col(h + i);
        M.col(i) = ch * x + sh * y;
        M.col(h + i) = sh * x + ch * y;
    }
    return M;
}

}  // namespace testing_support
