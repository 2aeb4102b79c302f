// The sums of a batch of steps with the steps in the lanes of AVX registers:
// a step's sum is a chain of dependent additions in increasing q, and four
// steps' chains run in the four lanes of one register, four registers (16
// steps) side by side. Every lane makes the operations of its step's chain,
// in its order, each product rounded on its own (no FMA): the same bits as
// the chains one at a time. Columns are read four values at a time and
// turned into lanes by a 4 x 4 transpose.
//
// Compiled for AVX2 and called only where core::fast::cpu_has_avx2().
#ifndef MEXSCHUR_CORE_STEP_SUMS_AVX2_H
#define MEXSCHUR_CORE_STEP_SUMS_AVX2_H

#include <stdint.h>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define MEXSCHUR_HAVE_STEP_SUMS_AVX2 1

namespace core {

#define MEXSCHUR_SUMS_AVX2 __attribute__((target("avx2")))

// x[k] = (c[0][q+k], c[1][q+k], c[2][q+k], c[3][q+k]) for k < 4.
MEXSCHUR_SUMS_AVX2 __attribute__((always_inline)) inline void lanes_of_four(const double *const c[4], uint32_t q,
                                                                             __m256d x[4])
{
    const __m256d r0 = _mm256_loadu_pd(c[0] + q), r1 = _mm256_loadu_pd(c[1] + q);
    const __m256d r2 = _mm256_loadu_pd(c[2] + q), r3 = _mm256_loadu_pd(c[3] + q);
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    x[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    x[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    x[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    x[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// For the steps u < 4*groups (groups <= 4) with columns g[u], over q < end in
// increasing q: t[u] = t[u] + g[u][q]*g[u][q] and f[u] = f[u] + v[q]*g[u][q].
MEXSCHUR_SUMS_AVX2 __attribute__((noinline)) inline void square_and_dot_sums_avx2(
    const double *const g[16], uint32_t groups, const double *v, uint32_t end, double t[16], double f[16])
{
    __m256d T[4], F[4];
    for (uint32_t k = 0; k < 4; ++k) {
        T[k] = k < groups ? _mm256_loadu_pd(t + 4 * k) : _mm256_setzero_pd();
        F[k] = k < groups ? _mm256_loadu_pd(f + 4 * k) : _mm256_setzero_pd();
    }
    uint32_t q = 0;
    // Groups as a compile-time count, so that the chains stay in registers.
#define MEXSCHUR_SQUARE_AND_DOT(GROUPS)                                                    \
    for (; end - q >= 4; q += 4) {                                                        \
        __m256d x[GROUPS][4];                                                             \
        for (uint32_t k = 0; k < GROUPS; ++k) lanes_of_four(g + 4 * k, q, x[k]);          \
        for (uint32_t i = 0; i < 4; ++i) {                                                \
            const __m256d vq = _mm256_set1_pd(v[q + i]);                                  \
            for (uint32_t k = 0; k < GROUPS; ++k) {                                       \
                T[k] = _mm256_add_pd(T[k], _mm256_mul_pd(x[k][i], x[k][i]));              \
                F[k] = _mm256_add_pd(F[k], _mm256_mul_pd(vq, x[k][i]));                   \
            }                                                                             \
        }                                                                                 \
    }
    switch (groups) {
    case 4: MEXSCHUR_SQUARE_AND_DOT(4) break;
    case 3: MEXSCHUR_SQUARE_AND_DOT(3) break;
    case 2: MEXSCHUR_SQUARE_AND_DOT(2) break;
    case 1: MEXSCHUR_SQUARE_AND_DOT(1) break;
    default: break;
    }
#undef MEXSCHUR_SQUARE_AND_DOT
    for (uint32_t k = 0; k < groups; ++k) {
        _mm256_storeu_pd(t + 4 * k, T[k]);
        _mm256_storeu_pd(f + 4 * k, F[k]);
    }
    for (; q < end; ++q)
        for (uint32_t u = 0; u < 4 * groups; ++u) {
            t[u] = t[u] + g[u][q] * g[u][q];
            f[u] = f[u] + v[q] * g[u][q];
        }
}

// For the steps u < 4*groups (groups <= 2) with columns x[u] and y[u], over
// q < end in increasing q: g[u] = g[u] + x[u][q]*y[u][q], a[u] = a[u] +
// x[u][q]*b[q] and s[u] = s[u] + x[u][q]*x[u][q].
MEXSCHUR_SUMS_AVX2 __attribute__((noinline)) inline void cross_dot_square_sums_avx2(
    const double *const x[8], const double *const y[8], uint32_t groups, const double *b, uint32_t end,
    double g[8], double a[8], double s[8])
{
    __m256d Gs[2], As[2], Ss[2];
    for (uint32_t k = 0; k < 2; ++k) {
        Gs[k] = k < groups ? _mm256_loadu_pd(g + 4 * k) : _mm256_setzero_pd();
        As[k] = k < groups ? _mm256_loadu_pd(a + 4 * k) : _mm256_setzero_pd();
        Ss[k] = k < groups ? _mm256_loadu_pd(s + 4 * k) : _mm256_setzero_pd();
    }
    uint32_t q = 0;
#define MEXSCHUR_CROSS_DOT_SQUARE(GROUPS)                                                  \
    for (; end - q >= 4; q += 4) {                                                        \
        __m256d X[GROUPS][4], Y[GROUPS][4];                                               \
        for (uint32_t k = 0; k < GROUPS; ++k) {                                           \
            lanes_of_four(x + 4 * k, q, X[k]);                                            \
            lanes_of_four(y + 4 * k, q, Y[k]);                                            \
        }                                                                                 \
        for (uint32_t i = 0; i < 4; ++i) {                                                \
            const __m256d bq = _mm256_set1_pd(b[q + i]);                                  \
            for (uint32_t k = 0; k < GROUPS; ++k) {                                       \
                Gs[k] = _mm256_add_pd(Gs[k], _mm256_mul_pd(X[k][i], Y[k][i]));            \
                As[k] = _mm256_add_pd(As[k], _mm256_mul_pd(X[k][i], bq));                 \
                Ss[k] = _mm256_add_pd(Ss[k], _mm256_mul_pd(X[k][i], X[k][i]));            \
            }                                                                             \
        }                                                                                 \
    }
    switch (groups) {
    case 2: MEXSCHUR_CROSS_DOT_SQUARE(2) break;
    case 1: MEXSCHUR_CROSS_DOT_SQUARE(1) break;
    default: break;
    }
#undef MEXSCHUR_CROSS_DOT_SQUARE
    for (uint32_t k = 0; k < groups; ++k) {
        _mm256_storeu_pd(g + 4 * k, Gs[k]);
        _mm256_storeu_pd(a + 4 * k, As[k]);
        _mm256_storeu_pd(s + 4 * k, Ss[k]);
    }
    for (; q < end; ++q)
        for (uint32_t u = 0; u < 4 * groups; ++u) {
            g[u] = g[u] + x[u][q] * y[u][q];
            a[u] = a[u] + x[u][q] * b[q];
            s[u] = s[u] + x[u][q] * x[u][q];
        }
}

// r[k] = (...((r[k] + c[0][k]*t[0]) + c[1][k]*t[1]) + ...) + c[terms-1][k]*t[terms-1]
// for k < count: the terms of several steps (terms <= 16), in step order, four
// k at a time. r must not overlap the columns c.
MEXSCHUR_SUMS_AVX2 __attribute__((noinline)) inline void add_terms_in_order_avx2(
    double *__restrict r, const double *const *c, const double *t, uint32_t terms, uint32_t count)
{
    __m256d T[16];
    for (uint32_t i = 0; i < terms && i < 16; ++i) T[i] = _mm256_set1_pd(t[i]);
    uint32_t k = 0;
    for (; count - k >= 4; k += 4) {
        __m256d x = _mm256_loadu_pd(r + k);
        for (uint32_t i = 0; i < terms && i < 16; ++i)
            x = _mm256_add_pd(x, _mm256_mul_pd(_mm256_loadu_pd(c[i] + k), T[i]));
        _mm256_storeu_pd(r + k, x);
    }
    for (; k < count; ++k) {
        double x = r[k];
        for (uint32_t i = 0; i < terms && i < 16; ++i) x = x + c[i][k] * t[i];
        r[k] = x;
    }
}

// r2[t] = (...(r2[t] - (x[0][t]*x[0][t])*e[0]) - ...) - (x[k][t]*x[k][t])*e[k] and
// r1[t] = (...(r1[t] + (x[0][t]*y[0])*e[0]) + ...) + (x[k][t]*y[k])*e[k] for
// t < count, k = terms-1 (terms <= 16): the terms of several steps in step
// order, four t at a time. r1 and r2 must not overlap the columns x.
MEXSCHUR_SUMS_AVX2 __attribute__((noinline)) inline void square_and_cross_terms_avx2(
    double *__restrict r1, double *__restrict r2, const double *const *x, const double *y, const double *e,
    uint32_t terms, uint32_t count)
{
    __m256d Y[16], E[16];
    for (uint32_t i = 0; i < terms && i < 16; ++i) {
        Y[i] = _mm256_set1_pd(y[i]);
        E[i] = _mm256_set1_pd(e[i]);
    }
    uint32_t t = 0;
    for (; count - t >= 4; t += 4) {
        __m256d a = _mm256_loadu_pd(r1 + t), b = _mm256_loadu_pd(r2 + t);
        for (uint32_t i = 0; i < terms && i < 16; ++i) {
            const __m256d xi = _mm256_loadu_pd(x[i] + t);
            b = _mm256_sub_pd(b, _mm256_mul_pd(_mm256_mul_pd(xi, xi), E[i]));
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_mul_pd(xi, Y[i]), E[i]));
        }
        _mm256_storeu_pd(r1 + t, a);
        _mm256_storeu_pd(r2 + t, b);
    }
    for (; t < count; ++t) {
        double a = r1[t], b = r2[t];
        for (uint32_t i = 0; i < terms && i < 16; ++i) {
            b = b - (x[i][t] * x[i][t]) * e[i];
            a = a + (x[i][t] * y[i]) * e[i];
        }
        r1[t] = a;
        r2[t] = b;
    }
}

#undef MEXSCHUR_SUMS_AVX2

}  // namespace core

#endif
#endif
