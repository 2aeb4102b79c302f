// Elementary and special functions of our own, for the covariance families and
// the random generator: the same operations in the same order on every target
// (SSE2 doubles, no fused multiply-add), so that their bits do not depend on a
// platform's libm, and no math import in a Windows module.
//
// Accuracy (tests/families/test_family_math.cpp, against long double and
// mpmath values): exp, log, log1p within 1.5 ulp, expm1 within 3 ulp; lgamma within
// 4e-15 absolute for 0 < x <= 20 and 2 ulp relative above; digamma and
// trigamma within 4e-15 relative (digamma within 2e-15 absolute near its
// zero x = 1.4616...).
#ifndef MEXSCHUR_STATIONARY_FAMILY_MATH_H
#define MEXSCHUR_STATIONARY_FAMILY_MATH_H

#include <stdint.h>

namespace stationary {
namespace fmath {

inline double sqrt(double x) { return __builtin_sqrt(x); }  // sqrtsd, correctly rounded
inline double fabs(double x) { return x < 0 ? -x : x; }
double infinity();
double quiet_nan();
bool is_finite(double x);

double exp(double x);
double log(double x);     // x > 0; log(0) = -Inf, NaN for x < 0
double log1p(double x);   // ln(1 + x), x > -1
double expm1(double x);   // e^x - 1
double pow(double x, double y);  // x > 0: exp(y ln x); relative error about (1 + |y ln x|) eps
double lgamma(double x);  // ln Gamma(x), x > 0
double digamma(double x); // psi(x), x > 0
double trigamma(double x);// psi'(x), x > 0
double asinh(double x);   // x >= 0

}  // namespace fmath
}  // namespace stationary

#endif
