/*
 * Evaluates the closed formulas that kernel results are compared with, using dense LU solves on
 * blocks cut from T. The quadratic and cross trace references first reduce T with schur_complement
 * and then factor the reduced block, while the others factor a leading block directly. Vector
 * arguments may be longer than a block, since just their leading entries are read. The factored
 * blocks must be invertible.
 */
#include "support/references.h"

#include <cmath>

namespace testing_support {

namespace {

Eigen::MatrixXd block(const Eigen::MatrixXd &T, Index m0, Index i, Index k)
{
    return T.block(i * m0, k * m0, m0, m0);
}

}  // namespace

Eigen::MatrixXd schur_complement(const Eigen::MatrixXd &T, Index k)
{
    const Index r = T.rows() - k;
    // With nothing to eliminate, T is its own complement and no empty block is factored.
    if (k == 0) return T;
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(T.topLeftCorner(k, k));
    return T.bottomRightCorner(r, r) - T.bottomLeftCorner(r, k) * lu.solve(T.topRightCorner(k, r));
}

Eigen::VectorXd leading_pivots(const Eigen::MatrixXd &T, Index k)
{
    // S keeps its full size while the updated corner shrinks, so row j and column j stay intact
    // during step j. For [4 2; 2 3] the pivots are 4 and 3 - 2*2/4 = 2. There are no row
    // exchanges, so a zero pivot leads to a division by zero.
    Eigen::MatrixXd S = T;
    Eigen::VectorXd d(k);
    for (Index j = 0; j < k; ++j) {
        d[j] = S(j, j);
        const Index r = S.rows() - j - 1;
        S.bottomRightCorner(r, r) -= S.col(j).tail(r) * S.row(j).tail(r) / d[j];
    }
    return d;
}

double log_abs_det(const Eigen::MatrixXd &A)
{
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(A);
    double sum = 0.0;
    // L has a unit diagonal and row exchanges affect only the sign, so the diagonal of U is
    // enough. Adding logarithms avoids the overflow or underflow a plain product could hit.
    for (Index i = 0; i < A.rows(); ++i) sum += std::log(std::abs(lu.matrixLU()(i, i)));
    return sum;
}

FullTermsReference full_terms_reference(const Eigen::MatrixXd &T, Index m0,
                                        const Eigen::VectorXd &b)
{
    const Eigen::MatrixXd A = block(T, m0, 0, 0), B = block(T, m0, 1, 0);
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(A);
    const Eigen::VectorXd bm = b.head(m0);
    // x already carries the minus sign: it survives in r3, r4 and r7 but cancels in r2 and r8,
    // where x enters twice.
    const Eigen::VectorXd x = -lu.solve(bm);
    const Eigen::VectorXd y = B * x;
    const Eigen::MatrixXd Ainv = lu.inverse();
    FullTermsReference ref;
    // The trace is unchanged by swapping the factors, so this equals r1 of curvature_reference,
    // which forms T21*A^-1 instead.
    ref.r1 = -(Ainv * B).trace();
    ref.r2 = x.dot(y);
    ref.r3 = y;
    ref.r4 = x;
    ref.r5 = log_abs_det(A);
    ref.r6 = -Ainv.trace();
    ref.r7 = bm.dot(x);
    ref.r8 = x.dot(x);
    return ref;
}

CurvatureReference curvature_reference(const Eigen::MatrixXd &T, Index m0,
                                       const Eigen::VectorXd &v)
{
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(block(T, m0, 0, 0));
    const Eigen::MatrixXd T21 = block(T, m0, 1, 0);
    const Eigen::MatrixXd P = T21 * lu.inverse();
    return CurvatureReference{-P.trace(), -P * v.head(m0)};
}

QuadraticTraceReference quadratic_trace_reference(const Eigen::MatrixXd &T, Index m0,
                                                  const Eigen::VectorXd &y)
{
    // Only the leading two block rows enter; the identity in block row 3 of the form plays no
    // part.
    const Eigen::MatrixXd C = schur_complement(T.topLeftCorner(2 * m0, 2 * m0), m0);
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(C);
    return QuadraticTraceReference{-lu.inverse().trace(), -lu.solve(y.head(m0))};
}

CrossTraceReference cross_trace_reference(const Eigen::MatrixXd &T, Index m0,
                                          const Eigen::VectorXd &y, double z)
{
    // The Schur complement of T11 in the leading three block rows holds C
    // and H as its blocks (1,1) and (1,2).
    const Eigen::MatrixXd S = schur_complement(T.topLeftCorner(3 * m0, 3 * m0), m0);
    const Eigen::MatrixXd C = S.topLeftCorner(m0, m0);
    const Eigen::MatrixXd H = S.topRightCorner(m0, m0);
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(C);
    // With m0 = 1, T11 = 2, T12 = 0.5, T13 = -0.75, T22 = 3 and T23 = 1.25, C is 2.875 and H is
    // 1.4375, so P = 0.5; z = -1.5 then gives r1 = 1/3.
    const Eigen::MatrixXd P = H.transpose() * lu.inverse();
    return CrossTraceReference{-P.trace() / z, -P * y.head(m0) / z, -lu.inverse().trace()};
}

FastTermsReference fast_terms_reference(const Eigen::MatrixXd &T, const Eigen::VectorXd &v)
{
    const Index m = T.rows() / 2;
    const Eigen::MatrixXd A = T.topLeftCorner(m, m);
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(A);
    const Eigen::VectorXd vm = v.head(m);
    // The sign is taken into w, so r2 and r5 need no further negation and r4 is unaffected.
    const Eigen::VectorXd w = -lu.solve(vm);
    return FastTermsReference{log_abs_det(A), vm.dot(w), -lu.inverse().trace(), w.dot(w), w};
}

PredictionReference prediction_reference(const Eigen::MatrixXd &T, Index K)
{
    const Index N = T.rows();
    // Counts the rows between the leading block and the last row, so K may be at most N-1; at K =
    // N-1 both results are empty.
    const Index L = N - K - 1;
    PredictionReference ref{Eigen::VectorXd::Zero(L), Eigen::VectorXd::Zero(L)};
    // Without a leading block both products are empty sums, so the zeros set above are the answer.
    if (K == 0) return ref;
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(T.topLeftCorner(K, K));
    const Eigen::MatrixXd Z = lu.solve(T.block(0, K, K, L));  // column t: T11^-1 * T[0..K-1, K+t]
    const Eigen::MatrixXd rows = T.block(K, 0, L, K);          // row t: T[K+t, 0..K-1]
    ref.r1 = -(T.block(N - 1, 0, 1, K) * Z).transpose();
    // Only the diagonal of rows*Z is wanted; multiplying entrywise and summing each row avoids
    // forming the whole L x L product.
    ref.r2 = rows.cwiseProduct(Z.transpose()).rowwise().sum();
    return ref;
}

}  // namespace testing_support
