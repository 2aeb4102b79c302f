// What the layers' MEX functions (ts_model_mex, ts_family_mex, ts_gaps_mex,
// ts_joint_mex) share beside the module frame: result arrays of any size and
// a fault message collected while the inputs are read, reported by the entry
// point only after everything of the call is freed.
#ifndef MEXSCHUR_GATEWAY_LAYER_FRAME_H
#define MEXSCHUR_GATEWAY_LAYER_FRAME_H

#include <stdint.h>

#include "mex_api.h"
#include "message.h"

namespace gateway {

inline mxArray *create_matrix(uint64_t rows, uint64_t columns)
{
#ifdef MEXSCHUR_REAL_HOST
    return mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns), mxREAL);
#else
    return mxCreateDoubleMatrix(static_cast<int>(rows), static_cast<int>(columns), 0);
#endif
}

// A message for the host, and whether one is pending.
struct Fault {
    Message text;
    bool set = false;
    Message &operator()()
    {
        set = true;
        return text;
    }
};

}  // namespace gateway

#endif
