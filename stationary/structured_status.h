// Status of the likelihoods of series with gaps and of several series jointly
// (gaps.h, joint.h): nothing is thrown, every failure is returned.
#ifndef MEXSCHUR_STATIONARY_STRUCTURED_STATUS_H
#define MEXSCHUR_STATIONARY_STRUCTURED_STATUS_H

namespace stationary {

enum class StructuredError {
    none = 0,
    out_of_memory,          // detail: the bytes that could not be had
    bad_size,               // N, d or p of zero, or sizes that do not fit 32 bits
    nothing_observed,       // the mask leaves no value
    not_positive_definite,  // detail: the step (time index) whose pivot failed
    numerically_singular,   // the inverse on the grid cannot be trusted (detail: its backward error)
    inconsistent_lag_zero,  // Gamma(0) not symmetric (detail: the largest asymmetry, relative)
    nonfinite_observed,     // a value the mask calls observed is NaN or Inf (detail: its 0-based index)
    forecast_not_positive,  // an error variance <= 0 (detail: its 0-based position on the extended grid)
};

struct StructuredStatus {
    StructuredError error;
    double detail;
};

inline StructuredStatus structured_ok() { return StructuredStatus{StructuredError::none, 0.0}; }
inline StructuredStatus structured_failed(StructuredError e, double detail)
{
    return StructuredStatus{e, detail};
}

// What went wrong, for the faces' messages.
inline const char *structured_error_text(StructuredError e)
{
    switch (e) {
    case StructuredError::none: return "no error";
    case StructuredError::out_of_memory: return "out of memory";
    case StructuredError::bad_size: return "the sizes are empty or too large";
    case StructuredError::nothing_observed: return "the mask leaves no observed value";
    case StructuredError::not_positive_definite: return "the covariance is not positive definite";
    case StructuredError::numerically_singular: return "the covariance is numerically singular";
    case StructuredError::inconsistent_lag_zero:
        return "the lag-0 covariance Gamma(0) (or a derivative's lag 0) is not symmetric";
    case StructuredError::nonfinite_observed: return "a value the mask marks as observed is NaN or Inf";
    case StructuredError::forecast_not_positive:
        return "an error variance is not positive (the covariance of the observed and predicted values is not "
               "positive definite)";
    }
    return "unknown error";
}

}  // namespace stationary

#endif
