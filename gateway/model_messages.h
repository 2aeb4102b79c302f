// The words of the stationary model's failures (stationary/model.h), one
// text for every host: the MEX gateway of the ts_* functions and the Python
// binding put the calling function's name in front.
#ifndef MEXSCHUR_GATEWAY_MODEL_MESSAGES_H
#define MEXSCHUR_GATEWAY_MODEL_MESSAGES_H

#include "../stationary/model.h"
#include "message.h"

namespace gateway {

// Writes what a failed status means; false (nothing written) for none and
// for an overflow, which is a warning (the log-likelihood is -Inf).
inline bool describe_model_status(const stationary::ModelStatus &s, Message &why)
{
    using stationary::ModelError;
    switch (s.error) {
    case ModelError::none:
    case ModelError::overflow:
        return false;
    case ModelError::out_of_memory:
        why << "Out of memory: " << static_cast<uint64_t>(s.detail)
            << " bytes of scratch could not be allocated.";
        return true;
    case ModelError::not_positive_definite:
        if (s.detail > 0)
            why << "the autocovariance is not positive definite ("
                << static_cast<uint64_t>(s.detail)
                << (s.detail == 1 ? " negative pivot)." : " negative pivots).");
        else
            why << "the autocovariance is not positive definite (a leading minor of Sigma is "
                   "zero or negative).";
        return true;
    case ModelError::numerically_singular:
        why << "the autocovariance is not positive definite or numerically singular (the "
               "refined first column of its inverse misses its residual bound).";
        return true;
    case ModelError::no_second_derivatives:
        why << "the model has no second derivatives: build it with ts_model(acf, dacf, d2acf).";
        return true;
    case ModelError::unverified:
        why << "the superfast factorization failed its accuracy check (backward error of "
               "inv(Sigma)*e_1 above its bound; 'path', 'auto' falls back to 'schur').";
        return true;
    case ModelError::forecast_not_positive:
        why << "an error variance is not positive (at step " << static_cast<uint64_t>(s.detail)
            << "): the covariance of the N+h values is not positive definite.";
        return true;
    }
    why << "unknown failure of the stationary model.";
    return true;
}

}  // namespace gateway

#endif
