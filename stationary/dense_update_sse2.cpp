// C -= A B' (dense_update.h) in two-lane SSE2 arithmetic, which every x86-64
// processor has and the 32-bit builds are made with; tiles of 4 x 4 (2 x 4
// with the eight registers of i386). Without SSE2 one lane at a time.
#include "stationary/dense_update.h"

#define MEXSCHUR_DENSE_TARGET  // the build's own instruction set
#include "stationary/dense_update_kernel.h"

namespace stationary {

void dense_update_sse2(const DenseUpdate &u, double *work)
{
#if defined(__SSE2__) && defined(__x86_64__)
    update<core::fast::Sse2, 4>(u, work);
#elif defined(__SSE2__)
    update<core::fast::Sse2, 2>(u, work);
#else
    update<core::fast::Scalar, 2>(u, work);
#endif
}

}  // namespace stationary
