// The frame of ts_gaps_mex and ts_joint_mex: result creation and the entry
// point that reports a fault after the work is done and freed.
#ifndef MEXSCHUR_MODULES_STRUCTURED_GATEWAY_H
#define MEXSCHUR_MODULES_STRUCTURED_GATEWAY_H

#include <stdint.h>

#include "../gateway/input_checks.h"
#include "../gateway/mex_entry.h"

namespace structured_gateway {

inline mxArray *create_matrix(uint64_t rows, uint64_t columns)
{
#ifdef MEXSCHUR_REAL_HOST
    return mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns), mxREAL);
#else
    return mxCreateDoubleMatrix(static_cast<int>(rows), static_cast<int>(columns), 0);
#endif
}

}  // namespace structured_gateway

// mexFunction calls run (bool run(nlhs, plhs, nrhs, prhs, fault): false with
// the message in fault) and, when it fails, the host's error function last
// (Octave's throws: everything of ours is freed by then).
#define MEXSCHUR_STRUCTURED_ENTRY(run)                                                  \
    MEXSCHUR_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs,               \
                                     const mxArray *prhs[])                             \
    {                                                                                   \
        gateway::Message fault;                                                         \
        if (!run(nlhs, plhs, nrhs, prhs, fault)) mexErrMsgTxt(fault.text());            \
    }                                                                                   \
    MEXSCHUR_DEFINE_VERSION

#endif
