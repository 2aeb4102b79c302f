// Exact scaling of data by powers of two, so that quadratic forms of data
// near the overflow threshold are formed in range and overflow, if at all,
// only in the final product (to +-Inf, never NaN). A power of two changes no
// bit of a product or a sum in range: scaled results are the unscaled ones.
#ifndef MEXSCHUR_STATIONARY_SCALING_H
#define MEXSCHUR_STATIONARY_SCALING_H

#include <stdint.h>
#include <string.h>

namespace stationary {

// 2^e for -1000 <= e <= 1000.
inline double power_of_two(int e)
{
    const uint64_t bits = static_cast<uint64_t>(1023 + e) << 52;
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// The exponent e of the power of two 2^e that brings the largest magnitude
// `largest` (finite, >= 0) to [1, 2): within [-1000, 1000] (0 for zero).
inline int scale_exponent(double largest)
{
    if (!(largest > 0)) return 0;
    uint64_t bits;
    memcpy(&bits, &largest, sizeof bits);
    int e = static_cast<int>((bits >> 52) & 0x7ff);
    e = e == 0 ? -1000 : 1023 - e;  // subnormal: as far as the clamp allows
    return e < -1000 ? -1000 : (e > 1000 ? 1000 : e);
}

}  // namespace stationary

#endif
