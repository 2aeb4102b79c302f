// C -= A B' (dense_update.h) in four-lane AVX arithmetic, compiled for AVX2
// and called only where core::fast::cpu_has_avx2(); tiles of 8 x 4. No FMA:
// the same bits as dense_update_sse2.cpp.
#include "stationary/dense_update.h"

#define MEXSCHUR_DENSE_TARGET __attribute__((target("avx2")))
#include "stationary/dense_update_kernel.h"

namespace stationary {

void dense_update_avx2(const DenseUpdate &u, double *work)
{
#if defined(MEXSCHUR_HAVE_AVX)
    update<core::fast::Avx, 8>(u, work);
#else
    dense_update_sse2(u, work);
#endif
}

}  // namespace stationary
