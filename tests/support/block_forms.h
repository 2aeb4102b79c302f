// Random well-conditioned matrices of the block forms the kernels assume.
//
// Each form returns T (exactly symmetric), the block starts of its shift F and
// the block size. Blocks are named by block row and column, T_ik of order m0.
// "SPD with condition cond" means eigenvalues spaced from 1 to cond
// (random_spd); off-diagonal blocks have entries uniform in [-1, 1).
//
// What each form guarantees, exactly (not to rounding):
//
// full_terms_form(m0), N = 3*m0, starts {0, m0, 2*m0}:
//     T = [T11 T21' I; T21 T22 T32'; I T32 T33],
//   T11 SPD with condition cond, T21 random, T22 random symmetric. With
//   TrailingBlock::zero T32 = T33 = 0; with TrailingBlock::coupled T32 is a
//   random upper triangular Toeplitz matrix and T33 = tau*I (the most general
//   block row 3 that keeps the property below). Block row 3 has zero
//   displacement below its first row: rows 2*m0+1 .. N-1 of D(T) vanish, so
//   the load of the full-terms and alternate curvature kernels (rows after
//   N - m0 zeroed) keeps T. For m0 >= 3 this includes rows N-2 and N-1, which
//   the curvature kernel zeroes; for m0 = 1 or 2 rows N-2 or N-1 fall on a
//   block start row and D(T) is not zero there (T31 = I makes that
//   impossible), so gen_curv's results are not the dense formulas then.
//   curvature_form is the same form.
//
// quadratic_trace_form(m0), N = 3*m0, starts {0, m0, 2*m0}:
//     T = [T11 T12 0; T21 T22 I; 0 I 0],
//   the leading 2*m0 block M = [T11 T12; T21 T22] SPD with condition cond, so
//   T11 and C = T22 - T21*T11^-1*T12 are SPD with condition <= cond. Rows
//   2*m0+1 .. N-1 of D(T) vanish.
//
// cross_trace_form(m0), N = 4*m0, starts {0, m0, 2*m0, 3*m0}:
//     T = [T11 T12 T13 0; T21 T22 T23 I; T31 T32 T33 0; 0 I 0 0],
//   [T11 T12; T21 T22] SPD with condition cond (so T11 and C as above), T13,
//   T23 random, T33 random symmetric. Rows 3*m0+1 .. N-1 of D(T) vanish.
//
// fast_terms_form(N), m = floor(N/2): N even, starts {0, m}; N odd, starts
// {0, 1, m+1}. A = T[0..m-1, 0..m-1] SPD with condition cond,
// T12 = T[0..m-1, N-m..N-1] = I, the rest random and symmetric. Row N-1 of
// D(T) is in general not zero: the kernel zeroes it, which changes T only in
// row and column N-1, i.e. in the last column of T12, which the kernel never
// reads. Its results are still the A formulas of fast_terms_reference.
//
// prediction_form(N, K): T SPD of order N with condition cond, starts
// {0, K, N-1}, block = K.
#ifndef MEXSCHUR_TESTS_SUPPORT_BLOCK_FORMS_H
#define MEXSCHUR_TESTS_SUPPORT_BLOCK_FORMS_H

#include <random>

#include <Eigen/Dense>

#include "support/dense_model.h"

namespace testing_support {

struct BlockForm {
    Eigen::MatrixXd T;
    BlockStarts starts;
    Index block;  // m0, m or K
};

enum class TrailingBlock { zero, coupled };

BlockForm full_terms_form(Index m0, std::mt19937_64 &rng, double cond = 10.0,
                          TrailingBlock trailing = TrailingBlock::zero);
inline BlockForm curvature_form(Index m0, std::mt19937_64 &rng, double cond = 10.0,
                                TrailingBlock trailing = TrailingBlock::zero)
{
    return full_terms_form(m0, rng, cond, trailing);
}
BlockForm quadratic_trace_form(Index m0, std::mt19937_64 &rng, double cond = 10.0);
BlockForm cross_trace_form(Index m0, std::mt19937_64 &rng, double cond = 10.0);
BlockForm fast_terms_form(Index N, std::mt19937_64 &rng, double cond = 10.0);
BlockForm prediction_form(Index N, Index K, std::mt19937_64 &rng, double cond = 10.0);

// Covariance of a stationary AR(1) process of unit innovation variance,
// T[i,j] = phi^|i-j| / (1 - phi^2), |phi| < 1: SPD and Toeplitz, so D(T) has
// rank 2 for starts {0} and a small rank for {0, K, N-1}; a generator of few
// columns for the prediction kernel.
Eigen::MatrixXd ar1_covariance(Index N, double phi);

}  // namespace testing_support

#endif
