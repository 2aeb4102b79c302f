// The frame of ts_gaps_mex and ts_joint_mex: result creation and the entry
// point that reports a fault after the work is done and freed.
#ifndef MEXSCHUR_MODULES_STRUCTURED_GATEWAY_H
#define MEXSCHUR_MODULES_STRUCTURED_GATEWAY_H

#include <stdint.h>

#include "../gateway/input_checks.h"
#include "../gateway/layer_frame.h"
#include "../gateway/mex_entry.h"

namespace structured_gateway {

using gateway::create_matrix;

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
