/*
 * Builds symmetric matrices for tests, most of them bordered by identity blocks and returned with
 * the start index of each diagonal block. Eliminating the leading positive definite part turns an
 * identity border into a negated block of its inverse in the Schur complement. Each random builder
 * advances the caller's generator, so the order of calls decides the matrices.
 */
#include "support/block_forms.h"

#include <cmath>

#include "support/random_matrices.h"

namespace testing_support {

namespace {

// Upper triangular Toeplitz matrix with random first row.
Eigen::MatrixXd random_upper_toeplitz(Index m, std::mt19937_64 &rng)
{
    const Eigen::VectorXd first = random_vector(m, rng);
    Eigen::MatrixXd U = Eigen::MatrixXd::Zero(m, m);
    // For m = 3 the rows are (f0 f1 f2), (0 f0 f1), (0 0 f0).
    for (Index i = 0; i < m; ++i)
        for (Index j = i; j < m; ++j) U(i, j) = first[j - i];
    return U;
}

}  // namespace

BlockForm full_terms_form(Index m0, std::mt19937_64 &rng, double cond, TrailingBlock trailing)
{
    const Index N = 3 * m0;
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(m0, m0);
    Eigen::MatrixXd T = Eigen::MatrixXd::Zero(N, N);
    T.block(0, 0, m0, m0) = random_spd(m0, cond, rng);
    const Eigen::MatrixXd T21 = random_matrix(m0, m0, rng);
    T.block(m0, 0, m0, m0) = T21;
    T.block(0, m0, m0, m0) = T21.transpose();
    T.block(m0, m0, m0, m0) = random_symmetric(m0, rng);
    T.block(2 * m0, 0, m0, m0) = I;
    T.block(0, 2 * m0, m0, m0) = I;
    // These draws come last, so the blocks above use the same random numbers in either mode.
    // Otherwise the third block row keeps only its identity.
    if (trailing == TrailingBlock::coupled) {
        const Eigen::MatrixXd T32 = random_upper_toeplitz(m0, rng);
        T.block(2 * m0, m0, m0, m0) = T32;
        T.block(m0, 2 * m0, m0, m0) = T32.transpose();
        T.block(2 * m0, 2 * m0, m0, m0) = uniform(rng, -1.0, 1.0) * I;
    }
    return BlockForm{T, {0, m0, 2 * m0}, m0};
}

// Eliminating the leading 2 m0 rows leaves minus the lower right m0 x m0 block of the leading
// inverse, as the trailing block starts at zero.
BlockForm quadratic_trace_form(Index m0, std::mt19937_64 &rng, double cond)
{
    const Index N = 3 * m0;
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(m0, m0);
    Eigen::MatrixXd T = Eigen::MatrixXd::Zero(N, N);
    T.topLeftCorner(2 * m0, 2 * m0) = random_spd(2 * m0, cond, rng);
    T.block(2 * m0, m0, m0, m0) = I;
    T.block(m0, 2 * m0, m0, m0) = I;
    return BlockForm{T, {0, m0, 2 * m0}, m0};
}

// The last two block rows do not couple directly; their Schur complement entry comes only from T3
// and the identity.
BlockForm cross_trace_form(Index m0, std::mt19937_64 &rng, double cond)
{
    const Index N = 4 * m0;
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(m0, m0);
    Eigen::MatrixXd T = Eigen::MatrixXd::Zero(N, N);
    T.topLeftCorner(2 * m0, 2 * m0) = random_spd(2 * m0, cond, rng);
    const Eigen::MatrixXd T3 = random_matrix(m0, 2 * m0, rng);  // [T31 T32]
    T.block(2 * m0, 0, m0, 2 * m0) = T3;
    T.block(0, 2 * m0, 2 * m0, m0) = T3.transpose();
    T.block(2 * m0, 2 * m0, m0, m0) = random_symmetric(m0, rng);
    T.block(3 * m0, m0, m0, m0) = I;
    T.block(m0, 3 * m0, m0, m0) = I;
    return BlockForm{T, {0, m0, 2 * m0, 3 * m0}, m0};
}

BlockForm fast_terms_form(Index N, std::mt19937_64 &rng, double cond)
{
    const Index m = N / 2;
    Eigen::MatrixXd T = random_symmetric(N, rng);
    T.topLeftCorner(m, m) = random_spd(m, cond, rng);
    T.block(0, N - m, m, m).setIdentity();
    T.block(N - m, 0, m, m).setIdentity();
    // Odd N needs a leading block of size 1: N = 5 gives m = 2, starts 0, 1, 3 and the identity in
    // columns 3 and 4.
    const BlockStarts starts = N % 2 == 0 ? BlockStarts{0, m} : BlockStarts{0, 1, m + 1};
    return BlockForm{T, starts, m};
}

// Block sizes are K, N - 1 - K and 1, so K must lie strictly between 0 and N - 1.
BlockForm prediction_form(Index N, Index K, std::mt19937_64 &rng, double cond)
{
    return BlockForm{random_spd(N, cond, rng), {0, K, N - 1}, K};
}

// Needs |phi| < 1; phi = 0.5 gives 4/3 on the diagonal and 2/3 beside it.
Eigen::MatrixXd ar1_covariance(Index N, double phi)
{
    Eigen::MatrixXd T(N, N);
    for (Index j = 0; j < N; ++j)
        for (Index i = 0; i < N; ++i)
            T(i, j) = std::pow(phi, static_cast<double>(std::abs(i - j))) / (1.0 - phi * phi);
    return T;
}

}  // namespace testing_support
