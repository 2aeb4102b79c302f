// The body of direct_product_<isa>.cpp (direct_product.h), written once for
// any lane type of core/fast_vectors.h. Included after
// MEXSCHUR_DIRECT_TARGET is defined as the function attribute of the
// instruction set; internal linkage, so that the copies never merge.
#include "core/fast_vectors.h"
#include "stationary/direct_product.h"

#ifndef MEXSCHUR_DIRECT_TARGET
#error "define MEXSCHUR_DIRECT_TARGET before including direct_product_kernel.h"
#endif

namespace stationary {
namespace {

// Rows i0 .. i0 + V::width - 1: for each j, with a = ext[i - j + m - 1],
// p + pe = a v_j (two-product), s + se = s - p (two-sum), e += se - pe;
// out = sign (s + e).
template <class V>
MEXSCHUR_DIRECT_TARGET __attribute__((always_inline)) inline void block(const DirectProduct &d,
                                                                         uint32_t i0)
{
    using T = typename V::T;
    const uint32_t m = d.m;
    T s = d.b ? V::load(d.b + i0) : V::zero();
    T e = d.b_low ? V::load(d.b_low + i0) : V::zero();
    const double *ext = d.ext + i0 + (m - 1), *ext_h = d.ext_h + i0 + (m - 1),
                 *ext_l = d.ext_l + i0 + (m - 1);
    for (uint32_t j = 0; j < m; ++j) {
        const T a = V::load(ext - j), ah = V::load(ext_h - j), al = V::load(ext_l - j);
        const T bv = V::set1(d.v[j]), bh = V::set1(d.v_h[j]), bl = V::set1(d.v_l[j]);
        const T p = V::mul(a, bv);
        const T pe = V::add(V::add(V::add(V::sub(V::mul(ah, bh), p), V::mul(ah, bl)), V::mul(al, bh)),
                            V::mul(al, bl));
        const T q = V::neg(p);
        const T s2 = V::add(s, q);
        const T z = V::sub(s2, s);
        const T se = V::add(V::sub(s, V::sub(s2, z)), V::sub(q, z));
        s = s2;
        e = V::add(e, V::sub(se, pe));
    }
    const T sum = V::add(s, e);
    if (d.b)
        V::store(d.out + i0, sum);
    else
        V::store(d.out + i0, V::neg(sum));
}

template <class V>
MEXSCHUR_DIRECT_TARGET uint32_t rows(const DirectProduct &d, uint32_t first, uint32_t last)
{
    uint32_t i = first;
    for (; i + V::width <= last; i += V::width) block<V>(d, i);
    return i;
}

}  // namespace
}  // namespace stationary
