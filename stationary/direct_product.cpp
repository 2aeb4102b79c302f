// The term-by-term Toeplitz product (direct_product.h): the operands split,
// the rows by two-lane SSE2 blocks (or four-lane AVX2 ones), the rest one
// by one with the same steps.
#define MEXSCHUR_DIRECT_TARGET
#include "core/fast_sweep.h"  // cpu_has_avx2
#include "core/toeplitz_inverse.h"
#include "stationary/direct_product_kernel.h"

namespace stationary {

uint32_t direct_rows_sse2(const DirectProduct &d, uint32_t first, uint32_t last)
{
#if defined(__SSE2__)
    return rows<core::fast::Sse2>(d, first, last);
#else
    return rows<core::fast::Scalar>(d, first, last);
#endif
}

namespace {

// a = h + l exactly, h with at most 26 significant bits (Dekker's split, as
// two_product takes it).
inline void split(double a, double &h, double &l)
{
    const double t = 134217729.0 * a;
    h = t - (t - a);
    l = a - h;
}

constexpr uint32_t most = core::direct_product_upto;

}  // namespace

void direct_toeplitz_product(const double *c, uint32_t m, const double *v, const double *b,
                             const double *b_low, double *out)
{
    // m <= most: the split operands fit on the stack (32 KB).
    double ext[2 * most], ext_h[2 * most], ext_l[2 * most], v_h[most], v_l[most];
    for (uint32_t k = 0; k + 1 < 2 * m; ++k) {
        ext[k] = c[k < m ? m - 1 - k : k - (m - 1)];
        split(ext[k], ext_h[k], ext_l[k]);
    }
    for (uint32_t j = 0; j < m; ++j) split(v[j], v_h[j], v_l[j]);
    const DirectProduct d{m, ext, ext_h, ext_l, v, v_h, v_l, b, b_low, out};
    const uint32_t done = core::fast::cpu_has_avx2() ? direct_rows_avx2(d, 0, m) : direct_rows_sse2(d, 0, m);
    rows<core::fast::Scalar>(d, done, m);
}

}  // namespace stationary
