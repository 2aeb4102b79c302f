// Pivot columns of a dense symmetric T by plain Gaussian elimination without
// pivoting, indexed by the rows of T: C(i, j) is entry i of column j of the
// j-th Schur complement, i.e. d_j * L(i, j) for T = L*D*L', with d_j = C(j, j)
// and C(i, j) = 0 for i < j. What the Schur steps of a kernel compute from a
// generator of T, without the generator.
#ifndef MEXSCHUR_TESTS_MODULES_DENSE_PIVOTS_H
#define MEXSCHUR_TESTS_MODULES_DENSE_PIVOTS_H

#include <Eigen/Dense>

inline Eigen::MatrixXd dense_pivot_columns(const Eigen::MatrixXd &T, Eigen::Index steps)
{
    const Eigen::Index N = T.rows();
    Eigen::MatrixXd S = T;
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(N, steps);
    for (Eigen::Index j = 0; j < steps; ++j) {
        const Eigen::Index r = N - j;
        C.col(j).tail(r) = S.col(j).tail(r);
        S.bottomRightCorner(r - 1, r - 1) -=
            C.col(j).tail(r - 1) * C.col(j).tail(r - 1).transpose() / C(j, j);
    }
    return C;
}

#endif
