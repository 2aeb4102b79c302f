// ts_joint_mex: the likelihood of several jointly stationary series
// (stationary/joint.h) for TS_JOINT, in one call.
//
//   [ll, grad, r, F] = ts_joint_mex(lags, dlags, e)
//   [f, V] = ts_joint_mex(lags, dlags, e, ahead)
//
// lags d-by-(d*N) (a d-by-d-by-N array); dlags d-by-(d*N*p) or empty; e
// N-by-(d*k) (an N-by-d-by-k array). r = inv(Sigma)*e of the first
// realization (N-by-d), F the p-by-p expected Fisher information of the k
// realizations, each when asked for. With ahead (d-by-(d*h), the lags N ..
// N+h-1): f h-by-(d*k), the forecasts of the h values after e, V
// d-by-(d*h), their error covariances. TS_JOINT checks the arguments and
// gives the messages; this gateway checks again types and sizes.
#include <stdint.h>

#include "../structured_gateway.h"
#include "../../core/scratch.h"
#include "../../stationary/joint.h"

namespace ts_joint_mex {

enum { IN_LAGS = 0, IN_DLAGS, IN_E, IN_AHEAD, IN_COUNT };
enum { OUT_LL = 0, OUT_GRAD, OUT_SOLVE, OUT_FISHER, OUT_COUNT };

using structured_gateway::create_matrix;

bool run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], gateway::Message &fault)
{
    if (nrhs != IN_COUNT && nrhs != IN_AHEAD) {
        fault << "Three or four inputs required.";
        return false;
    }
    if (nlhs > OUT_COUNT) {
        fault << "Too many output arguments.";
        return false;
    }
    for (int i = 0; i < nrhs; ++i)
        if (!mxIsDouble(prhs[i]) || mxIsSparse(prhs[i])) {
            fault << "Input " << static_cast<uint64_t>(i + 1) << " must be a full double array.";
            return false;
        }
    const uint64_t d = gateway::rows_of(prhs[IN_LAGS]);
    const uint64_t dN = gateway::columns_of(prhs[IN_LAGS]);
    const uint64_t N = d ? dN / d : 0;
    const uint64_t dlag_values = gateway::rows_of(prhs[IN_DLAGS]) * gateway::columns_of(prhs[IN_DLAGS]);
    const uint64_t p = d * dN != 0 ? dlag_values / (d * dN) : 0;
    const uint64_t k = d ? gateway::columns_of(prhs[IN_E]) / d : 0;
    if (d == 0 || N == 0 || dN != d * N || d * N > UINT32_MAX || dlag_values != p * d * dN ||
        gateway::rows_of(prhs[IN_E]) != N || k == 0 || gateway::columns_of(prhs[IN_E]) != d * k) {
        fault << "Sizes: lags d-by-d-by-N, dlags d-by-d-by-N-by-p or empty, e N-by-d-by-k.";
        return false;
    }
    stationary::JointModel j;
    stationary::StructuredStatus st = stationary::joint_model_create(
        j, mxGetPr(prhs[IN_LAGS]), static_cast<uint32_t>(d), static_cast<uint32_t>(N),
        p ? mxGetPr(prhs[IN_DLAGS]) : nullptr, static_cast<uint32_t>(p));
    if (st.error != stationary::StructuredError::none) {
        fault << "The joint model: " << stationary::structured_error_text(st.error) << ".";
        return false;
    }
    if (nrhs == IN_COUNT) {
        const uint64_t h = gateway::columns_of(prhs[IN_AHEAD]) / d;
        if (gateway::rows_of(prhs[IN_AHEAD]) != d || h == 0 || gateway::columns_of(prhs[IN_AHEAD]) != d * h ||
            h > UINT32_MAX || nlhs > 2) {
            stationary::joint_model_free(j);
            fault << "Sizes: ahead d-by-d-by-h (h >= 1); two outputs at most.";
            return false;
        }
        plhs[0] = create_matrix(h, d * k);
        double *V = nullptr;
        if (nlhs > 1) plhs[1] = create_matrix(d, d * h);
        else V = core::scratch_alloc(d * d * h);
        if (nlhs <= 1 && !V) {
            stationary::joint_model_free(j);
            fault << "The joint forecast: out of memory.";
            return false;
        }
        st = stationary::joint_forecast(j, mxGetPr(prhs[IN_AHEAD]), static_cast<uint32_t>(h), mxGetPr(prhs[IN_E]),
                                        static_cast<uint32_t>(k), mxGetPr(plhs[0]), nlhs > 1 ? mxGetPr(plhs[1]) : V);
        core::scratch_free(V);
        stationary::joint_model_free(j);
        if (st.error != stationary::StructuredError::none) {
            fault << "The joint forecast: " << stationary::structured_error_text(st.error)
                  << " (the lags ahead do not continue a covariance).";
            return false;
        }
        return true;
    }
    const int wanted = nlhs < 1 ? 1 : nlhs;
    plhs[OUT_LL] = create_matrix(1, 1);
    if (wanted > OUT_GRAD) plhs[OUT_GRAD] = create_matrix(p, 1);
    if (wanted > OUT_SOLVE) plhs[OUT_SOLVE] = create_matrix(N, d);
    if (wanted > OUT_FISHER) plhs[OUT_FISHER] = create_matrix(p, p);
    const double *e = mxGetPr(prhs[IN_E]);
    st = stationary::joint_loglik(j, e, static_cast<uint32_t>(k), mxGetPr(plhs[OUT_LL]),
                                  wanted > OUT_GRAD ? mxGetPr(plhs[OUT_GRAD]) : nullptr);
    if (st.error == stationary::StructuredError::none && wanted > OUT_SOLVE)
        st = stationary::joint_solve(j, e, mxGetPr(plhs[OUT_SOLVE]));
    if (st.error == stationary::StructuredError::none && wanted > OUT_FISHER)
        st = stationary::joint_fisher(j, static_cast<uint32_t>(k), mxGetPr(plhs[OUT_FISHER]));
    stationary::joint_model_free(j);
    if (st.error != stationary::StructuredError::none) {
        fault << "The joint model: " << stationary::structured_error_text(st.error) << ".";
        return false;
    }
    return true;
}

}  // namespace ts_joint_mex

MEXSCHUR_STRUCTURED_ENTRY(ts_joint_mex::run)
