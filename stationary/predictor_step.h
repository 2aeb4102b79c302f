// One order of the Durbin-Levinson recursion, for the exact sequential
// simulation and the innovations: from the predictor phi[1 .. k-1] of order
// k - 1 and its error variance *v, the predictor of order k and its variance,
//   kappa = (acf[k] - sum_j phi_j acf[k-j]) / v,  phi_j -= kappa phi_(k-j),
//   phi_k = kappa,  v *= (1 - kappa)(1 + kappa).
// prev: k scratch values. Returns false when the new variance is not positive.
#ifndef MEXSCHUR_STATIONARY_PREDICTOR_STEP_H
#define MEXSCHUR_STATIONARY_PREDICTOR_STEP_H

#include <stdint.h>

namespace stationary {

inline bool predictor_step(const double *acf, uint32_t k, double *phi, double *prev, double *v)
{
    double num = acf[k];
    for (uint32_t j = 1; j < k; ++j) num -= phi[j] * acf[k - j];
    const double kappa = num / *v;
    for (uint32_t j = 1; j < k; ++j) prev[j] = phi[j];
    for (uint32_t j = 1; j < k; ++j) phi[j] = prev[j] - kappa * prev[k - j];
    phi[k] = kappa;
    *v *= (1.0 - kappa) * (1.0 + kappa);
    return *v > 0;
}

}  // namespace stationary

#endif
