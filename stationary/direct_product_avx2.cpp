// The term-by-term Toeplitz product (direct_product.h) in four-lane AVX,
// compiled for AVX2 and called only where core::fast::cpu_has_avx2(). No
// FMA: the same bits as direct_product_sse2.cpp.
#define MEXSCHUR_DIRECT_TARGET __attribute__((target("avx2")))
#include "stationary/direct_product_kernel.h"

namespace stationary {

uint32_t direct_rows_avx2(const DirectProduct &d, uint32_t first, uint32_t last)
{
#if defined(MEXSCHUR_HAVE_AVX)
    return rows<core::fast::Avx>(d, first, last);
#else
    return direct_rows_sse2(d, first, last);
#endif
}

}  // namespace stationary
