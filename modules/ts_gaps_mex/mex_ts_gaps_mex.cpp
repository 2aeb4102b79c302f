// ts_gaps_mex: the likelihood of a stationary series with gaps
// (stationary/gaps.h) for TS_GAPS, in one call: the model is built, asked
// and freed (MATLAB and Octave keep no C++ object between calls).
//
//   [ll, grad, mean, var, F, route] = ts_gaps_mex(acf, dacf, observed, e, route)
//
// acf N-by-1; dacf N-by-p or empty; observed N-by-1 (nonzero: observed); e
// N-by-k (values at missing positions not read); route 0 automatic, 1 Schur,
// 2 dense, 3 step. mean M-by-k and var M-by-1 are computed when asked for, F
// (p-by-p, Fisher information of k series) too; route is the route taken.
// TS_GAPS checks the arguments and gives the messages; this gateway checks
// again what it must not trust (types and sizes).
#include <stdint.h>

#include "../structured_gateway.h"
#include "../../stationary/gaps.h"

namespace ts_gaps_mex {

enum { IN_ACF = 0, IN_DACF, IN_OBSERVED, IN_E, IN_ROUTE, IN_COUNT };
enum { OUT_LL = 0, OUT_GRAD, OUT_MEAN, OUT_VAR, OUT_FISHER, OUT_ROUTE, OUT_COUNT };

using structured_gateway::create_matrix;

bool full_double(const mxArray *a) { return mxIsDouble(a) && !mxIsSparse(a); }

bool run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], gateway::Message &fault)
{
    if (nrhs != IN_COUNT) {
        fault << "Five inputs required.";
        return false;
    }
    if (nlhs > OUT_COUNT) {
        fault << "Too many output arguments.";
        return false;
    }
    for (int i = 0; i < IN_COUNT; ++i)
        if (!full_double(prhs[i])) {
            fault << "Input " << static_cast<uint64_t>(i + 1) << " must be a full double array.";
            return false;
        }
    const uint64_t N = gateway::rows_of(prhs[IN_ACF]);
    const uint64_t p = gateway::rows_of(prhs[IN_DACF]) * gateway::columns_of(prhs[IN_DACF]) == 0
                           ? 0 : gateway::columns_of(prhs[IN_DACF]);
    const uint64_t k = gateway::columns_of(prhs[IN_E]);
    if (N == 0 || N > UINT32_MAX || gateway::columns_of(prhs[IN_ACF]) != 1 ||
        (p > 0 && gateway::rows_of(prhs[IN_DACF]) != N) || p > UINT32_MAX ||
        gateway::rows_of(prhs[IN_OBSERVED]) * gateway::columns_of(prhs[IN_OBSERVED]) != N ||
        gateway::rows_of(prhs[IN_E]) != N || k == 0 || k > UINT32_MAX ||
        gateway::rows_of(prhs[IN_ROUTE]) * gateway::columns_of(prhs[IN_ROUTE]) != 1) {
        fault << "Sizes: acf N-by-1, dacf N-by-p or empty, observed N values, e N-by-k, route a scalar.";
        return false;
    }
    const double route = *mxGetPr(prhs[IN_ROUTE]);
    if (!(route == 0 || route == 1 || route == 2 || route == 3)) {
        fault << "route must be 0 (automatic), 1 (Schur), 2 (dense) or 3 (step).";
        return false;
    }
    const double *flags = mxGetPr(prhs[IN_OBSERVED]);
    unsigned char *observed = static_cast<unsigned char *>(MEXSCHUR_SCRATCH_MALLOC(static_cast<size_t>(N)));
    if (!observed) {
        fault << "Out of memory.";
        return false;
    }
    for (uint64_t t = 0; t < N; ++t) observed[t] = flags[t] != 0 ? 1 : 0;
    stationary::GapModel g;
    stationary::StructuredStatus st = stationary::gap_model_create(
        g, mxGetPr(prhs[IN_ACF]), static_cast<uint32_t>(N), p ? mxGetPr(prhs[IN_DACF]) : nullptr,
        static_cast<uint32_t>(p), observed, static_cast<stationary::GapRoute>(static_cast<int>(route)));
    MEXSCHUR_SCRATCH_FREE(observed);
    if (st.error != stationary::StructuredError::none) {
        fault << "The gap model: " << stationary::structured_error_text(st.error) << ".";
        return false;
    }
    const int wanted = nlhs < 1 ? 1 : nlhs;
    plhs[OUT_LL] = create_matrix(1, 1);
    if (wanted > OUT_GRAD) plhs[OUT_GRAD] = create_matrix(p, 1);
    if (wanted > OUT_MEAN) plhs[OUT_MEAN] = create_matrix(g.M, k);
    if (wanted > OUT_VAR) plhs[OUT_VAR] = create_matrix(g.M, 1);
    if (wanted > OUT_FISHER) plhs[OUT_FISHER] = create_matrix(p, p);
    if (wanted > OUT_ROUTE) plhs[OUT_ROUTE] = create_matrix(1, 1);
    const double *e = mxGetPr(prhs[IN_E]);
    st = stationary::gap_loglik(g, e, static_cast<uint32_t>(k), mxGetPr(plhs[OUT_LL]),
                                wanted > OUT_GRAD ? mxGetPr(plhs[OUT_GRAD]) : nullptr, nullptr);
    if (st.error == stationary::StructuredError::none && wanted > OUT_MEAN)
        st = stationary::gap_interpolate(g, e, static_cast<uint32_t>(k), mxGetPr(plhs[OUT_MEAN]),
                                         wanted > OUT_VAR ? mxGetPr(plhs[OUT_VAR]) : nullptr);
    if (st.error == stationary::StructuredError::none && wanted > OUT_FISHER)
        st = stationary::gap_fisher_with_model(g, static_cast<uint32_t>(k), mxGetPr(plhs[OUT_FISHER]));
    if (wanted > OUT_ROUTE) *mxGetPr(plhs[OUT_ROUTE]) = static_cast<double>(static_cast<int>(g.route));
    stationary::gap_model_free(g);
    if (st.error != stationary::StructuredError::none) {
        fault << "The gap model: " << stationary::structured_error_text(st.error) << ".";
        return false;
    }
    return true;
}

}  // namespace ts_gaps_mex

MEXSCHUR_STRUCTURED_ENTRY(ts_gaps_mex::run)
