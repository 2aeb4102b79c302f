#include "stationary/family_math.h"

namespace stationary {
namespace fmath {

namespace {

uint64_t bits(double x)
{
    uint64_t u;
    __builtin_memcpy(&u, &x, sizeof u);
    return u;
}

double from_bits(uint64_t u)
{
    double x;
    __builtin_memcpy(&x, &u, sizeof x);
    return x;
}

// 2^k for -1074 <= k <= 1023, exactly.
double two_to(int k)
{
    if (k >= -1022) return from_bits(static_cast<uint64_t>(k + 1023) << 52);
    return from_bits(static_cast<uint64_t>(k + 1022 + 1023) << 52) * from_bits(static_cast<uint64_t>(1) << 52);
}

// ln 2 split so that k * ln2_hi is exact for |k| < 2^20.
const double ln2_hi = 6.93147180369123816490e-01;
const double ln2_lo = 1.90821492927058770002e-10;
const double ln2 = 6.93147180559945309417e-01;

// e^r - 1 for |r| <= ln2 / 2 by its Taylor series to r^15 (remainder below
// 1e-19 relative), in Horner form r (1 + r/2 (1 + r/3 (...))).
double expm1_small(double r)
{
    double s = 1.0;
    for (int n = 15; n >= 2; --n) s = 1.0 + r / n * s;
    return r * s;
}

// ln(1 + f) for |f| <= 0.42 (f exact), with s = f / (2 + f):
// ln(1 + f) = 2 atanh(s) = f - f^2/2 + s (f^2/2 + R),  R = sum_k 2 s^(2k) / (2k + 1).
double log1p_reduced(double f)
{
    const double s = f / (2.0 + f);
    const double z = s * s;
    double r = 0.0;
    for (int k = 14; k >= 1; --k) r = z * (2.0 / (2 * k + 1) + r);
    const double hfsq = 0.5 * f * f;
    return f - (hfsq - s * (hfsq + r));
}

}  // namespace

double infinity() { return from_bits(0x7ff0000000000000ULL); }
double quiet_nan() { return from_bits(0x7ff8000000000000ULL); }
bool is_finite(double x) { return (bits(x) & 0x7ff0000000000000ULL) != 0x7ff0000000000000ULL; }

double exp(double x)
{
    if (x != x) return x;
    if (x > 709.782712893383973) return infinity();
    if (x < -745.2) return 0.0;
    const double t = x * 1.44269504088896340736;
    const int k = static_cast<int>(t < 0 ? t - 0.5 : t + 0.5);
    const double r = (x - k * ln2_hi) - k * ln2_lo;
    const double e = 1.0 + expm1_small(r);
    if (k > 1023) return e * 2.0 * two_to(k - 1);
    if (k < -1020) return e * two_to(k + 60) * two_to(-60);  // one rounding, in the subnormals
    return e * two_to(k);
}

double log(double x)
{
    if (x != x) return x;
    if (x < 0) return quiet_nan();
    if (x == 0) return -infinity();
    if (!is_finite(x)) return x;
    int e = 0;
    if (x < 2.2250738585072014e-308) {  // subnormal: scale into the normal range
        x *= 18014398509481984.0;       // 2^54
        e = -54;
    }
    const uint64_t u = bits(x);
    e += static_cast<int>((u >> 52) & 0x7ff) - 1023;
    double m = from_bits((u & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);  // [1, 2)
    if (m > 1.41421356237309504880) {
        m *= 0.5;
        ++e;
    }
    const double lm = log1p_reduced(m - 1.0);  // m - 1 is exact
    return (e * ln2_hi + (lm + e * ln2_lo));
}

double log1p(double x)
{
    if (x != x) return x;
    if (fabs(x) <= 0.25) return log1p_reduced(x);
    const double u = 1.0 + x;
    // ln(u) plus the rounding of 1 + x: ln(1 + x) = ln(u) + (x - (u - 1)) / u.
    return log(u) + (x - (u - 1.0)) / u;
}

// Beyond ln2/2: x = k ln2 + r, e^x - 1 = 2^k (expm1(r) + (1 - 2^-k)), with
// 1 - 2^-k exact, so that only one rounding follows expm1(r).
double expm1(double x)
{
    if (fabs(x) <= 0.5 * ln2) return expm1_small(x);
    if (!(fabs(x) < 36.0)) return exp(x) - 1.0;
    const double t = x * 1.44269504088896340736;
    const int k = static_cast<int>(t < 0 ? t - 0.5 : t + 0.5);
    const double r = (x - k * ln2_hi) - k * ln2_lo;
    return (expm1_small(r) + (1.0 - two_to(-k))) * two_to(k);
}

double pow(double x, double y)
{
    if (y == 0) return 1.0;
    if (x == 0) return y > 0 ? 0.0 : infinity();
    return exp(y * log(x));
}

double asinh(double x)
{
    if (x > 1e8) return log(x) + ln2;
    if (x < 0.25) {
        // ln(x + sqrt(1 + x^2)) = log1p(x + x^2 / (1 + sqrt(1 + x^2)))
        return log1p(x + x * x / (1.0 + sqrt(1.0 + x * x)));
    }
    return log(x + sqrt(1.0 + x * x));
}

// Stirling's series at z >= 10 after shifting x up by the recurrences; the
// Bernoulli terms to z^-15 (the next one below 1e-17 at z = 10).
double lgamma(double x)
{
    if (!(x > 0)) return quiet_nan();
    double shift = 0.0, prod = 1.0;
    double z = x;
    while (z < 10.0) {
        prod *= z;
        if (prod > 1e280) {
            shift += log(prod);
            prod = 1.0;
        }
        z += 1.0;
    }
    shift += log(prod);
    const double w = 1.0 / (z * z);
    const double series =
        (1.0 / 12 +
         w * (-1.0 / 360 +
              w * (1.0 / 1260 + w * (-1.0 / 1680 + w * (1.0 / 1188 + w * (-691.0 / 360360 + w * (1.0 / 156 + w * (-3617.0 / 122400)))))))) /
        z;
    const double half_ln_2pi = 0.918938533204672741780;
    return ((z - 0.5) * log(z) - z) + half_ln_2pi + series - shift;
}

double digamma(double x)
{
    if (!(x > 0)) return quiet_nan();
    double acc = 0.0;
    double z = x;
    while (z < 10.0) {
        acc -= 1.0 / z;
        z += 1.0;
    }
    const double w = 1.0 / (z * z);
    const double series =
        w * (1.0 / 12 +
             w * (-1.0 / 120 + w * (1.0 / 252 + w * (-1.0 / 240 + w * (1.0 / 132 + w * (-691.0 / 32760 + w * (1.0 / 12)))))));
    return (log(z) - 0.5 / z - series) + acc;
}

double trigamma(double x)
{
    if (!(x > 0)) return quiet_nan();
    double acc = 0.0;
    double z = x;
    while (z < 10.0) {
        acc += 1.0 / (z * z);
        z += 1.0;
    }
    const double w = 1.0 / (z * z);
    const double series =
        1.0 / z + w * (0.5 + (1.0 / 6 + w * (-1.0 / 30 + w * (1.0 / 42 + w * (-1.0 / 30 + w * (5.0 / 66 + w * (-691.0 / 2730 + w * (7.0 / 6))))))) / z);
    return series + acc;
}

}  // namespace fmath
}  // namespace stationary
