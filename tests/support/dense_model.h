// The dense model behind a displacement generator.
//
// A symmetric T of order N and a generator G (N x n) are tied by
//   D(T) = T - F*T*F' = G*J*G',
// where F is the lower shift cut at every block start ((F*v)[k] = v[k-1],
// except (F*v)[k] = 0 when k is a block start; row 0 always is one) and
// J = diag(+1 x floor(n/2), -1 x (n - floor(n/2))). F is nilpotent, so
//   T = sum_k F^k * D * (F')^k,
// which is the recursion T[i,j] = D[i,j] + T[i-1,j-1] when neither i nor j is
// a block start and T[i,j] = D[i,j] otherwise. These functions build T from G
// and G from T, densely, as the independent side of every kernel test.
#ifndef MEXSCHUR_TESTS_SUPPORT_DENSE_MODEL_H
#define MEXSCHUR_TESTS_SUPPORT_DENSE_MODEL_H

#include <random>
#include <vector>

#include <Eigen/Dense>

namespace testing_support {

using Eigen::Index;

// Rows at which F is cut. Row 0 is a start whether listed or not; entries
// outside 0 .. N-1 and repeats are ignored, so {0, K, N-1} is fine for any K.
using BlockStarts = std::vector<Index>;

// is_start[i] for i = 0 .. N-1.
std::vector<bool> block_start_mask(Index N, const BlockStarts &starts);

// The N x N matrix F itself.
Eigen::MatrixXd shift_matrix(Index N, const BlockStarts &starts);

// Diagonal of J for n columns: +1 on the first floor(n/2), -1 on the rest.
Eigen::VectorXd signature(Index n);

// G*J*G'.
Eigen::MatrixXd signature_product(const Eigen::MatrixXd &G);

// D(T) = T - F*T*F', by the recursion (O(N^2)).
Eigen::MatrixXd displacement(const Eigen::MatrixXd &T, const BlockStarts &starts);

// The T whose displacement is D (O(N^2)).
Eigen::MatrixXd matrix_from_displacement(const Eigen::MatrixXd &D, const BlockStarts &starts);

// The T of a generator, given as a matrix or as N x n column-major values.
Eigen::MatrixXd matrix_from_generator(const Eigen::MatrixXd &G, const BlockStarts &starts);
Eigen::MatrixXd matrix_from_generator(const double *X, Index N, Index n,
                                      const BlockStarts &starts);

struct GeneratorOptions {
    // Eigenvalues of D(T) with |lambda| <= relative_tolerance * max|lambda|
    // are dropped. A value <= 0 means 16 * N * eps.
    double relative_tolerance = 0.0;
    // n = 2p + 1 instead of 2p: the negative block gets one more column.
    bool odd_width = false;
    // At least this many columns; padding keeps the chosen parity.
    Index min_width = 0;
};

// A generator of the symmetric matrix T for the given block starts: the
// eigendecomposition D(T) = Q*diag(lambda)*Q', one column sqrt(|lambda|)*q per
// kept eigenvalue, those of positive lambda in the positive block and those of
// negative lambda in the negative block, each in order of decreasing |lambda|.
// Both blocks are padded at their end with zero columns to p and p (or p and
// p + 1 with odd_width) columns, p = max(#positive, #negative), so that the
// columns follow the signature of the kernels. Rows where D(T) is exactly zero
// are left out of the eigenproblem and are exactly zero in G.
Eigen::MatrixXd generator_from_matrix(const Eigen::MatrixXd &T, const BlockStarts &starts,
                                      const GeneratorOptions &options = GeneratorOptions());

// G*Theta for a random J-unitary Theta (Theta*J*Theta' = J): a random rotation
// inside each block, then a hyperbolic rotation of moderate angle (|tanh| <=
// 0.6) between column i of the positive and column i of the negative block.
// The generator of the same T, with its zero padding spread over all columns
// and without the eigenvector structure. Zero rows stay exactly zero.
Eigen::MatrixXd mix_generator(const Eigen::MatrixXd &G, std::mt19937_64 &rng);

}  // namespace testing_support

#endif
