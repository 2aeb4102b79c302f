// A natural logarithm that gives the same bits on every target: additions,
// multiplications and one division of doubles in a fixed order (SSE2 on
// i686 and x86-64, no FMA, no x87), where the C libraries' log differs in
// the last bit between i386 and x86-64 on about one argument in 4000 and the
// Windows build's own (x87 fyl2x) on others. Error below one unit in the
// last place (tests/core/test_portable_log.cpp, against long double).
//
// x = 2^k (1 + f) with sqrt(1/2) <= 1 + f < sqrt(2); with s = f / (2 + f),
//   ln(1 + f) = 2 atanh(s) = 2 s + s T(s^2),  T(z) = 2z/3 + 2z^2/5 + ...,
// the leading f exact. |s| < 0.1716, z < 0.0295: the Taylor series of T to
// z^11 leaves a relative error below 1e-19.
#ifndef MEXSCHUR_CORE_PORTABLE_LOG_H
#define MEXSCHUR_CORE_PORTABLE_LOG_H

#include <stdint.h>
#include <string.h>

namespace core {

inline double portable_log(double x)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    if (x != x) return x;                                 // NaN
    if (x == 0) return -1.0 / 0.0;                        // -Inf
    if (bits >> 63) return (x - x) / (x - x);             // x < 0: NaN
    if ((bits >> 52) == 0x7ff) return x;                  // +Inf
    int k = 0;
    if ((bits >> 52) == 0) {                              // subnormal: scale by 2^54
        x *= 18014398509481984.0;
        memcpy(&bits, &x, sizeof bits);
        k = -54;
    }
    k += static_cast<int>(bits >> 52) - 1023;
    bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;  // [1, 2)
    double m;
    memcpy(&m, &bits, sizeof m);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++k;
    }
    const double f = m - 1.0;  // exact (Sterbenz)
    const double s = f / (2.0 + f);
    const double z = s * s;
    double t = 2.0 / 23;
    t = 2.0 / 21 + z * t;
    t = 2.0 / 19 + z * t;
    t = 2.0 / 17 + z * t;
    t = 2.0 / 15 + z * t;
    t = 2.0 / 13 + z * t;
    t = 2.0 / 11 + z * t;
    t = 2.0 / 9 + z * t;
    t = 2.0 / 7 + z * t;
    t = 2.0 / 5 + z * t;
    t = 2.0 / 3 + z * t;
    const double T = z * t;
    // s f = h - s h with h = f^2 / 2, so ln(1 + f) = f - (h - s (h + T)): the
    // rounding of h and of the small s (h + T) weigh at most 0.15 |f|.
    const double h = 0.5 * f * f;
    // ln 2 = hi + lo, hi with 32 significant bits: k * hi is exact.
    const double ln2_hi = 6.93147180369123816490e-01, ln2_lo = 1.90821492927058770002e-10;
    const double dk = k;
    return dk * ln2_hi + (f - (h - (s * (h + T) + dk * ln2_lo)));
}

}  // namespace core

#endif
