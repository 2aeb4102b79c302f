// Lanes of doubles for the fast engine's row kernels: Scalar (one row), Sse2
// (two rows) and Avx (four rows). Only the IEEE operations +, -, * and the
// sign flip, each rounded on its own: a lane computes exactly what the scalar
// code computes. No fused multiply-add is ever asked for.
#ifndef MEXSCHUR_CORE_FAST_VECTORS_H
#define MEXSCHUR_CORE_FAST_VECTORS_H

#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define MEXSCHUR_HAVE_AVX 1
#endif

namespace core {
namespace fast {

#define MEXSCHUR_LANES_INLINE __attribute__((always_inline)) inline

struct Scalar {
    using T = double;
    static constexpr uint32_t width = 1;
    static MEXSCHUR_LANES_INLINE T load(const double *p) { return *p; }
    static MEXSCHUR_LANES_INLINE void store(double *p, T x) { *p = x; }
    static MEXSCHUR_LANES_INLINE T set1(double x) { return x; }
    static MEXSCHUR_LANES_INLINE T zero() { return 0.0; }
    static MEXSCHUR_LANES_INLINE T add(T a, T b) { return a + b; }
    static MEXSCHUR_LANES_INLINE T sub(T a, T b) { return a - b; }
    static MEXSCHUR_LANES_INLINE T mul(T a, T b) { return a * b; }
    static MEXSCHUR_LANES_INLINE T neg(T a) { return -a; }
};

#if defined(__SSE2__)
struct Sse2 {
    using T = __m128d;
    static constexpr uint32_t width = 2;
    static MEXSCHUR_LANES_INLINE T load(const double *p) { return _mm_loadu_pd(p); }
    static MEXSCHUR_LANES_INLINE void store(double *p, T x) { _mm_storeu_pd(p, x); }
    static MEXSCHUR_LANES_INLINE T set1(double x) { return _mm_set1_pd(x); }
    static MEXSCHUR_LANES_INLINE T zero() { return _mm_setzero_pd(); }
    static MEXSCHUR_LANES_INLINE T add(T a, T b) { return _mm_add_pd(a, b); }
    static MEXSCHUR_LANES_INLINE T sub(T a, T b) { return _mm_sub_pd(a, b); }
    static MEXSCHUR_LANES_INLINE T mul(T a, T b) { return _mm_mul_pd(a, b); }
    static MEXSCHUR_LANES_INLINE T neg(T a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
};
#endif

#if defined(MEXSCHUR_HAVE_AVX)
// Used only in code compiled for AVX2 and called after cpu_has_avx2().
#define MEXSCHUR_AVX_INLINE __attribute__((always_inline, target("avx2"))) inline
struct Avx {
    using T = __m256d;
    static constexpr uint32_t width = 4;
    static MEXSCHUR_AVX_INLINE T load(const double *p) { return _mm256_loadu_pd(p); }
    static MEXSCHUR_AVX_INLINE void store(double *p, T x) { _mm256_storeu_pd(p, x); }
    static MEXSCHUR_AVX_INLINE T set1(double x) { return _mm256_set1_pd(x); }
    static MEXSCHUR_AVX_INLINE T zero() { return _mm256_setzero_pd(); }
    static MEXSCHUR_AVX_INLINE T add(T a, T b) { return _mm256_add_pd(a, b); }
    static MEXSCHUR_AVX_INLINE T sub(T a, T b) { return _mm256_sub_pd(a, b); }
    static MEXSCHUR_AVX_INLINE T mul(T a, T b) { return _mm256_mul_pd(a, b); }
    static MEXSCHUR_AVX_INLINE T neg(T a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
};
#undef MEXSCHUR_AVX_INLINE
#endif

#undef MEXSCHUR_LANES_INLINE

}  // namespace fast
}  // namespace core

#endif
