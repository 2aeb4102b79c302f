// The dense route of the gap likelihood (gaps.h): Sigma_oo = L L' by our own
// Cholesky, O(N_o^3), for the cases where the Schur complement on the missing
// positions costs more or cancels.
#ifndef MEXSCHUR_STATIONARY_GAPS_DENSE_H
#define MEXSCHUR_STATIONARY_GAPS_DENSE_H

#include "stationary/gaps.h"

namespace stationary {

// Given g's copies (acf, dacf, missing, sizes): factors Sigma_oo, sets
// logdet and trace. Holds observed_at and dense_chol on success.
StructuredStatus gap_dense_create(GapModel &g, const unsigned char *observed);
void gap_dense_free(GapModel &g);

// The same results as gap_loglik, gap_interpolate and gap_fisher.
StructuredStatus gap_dense_loglik(GapModel &g, const double *e, uint32_t k, double *ll, double *grad,
                                  double *interp);
StructuredStatus gap_dense_interpolate(GapModel &g, const double *e, uint32_t k, double *mean,
                                       double *var);
StructuredStatus gap_dense_fisher(GapModel &g, uint32_t k, double *F);

// On the observed positions (observed_at): z' S_oo z for S = toeplitz(s), and
// mean (M) = Sigma_mo z.
double gap_observed_quadratic(const GapModel &g, const double *s, const double *z);
void gap_observed_mean(const GapModel &g, const double *z, double *mean);

}  // namespace stationary

#endif
