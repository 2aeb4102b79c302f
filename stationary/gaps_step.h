// The step route of the gap likelihood (gaps.h): Sigma_oo and its derivatives
// S_i,oo through the generalized Schur steps of the full-terms kernel
// (modules/gen_terms), from their exact displacement generators
// (gap_generator.h), never a dense matrix. With m = N - M observed values in
// s segments, one run of m steps over the 3m rows of the kernel's matrix
// costs about 10 m^2 n flops for a generator of n columns:
//   model creation   one run per parameter (n <= 4s): ln det Sigma_oo and
//                    tr(Sigma_oo^-1 S_i,oo) (one run with B = 0 when p = 0)
//   per series       one run with B = 0 (n <= 2s): r = Sigma_oo^-1 e_o and
//                    e_o' r; then r' S_i,oo r and Sigma_mo r directly, O(m N)
// so O(m^2 s p) in all, against O(m^3) for dense Cholesky and O(M^2 N) for
// the Schur complement on the missing positions: the route for few but long
// gaps. Memory O(m s). The error variances of the interpolation and the
// Fisher information are taken from a dense factor of Sigma_oo made on the
// first such call (O(m^3), gaps_dense.h).
#ifndef MEXSCHUR_STATIONARY_GAPS_STEP_H
#define MEXSCHUR_STATIONARY_GAPS_STEP_H

#include <stdint.h>

#include "stationary/gaps.h"

namespace stationary {

// Given g's copies (acf, dacf, missing, sizes): sets observed_at, logdet and
// trace; not_positive_definite (detail: the first step whose pivot is not
// positive) when Sigma_oo is not positive definite in rounding.
StructuredStatus gap_step_create(GapModel &g);

// The same results as gap_loglik, gap_interpolate and gap_fisher.
StructuredStatus gap_step_loglik(GapModel &g, const double *e, uint32_t k, double *ll, double *grad,
                                 double *interp);
StructuredStatus gap_step_interpolate(GapModel &g, const double *e, uint32_t k, double *mean, double *var);
// out (N x k) := Sigma_oo^-1 b_o on the observed rows of each column, 0 on
// the missing ones (gap_solve): one run with B = 0 per column.
StructuredStatus gap_step_solve(GapModel &g, const double *b, uint32_t k, double *out);
StructuredStatus gap_step_fisher(GapModel &g, uint32_t k, double *F);

// The measured costs of log-likelihood + gradient on the three routes, in
// seconds on the benchmark machine (bench/results/gaps.md), for N grid points,
// M missing, s segments and p parameters.
double gap_step_seconds(uint32_t N, uint32_t M, uint32_t s, uint32_t p);
double gap_schur_seconds(uint32_t N, uint32_t M);
double gap_dense_seconds(uint32_t N, uint32_t M);
// The automatic choice: the step route where its cost is below both others.
bool gap_step_is_cheapest(uint32_t N, uint32_t M, uint32_t s, uint32_t p);

}  // namespace stationary

#endif
