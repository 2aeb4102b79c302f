// The host API as our modules see it (MEX API 7.0).
//
// Built against a real host (MEXSCHUR_REAL_HOST defined, e.g. for GNU Octave),
// this takes the host's own mex.h. Otherwise it declares the binary interface
// that any host library must provide to load our modules:
//   libmx:  mxGetM, mxGetN, mxGetPr, mxCreateDoubleMatrix, mxIsDouble, mxIsSparse,
//           mxIsComplex (the Toeplitz functions only)
//   libmex: mexErrMsgTxt (shows the text and ends the call; never returns)
// Modules export mexFunction and, on Linux, mexVersion.
#ifndef MEXSCHUR_GATEWAY_MEX_API_H
#define MEXSCHUR_GATEWAY_MEX_API_H

#include <stdint.h>

#ifdef MEXSCHUR_REAL_HOST
#include <mex.h>
#else
extern "C" {
typedef struct mxArray_tag mxArray;  // opaque: only the host knows its layout

int mxGetM(const mxArray *array);
int mxGetN(const mxArray *array);
double *mxGetPr(const mxArray *array);
mxArray *mxCreateDoubleMatrix(int m, int n, int complexity);  // all elements 0.0
bool mxIsDouble(const mxArray *array);
bool mxIsSparse(const mxArray *array);
bool mxIsComplex(const mxArray *array);
void mexErrMsgTxt(const char *message);
}
#endif

namespace gateway {

// Width-independent views of the host's counts (ours are int, Octave's are size_t).
inline uint64_t rows_of(const mxArray *a) { return static_cast<uint64_t>(mxGetM(a)); }
inline uint64_t columns_of(const mxArray *a) { return static_cast<uint64_t>(mxGetN(a)); }

// A new real rows x 1 column of zeros, or nullptr if the host could not make one.
inline mxArray *create_column(uint32_t rows)
{
#ifdef MEXSCHUR_REAL_HOST
    return mxCreateDoubleMatrix(static_cast<mwSize>(rows), 1, mxREAL);
#else
    return mxCreateDoubleMatrix(static_cast<int>(rows), 1, 0);
#endif
}

}  // namespace gateway

#endif
