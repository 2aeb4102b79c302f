// Defines a module's exported entry points from its ModuleEntry:
//   mexFunction  - the host calls it for every call of the function
//   mexVersion   - (not on Windows) the API tag the module was built for
// Use once per module:  MEXSCHUR_DEFINE_ENTRY(entry_expression)
#ifndef MEXSCHUR_GATEWAY_MEX_ENTRY_H
#define MEXSCHUR_GATEWAY_MEX_ENTRY_H

#include "mex_gateway.h"

#if defined(_WIN32)
#define MEXSCHUR_EXPORT extern "C" __declspec(dllexport)
#define MEXSCHUR_DEFINE_VERSION
#else
#define MEXSCHUR_EXPORT extern "C" __attribute__((visibility("default")))
#define MEXSCHUR_DEFINE_VERSION \
    MEXSCHUR_EXPORT const char *mexVersion(void) { return gateway::mex_version_tag; }
#endif

#define MEXSCHUR_DEFINE_ENTRY(entry)                                                  \
    MEXSCHUR_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs,             \
                                     const mxArray *prhs[])                           \
    {                                                                                 \
        gateway::run_gateway(entry, nlhs, plhs, nrhs, prhs);                          \
    }                                                                                 \
    MEXSCHUR_DEFINE_VERSION

#endif
