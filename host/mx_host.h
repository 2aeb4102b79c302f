// Host-side extras of our stand-in libmx and libmex, for the host program and
// the tests only. Modules see just the functions of gateway/mex_api.h; these
// are exported beside them (same version node v7.0) so that the host can make
// the inputs a real host would pass, track what a call creates and catch the
// error jump.
//
//   arrays:  mxHostCreateArray / mxHostDestroyArray, classes other than
//            double, an imaginary part kept apart from the real one (modules
//            only see the real part through mxGetPr), a sparse flag
//   scopes:  every array created on a thread while a scope is open on that
//            thread is listed in it; closing the scope destroys what is left
//   counter: mxHostLiveArrays, the number of arrays alive in the process
//   faults:  mxHostFailCreate makes a chosen mxCreateDoubleMatrix call fail;
//            mxHostWrapData makes an array over data the caller owns
//   calls:   mexHostCall runs one mexFunction and returns to its caller
//            whether the function returns or ends in mexErrMsgTxt
#ifndef MEXSCHUR_HOST_MX_HOST_H
#define MEXSCHUR_HOST_MX_HOST_H

#include <stddef.h>

#include "../gateway/mex_api.h"

#if defined(_WIN32)
#define MXHOST_EXPORT __declspec(dllexport)
#else
#define MXHOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Element classes the host can make. Only double arrays are what modules read.
// A fixed underlying type, so that any int a caller passes is a value of the
// type (an unknown one is refused, not undefined behaviour).
typedef enum : int {
    mxHOST_DOUBLE = 0,   // 8-byte IEEE double
    mxHOST_SINGLE = 1,   // 4-byte IEEE float
    mxHOST_INT32 = 2,    // int32_t
    mxHOST_LOGICAL = 3,  // one byte, 0 or 1
} mxHostClass;

// A new m x n array of the class, all elements zero (imaginary part too when
// complexity is nonzero). A sparse array here is a full array that reports
// itself sparse: enough to show how a module treats one. NULL for negative
// sizes, an unknown class, a byte count that does not fit size_t, or when
// memory runs out.
mxArray *mxHostCreateArray(int m, int n, mxHostClass element_class, int complexity, int sparse);

// Frees the array and takes it off the scope that lists it. NULL is ignored.
void mxHostDestroyArray(mxArray *array);

// A real, full double m x n array whose data pointer is `data` (NULL allowed),
// which the host neither fills nor frees. For tests of what a module reads:
// inputs of exactly the size they claim, or headers that claim far more than
// exists, which a module must reject or fail to allocate for before it reads.
// NULL for negative sizes or when memory runs out.
mxArray *mxHostWrapData(int m, int n, void *data);

mxHostClass mxHostGetClass(const mxArray *array);
int mxHostIsComplex(const mxArray *array);
void *mxHostGetData(const mxArray *array);      // real part, elements of the class
void *mxHostGetImagData(const mxArray *array);  // imaginary part; NULL when real
size_t mxHostElementSize(mxHostClass element_class);  // 0 for an unknown class

typedef struct mxHostScope mxHostScope;

// Opens a scope on the calling thread; scopes nest and close in reverse
// order. NULL when memory runs out.
mxHostScope *mxHostScopeBegin(void);
// Arrays currently listed in the scope.
size_t mxHostScopeCount(const mxHostScope *scope);
// Destroys every array still listed, closes the scope (the enclosing one is
// current again) and returns how many arrays it destroyed.
size_t mxHostScopeEnd(mxHostScope *scope);

// Arrays created and not yet destroyed, over all threads.
long mxHostLiveArrays(void);

// Fault injection, per thread: the k-th call of mxCreateDoubleMatrix from now
// on (k >= 1) fails; k = 0 switches it off. The failing call runs on_fail when
// one is given (it may end the module's call with mexErrMsgTxt, as a host does
// that runs out of memory inside mxCreateDoubleMatrix), and returns NULL.
// Fires once.
typedef void (*mxHostFailHandler)(void);
void mxHostFailCreate(long k, mxHostFailHandler on_fail);
// mxCreateDoubleMatrix calls made on this thread so far.
long mxHostCreateCalls(void);

typedef void (*mexFunctionPtr)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

// Calls function(nlhs, plhs, nrhs, prhs). Returns 1 when it returned, 0 when it
// ended in mexErrMsgTxt; then message holds the text (truncated to capacity-1
// bytes, always NUL-terminated when capacity > 0). Usable on many threads at
// once and nested on one thread.
int mexHostCall(mexFunctionPtr function, int nlhs, mxArray *plhs[], int nrhs,
                const mxArray *prhs[], char *message, size_t capacity);

}  // extern "C"

#endif
