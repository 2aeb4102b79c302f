// Dense reference values: what the kernels' results stand for, computed from
// T with Eigen (LU solves), independently of any Schur recursion.
//
// Fields are named after the result slots (r1 = first result). The block
// references take the blocks T_ik of order m0 at rows/columns i*m0, k*m0 and
// hold for the block forms of block_forms.h; for other T they are simply the
// formulas written next to each field.
#ifndef MEXSCHUR_TESTS_SUPPORT_REFERENCES_H
#define MEXSCHUR_TESTS_SUPPORT_REFERENCES_H

#include <Eigen/Dense>

namespace testing_support {

using Eigen::Index;

// T22 - T21*T11^-1*T12 for the leading k x k block T11: the Schur complement
// left after k Schur steps (order N - k).
Eigen::MatrixXd schur_complement(const Eigen::MatrixXd &T, Index k);

// d_0 .. d_{k-1} of T = L*D*L' without pivoting: d_j = det(T_{j+1}) / det(T_j)
// for the leading minors, computed by plain Gaussian elimination. These are the
// pivots of the first k Schur steps.
Eigen::VectorXd leading_pivots(const Eigen::MatrixXd &T, Index k);

// ln|det A| from an LU factorization with partial pivoting.
double log_abs_det(const Eigen::MatrixXd &A);

// gen_terms: A = T11, B = T21, b of length m0.
struct FullTermsReference {
    double r1;           // -tr(A^-1*B)
    double r2;           // b'*A^-1*B*A^-1*b = x'*y
    Eigen::VectorXd r3;  // y = -B*A^-1*b = B*x
    Eigen::VectorXd r4;  // x = -A^-1*b
    double r5;           // ln|det A|
    double r6;           // -tr(A^-1)
    double r7;           // -b'*A^-1*b = b'*x
    double r8;           // b'*A^-2*b = x'*x
};
FullTermsReference full_terms_reference(const Eigen::MatrixXd &T, Index m0,
                                        const Eigen::VectorXd &b);

// gen_curv, gen_curv_proper, gen_curv_alt: also results 1 and 3 of gen_terms.
struct CurvatureReference {
    double r1;           // -tr(T21*T11^-1)
    Eigen::VectorXd r2;  // -T21*T11^-1*v
};
CurvatureReference curvature_reference(const Eigen::MatrixXd &T, Index m0,
                                       const Eigen::VectorXd &v);

// gen_quad: C = T22 - T21*T11^-1*T12.
struct QuadraticTraceReference {
    double r1;           // -tr(C^-1)
    Eigen::VectorXd r2;  // -C^-1*y
};
QuadraticTraceReference quadratic_trace_reference(const Eigen::MatrixXd &T, Index m0,
                                                  const Eigen::VectorXd &y);

// gen_cross: C as above, H = T23 - T21*T11^-1*T13, z a scalar.
struct CrossTraceReference {
    double r1;           // -tr(H'*C^-1) / z
    Eigen::VectorXd r2;  // -H'*C^-1*y / z
    double r3;           // -tr(C^-1)
};
CrossTraceReference cross_trace_reference(const Eigen::MatrixXd &T, Index m0,
                                          const Eigen::VectorXd &y, double z);

// gen_fastterms: A = T[0..m-1, 0..m-1], m = floor(N/2), valid when
// T[0..m-1, N-m..N-1] = I.
struct FastTermsReference {
    double r1;           // ln|det A|
    double r2;           // -v'*A^-1*v
    double r3;           // -tr(A^-1)
    double r4;           // v'*A^-2*v
    Eigen::VectorXd r5;  // -A^-1*v
};
FastTermsReference fast_terms_reference(const Eigen::MatrixXd &T, const Eigen::VectorXd &v);

// gen_predict: T11 = T[0..K-1, 0..K-1], for t = 0 .. N-K-2 (row K+t of the
// middle block, row N-1 the last one).
struct PredictionReference {
    Eigen::VectorXd r1;  // -T[N-1, 0..K-1] * T11^-1 * T[0..K-1, K+t]
    Eigen::VectorXd r2;  //  T[K+t, 0..K-1] * T11^-1 * T[0..K-1, K+t]
};
PredictionReference prediction_reference(const Eigen::MatrixXd &T, Index K);

}  // namespace testing_support

#endif
