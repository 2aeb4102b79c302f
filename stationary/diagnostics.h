// Diagnostics and forecasts of a fitted stationary model.
//
// innovations: the standardized one-step prediction errors
//   u_t = (e_t - E[e_t | e_0 .. e_(t-1)]) / sqrt(v_t),  t = 0 .. N-1,
// i.e. L^-1 e for Sigma = L L' (independent N(0, 1) under the model), by the
// Durbin-Levinson recursion: O(N m) for predictors of order at most m
// (m = N - 1 is exact; a smaller m keeps the order-m predictor beyond lag m,
// exact for AR(p <= m), an approximation otherwise). e: N x K.
//
// ljung_box: Q = n (n + 2) sum_(h=1..m) r_h^2 / (n - h) of a series u (the
// sample autocorrelations r_h about zero mean), and its p-value from the
// chi-square distribution with df degrees of freedom (regularized upper
// incomplete gamma function, series or continued fraction, 1e-14 relative).
//
// forecast_family: h-step forecasts and error variances of the series after
// the N observed, for a covariance family at theta (stationary::model_forecast
// on the residuals e = y - X beta); the mean of the future is the caller's.
#ifndef MEXSCHUR_STATIONARY_DIAGNOSTICS_H
#define MEXSCHUR_STATIONARY_DIAGNOSTICS_H

#include <stdint.h>

#include "stationary/families.h"
#include "stationary/model.h"

namespace stationary {

// The sample autocovariance of K series about zero (pooled over them):
// c_h = sum_c sum_t x_t x_(t+h) / (N K), h = 0 .. lags-1 (lags <= N). O(N K lags).
void sample_acf(const double *x, uint32_t N, uint32_t K, uint32_t lags, double *c);

// false when Sigma is not positive definite at some order (v_t <= 0) or out of memory.
bool innovations(const double *acf, uint32_t N, const double *e, uint32_t K, uint32_t order_limit, double *u);

void ljung_box(const double *u, uint32_t n, uint32_t lags, uint32_t df, double *Q, double *p_value);

// P(X > x) for X chi-square with k degrees of freedom.
double chi_square_sf(double x, double k);

// f: h x K forecasts of e after its N values, v: h error variances.
ModelStatus forecast_family(const CovarianceTerms &covname, const double *theta, const double *e, uint32_t N,
                            uint32_t K, uint32_t h, double *f, double *v, FamilyStatus *family_status);

}  // namespace stationary

#endif
