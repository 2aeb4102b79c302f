// Series with missing values on the covariance of their complete grid, as
// the model interface takes them (ts_model_mex, the Python Model): the
// missing values of each column found from NaN or from an explicit mask,
// one gap model (gaps.h) per distinct mask, the results added up over the
// columns, and the mean's derivatives:
//   ll   = sum_c -(N_o,c ln 2pi + ln det Sigma_oo,c + e_c,o' W_c e_c,o) / 2
//   grad = sum_c (-tr(W_c S_i,oo) + r_c' S_i,oo r_c) / 2 + dmu_i,o' r_c,  r_c = W_c e_c,o
//   F    = sum_c tr(W_c S_i,oo W_c S_j,oo) / 2 + dmu_i,o' W_c dmu_j,o
// with W_c = Sigma_oo,c^-1 for the observed positions o of column c.
//
// A GapCache holds the gap model of the last mask, so that a host that
// keeps objects (Python) factors each mask once; a host that does not
// (MATLAB/Octave) uses one cache per call, built once for all the columns
// that miss the same positions.
#ifndef MEXSCHUR_STATIONARY_GAPS_SERIES_H
#define MEXSCHUR_STATIONARY_GAPS_SERIES_H

#include <stdint.h>

#include "stationary/gaps.h"

namespace stationary {

// The complete grid's covariance: acf (N), dacf (N x p, null when p = 0).
struct GapCovariance {
    const double *acf;
    uint32_t N;
    const double *dacf;
    uint32_t p;
};

// k series, the columns of e (N x k, data minus mean; null where only the
// masks count, as for the Fisher information). A value is missing where
// mask (N x mask_columns, mask_columns 1 or k, nonzero: observed) is zero
// or, without a mask, where e is NaN.
struct GapSeries {
    const double *e;
    uint32_t k;
    const double *mask;
    uint32_t mask_columns;
};

struct GapCache {
    GapModel model{};
    unsigned char *observed = nullptr;  // N flags: the mask the model was made for
    bool held = false;
};
void gap_cache_free(GapCache &c);  // safe on an empty cache

// Whether any column misses a value, and whether all columns miss the same
// positions.
bool gap_series_has_gaps(uint32_t N, const GapSeries &s);
bool gap_series_same_mask(uint32_t N, const GapSeries &s);

// ll and grad (p, may be null) as above; dmu (N x p) may be null. Errors:
// those of gap_model_create, nonfinite_observed.
StructuredStatus gap_series_loglik(GapCache &c, const GapCovariance &cov, const GapSeries &s,
                                   const double *dmu, double *ll, double *grad);
// F (p x p) as above.
StructuredStatus gap_series_fisher(GapCache &c, const GapCovariance &cov, const GapSeries &s,
                                   const double *dmu, double *F);
// out (N x k) = W_c e_c: zero at each column's missing positions.
StructuredStatus gap_series_solve(GapCache &c, const GapCovariance &cov, const GapSeries &s, double *out);

// The conditional means and variances given each column's observed values
// of its missing values and of the h values after the grid (acf_ahead: the
// autocovariance at lags N .. N+h-1; h may be 0), from the gap model of the
// grid extended by h missing values: f, v (h x k) the forecasts and their
// error variances; filled (N x k) e with its missing values replaced by
// their conditional means, filled_var (N x k) their error variances (zero at
// the observed values). Error: forecast_not_positive where a variance is not
// positive.
StructuredStatus gap_series_forecast(const GapCovariance &cov, const GapSeries &s, const double *acf_ahead,
                                     uint32_t h, double *f, double *v, double *filled, double *filled_var);

}  // namespace stationary

#endif
