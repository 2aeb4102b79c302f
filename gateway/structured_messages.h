// The words of the failures of series with gaps and of several series
// jointly (stationary/structured_status.h), one text for every host: the MEX
// gateways and the Python binding put the calling function's name in front.
#ifndef MEXSCHUR_GATEWAY_STRUCTURED_MESSAGES_H
#define MEXSCHUR_GATEWAY_STRUCTURED_MESSAGES_H

#include <stdint.h>

#include "../stationary/structured_status.h"
#include "message.h"

namespace gateway {

// Which computation failed. It changes only the text for not_positive_definite; the other errors
// read the same for every kind.
enum class StructuredKind { gaps, joint, joint_forecast };

// Writes what a failed status means; false (nothing written) for none.
inline bool describe_structured_status(const stationary::StructuredStatus &s, StructuredKind kind, Message &why)
{
    using stationary::StructuredError;
    // What s.detail holds depends on the error: a byte count for out_of_memory, a zero-based index
    // where the text adds 1, and nothing that is printed in the other cases. Text is appended to
    // why, so a prefix the caller wrote stays in front.
    switch (s.error) {
    case StructuredError::none:
        // Leaves why untouched, including anything the caller already put there.
        return false;
    case StructuredError::out_of_memory:
        why << "Out of memory: " << static_cast<uint64_t>(s.detail) << " bytes of scratch could not be allocated.";
        return true;
    case StructuredError::bad_size:
        why << "the sizes are empty or too large.";
        return true;
    case StructuredError::nothing_observed:
        why << "the mask leaves no observed value.";
        return true;
    case StructuredError::not_positive_definite:
        // Only the two joint kinds print s.detail, as a step counted from one: a detail of 0 reads
        // "step 1". For gaps the text names both possible places instead of an index.
        if (kind == StructuredKind::gaps)
            why << "the autocovariance is not positive definite (on the grid, or on the observed positions).";
        else if (kind == StructuredKind::joint)
            why << "the joint covariance of the series is not positive definite (its innovation variance at "
                   "time step "
                << static_cast<uint64_t>(s.detail) + 1 << " is not).";
        else
            why << "an error covariance is not positive definite (at step " << static_cast<uint64_t>(s.detail) + 1
                << "): the lags ahead do not continue a covariance.";
        return true;
    case StructuredError::numerically_singular:
        why << "the covariance of the observed values is numerically singular.";
        return true;
    case StructuredError::inconsistent_lag_zero:
        // The third index counts from one, so acf(:, :, 1) is lag 0.
        why << "acf(:, :, 1) (or a derivative's lag 0) is not symmetric: the cross-covariances are not "
               "consistent.";
        return true;
    case StructuredError::nonfinite_observed:
        // The index is zero-based and the message counts from one, so a detail of 4 is reported as
        // element 5.
        why << "x is NaN or Inf at a position the mask marks as observed (element "
            << static_cast<uint64_t>(s.detail) + 1 << ").";
        return true;
    case StructuredError::forecast_not_positive:
        // The position counts through all N+h values, not through the h forecasts alone.
        why << "an error variance is not positive (at position " << static_cast<uint64_t>(s.detail) + 1
            << " of the N+h values): their covariance is not positive definite.";
        return true;
    }
    // Reached only when s.error matches no case above; returning true keeps such a value from
    // passing for success.
    why << "unknown failure.";
    return true;
}

}  // namespace gateway

#endif
