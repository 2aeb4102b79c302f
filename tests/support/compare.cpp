/*
 * Error measures for checking computed values against dense references, plus copies between Eigen
 * matrices and flat column-major arrays. A non-finite value or a shape mismatch becomes an
 * infinite error, so a comparison with a bound from tolerance() fails.
 */
#include "support/compare.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace testing_support {

double relative_error(double computed, double expected)
{
    if (!std::isfinite(computed) || !std::isfinite(expected))
        return std::numeric_limits<double>::infinity();
    const double diff = std::abs(computed - expected);
    return expected == 0.0 ? diff : diff / std::abs(expected);
}

double relative_error(const Eigen::MatrixXd &computed, const Eigen::MatrixXd &expected)
{
    // Shapes are compared before anything is subtracted, because Eigen requires operands of equal
    // size.
    if (computed.rows() != expected.rows() || computed.cols() != expected.cols() ||
        !computed.allFinite() || !expected.allFinite())
        return std::numeric_limits<double>::infinity();
    const double diff = (computed - expected).norm();
    const double scale = expected.norm();
    return scale == 0.0 ? diff : diff / scale;
}

double condition_number(const Eigen::MatrixXd &M)
{
    if (M.size() == 0) return 1.0;
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(M);
    const Eigen::VectorXd &s = svd.singularValues();
    // JacobiSVD sorts singular values in decreasing order, so the last is the smallest and s[0]
    // the largest.
    const double smin = s[s.size() - 1];
    return smin == 0.0 ? std::numeric_limits<double>::infinity() : s[0] / smin;
}

double tolerance(double multiple, Index N, double cond)
{
    return multiple * static_cast<double>(N) * std::numeric_limits<double>::epsilon() * cond;
}

std::vector<double> to_column_major(const Eigen::MatrixXd &M)
{
    // MatrixXd stores its columns contiguously by default, so a linear copy already has the wanted
    // order.
    return std::vector<double>(M.data(), M.data() + M.size());
}

Eigen::MatrixXd from_column_major(const double *data, Index rows, Index cols)
{
    return Eigen::Map<const Eigen::MatrixXd>(data, rows, cols);
}

Eigen::MatrixXd from_column_major(const std::vector<double> &data, Index rows, Index cols)
{
    // The Map behind the pointer overload reads rows*cols values without knowing the vector's
    // length.
    assert(static_cast<Index>(data.size()) == rows * cols);
    return from_column_major(data.data(), rows, cols);
}

}  // namespace testing_support
