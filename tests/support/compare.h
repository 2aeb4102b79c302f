// Comparing computed results with dense references, and moving matrices
// between Eigen and the column-major arrays that the kernels and the host take.
//
// Tolerances are stated as multiple * N * eps * cond (tolerance()), with cond
// from condition_number() or from the construction of the matrix.
#ifndef MEXSCHUR_TESTS_SUPPORT_COMPARE_H
#define MEXSCHUR_TESTS_SUPPORT_COMPARE_H

#include <vector>

#include <Eigen/Dense>

namespace testing_support {

using Eigen::Index;

// |computed - expected| / |expected|, or |computed - expected| when expected
// is 0. +Inf when either value is not finite, so that a NaN never passes a
// "<= tol" check silently.
double relative_error(double computed, double expected);

// ||computed - expected||_F / ||expected||_F (absolute when expected is 0),
// for vectors and matrices. +Inf on a size mismatch or a non-finite entry.
double relative_error(const Eigen::MatrixXd &computed, const Eigen::MatrixXd &expected);

// 2-norm condition number sigma_max / sigma_min from an SVD; +Inf when
// singular, 1 for an empty matrix.
double condition_number(const Eigen::MatrixXd &M);

// multiple * N * eps * cond.
double tolerance(double multiple, Index N, double cond);

// Column-major copies: element (i, j) at i + j*rows.
std::vector<double> to_column_major(const Eigen::MatrixXd &M);
Eigen::MatrixXd from_column_major(const double *data, Index rows, Index cols);
Eigen::MatrixXd from_column_major(const std::vector<double> &data, Index rows, Index cols);

}  // namespace testing_support

#endif
