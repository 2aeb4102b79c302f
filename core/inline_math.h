// Logarithm and square root as machine instructions, for the Windows builds:
// a Windows module imports no math functions. Included instead of <math.h>
// by the files of namespace core that take logarithms or square roots, where
// these definitions are the ones that unqualified calls of log and sqrt find.
#ifndef MEXSCHUR_CORE_INLINE_MATH_H
#define MEXSCHUR_CORE_INLINE_MATH_H

#if !defined(__i386__)
#error "inline_math.h is written for x86 (x87 and SSE2)"
#endif
#if !defined(__NO_MATH_ERRNO__)
#error "build with -fno-math-errno: else __builtin_sqrt may call the library's sqrt"
#endif

namespace core {

// SSE2 sqrtsd: correctly rounded, as the C library's sqrt.
inline double sqrt(double x) { return __builtin_sqrt(x); }

// x87: ln(x) = ln(2) * log2(x), computed by fyl2x in one instruction and
// rounded to double on the way back. log(0) = -Inf, log(+Inf) = +Inf, NaN for
// NaN or x < 0, as the C library's log.
inline double log(double x)
{
    double result;
    __asm__("fldln2\n\t"
            "fxch\n\t"
            "fyl2x"
            : "=t"(result)
            : "0"(x)
            : "st(1)");
    return result;
}

}  // namespace core

#endif
