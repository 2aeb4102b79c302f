// The parts of fft.h that do not depend on the backend: aligned buffers,
// lengths, and the convolution helpers. The plans are in fft_fftw.cpp (FFTW)
// or fft_radix2.cpp (Windows).
#include "fft.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fft_backend.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#if defined(_WIN32) && defined(__i386__)
// x87 fsincos: no math import in a Windows module. Accurate on |a| <= pi/4,
// the only range it is given here.
static inline void sin_cos(double a, double *s, double *c)
{
    long double sl, cl;
    __asm__("fsincos" : "=t"(cl), "=u"(sl) : "0"(static_cast<long double>(a)));
    *s = static_cast<double>(sl);
    *c = static_cast<double>(cl);
}
#else
#include <math.h>
static inline void sin_cos(double a, double *s, double *c)
{
    *s = sin(a);
    *c = cos(a);
}
#endif

namespace core {

namespace {

// Buffers are aligned to 64 bytes (more than any SIMD width FFTW plans for),
// so that every buffer of fft_alloc has the alignment the plans were made
// with. The offset to the block malloc gave sits in the byte before.
constexpr uintptr_t fft_alignment = 64;

// fft_size's lengths are dense up to here and sparse above (fft_size): the
// doubled lengths 2 * fft_size(k) that the engine and the products take are
// then sparse from 2^17 up, where the shipped plans are.
constexpr uint64_t fft_dense_longest = uint64_t(1) << 16;

uint64_t checked_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

double *fft_alloc(uint64_t count)
{
    const uint64_t bytes = checked_add(doubles_to_bytes(count), fft_alignment);
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return nullptr;
    unsigned char *raw = static_cast<unsigned char *>(malloc(static_cast<size_t>(bytes)));
    if (!raw) return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (base + fft_alignment) & ~(fft_alignment - 1);
    unsigned char *p = reinterpret_cast<unsigned char *>(aligned);
    p[-1] = static_cast<unsigned char>(aligned - base);  // 1 .. 64
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Large blocks (the engine's scratch, the long transforms' buffers) on
    // transparent huge pages where the system grants them: a 2 MiB page
    // instead of 512 faults and TLB entries. Advice only; nothing depends on it.
    // Not above 256 MiB (orders above about 2.5e6): a huge page the system must
    // first find and clear cost 3.5 s per GiB of a fresh process here (a
    // virtual machine, 4 KiB pages 0.57 s), where in repeated calls the pages
    // freed come straight back (0.1 s per GiB); at those orders the faults of
    // 4 KiB pages are a few per cent of the call (10^7: 20.3 s against 25.5 s
    // with the advice).
    constexpr uintptr_t huge = uintptr_t(1) << 21;
    if (bytes >= 2 * huge && bytes <= (uint64_t(1) << 28)) {
        const uintptr_t first = (aligned + huge - 1) & ~(huge - 1);
        const uintptr_t last = (aligned + static_cast<uintptr_t>(doubles_to_bytes(count))) & ~(huge - 1);
        if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return reinterpret_cast<double *>(p);
}

void fft_free(double *p)
{
    if (!p) return;
    unsigned char *q = reinterpret_cast<unsigned char *>(p);
    free(q - q[-1]);
}

uint32_t fft_size(uint64_t k)
{
    if (k <= 1) return 1;
    if (k > UINT32_MAX) return 0;
    if (fft_powers_of_two_only) {
        uint64_t n = 1;
        while (n < k) n *= 2;
        return n > UINT32_MAX ? 0 : static_cast<uint32_t>(n);
    }
    // n = 2^a 3^b 5^c with b <= 4, c <= 6 and a >= b, c: FFTW_ESTIMATE's
    // real transforms of lengths with many odd factors and few twos take up
    // to twice as long per point (measured, one core: 2*3^9 = 39366 0.52,
    // 2*5^7 = 156250 0.48, 2^3*5^7 = 625000 0.69 ns per point and log2,
    // against 0.27 at 39690, 0.26 at 160000 = 2^8*5^4, 0.48 at 648000).
    if (k > fft_dense_longest) {
        // Above it, 2^a * {16, 18, 20, 24, 27, 30} / 16 only (at most 1/5
        // more than k): the lengths whose plans are shipped (fft_fftw.cpp).
        static const uint32_t steps[] = {16, 18, 20, 24, 27, 30};
        uint64_t octave = fft_dense_longest / 16;
        for (;;) {
            for (uint32_t s : steps)
                if (octave * s >= k) return octave * s > UINT32_MAX ? 0 : static_cast<uint32_t>(octave * s);
            octave *= 2;
        }
    }
    uint64_t best = UINT64_MAX;
    uint64_t p5 = 1;
    for (int c = 0; c <= 6; ++c, p5 *= 5) {
        uint64_t p35 = p5;
        for (int b = 0; b <= 4; ++b, p35 *= 3) {
            uint64_t n = p35 << (b > c ? b : c);
            while (n < k) n *= 2;
            if (n < best) best = n;
        }
    }
    return best > UINT32_MAX ? 0 : static_cast<uint32_t>(best);
}


// Angles reduced to the first octant by exact integer arithmetic (theta =
// 2*pi*k/L; pi/2 - theta = 2*pi*(L - 4k)/(4L), and so on), so that sine and
// cosine see |a| <= pi/4 and every twiddle is within about an ulp.
void fft_twiddles_first(uint32_t L, uint32_t count, double *w)
{
    const double two_pi = 6.283185307179586476925286766559;
    const uint64_t L8 = static_cast<uint64_t>(L);
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t k8 = 8 * static_cast<uint64_t>(k);
        double c, s, sa, ca;
        if (k8 <= L8) {
            sin_cos(two_pi * k / L, &s, &c);
        } else if (k8 <= 2 * L8) {
            sin_cos(two_pi * static_cast<double>(L8 - 4 * static_cast<uint64_t>(k)) / (4.0 * L), &sa, &ca);
            c = sa;
            s = ca;
        } else if (k8 <= 3 * L8) {
            sin_cos(two_pi * static_cast<double>(4 * static_cast<uint64_t>(k) - L8) / (4.0 * L), &sa, &ca);
            c = -sa;
            s = ca;
        } else {
            sin_cos(two_pi * static_cast<double>(L8 - 2 * static_cast<uint64_t>(k)) / (2.0 * L), &sa, &ca);
            c = -ca;
            s = sa;
        }
        w[2 * k] = c;
        w[2 * k + 1] = -s;
    }
}

void fft_twiddles(uint32_t L, double *w) { fft_twiddles_first(L, L / 2 + 1, w); }

namespace {

// c[0 .. nc-1] = the first nc coefficients of a(z) * b(z), where b may be
// given reversed (correlation).
ScratchStatus fft_product(const double *a, uint32_t na, const double *b, uint32_t nb,
                          bool reverse_b, double *c, uint32_t nc, uint32_t offset)
{
    const uint32_t L = fft_size(static_cast<uint64_t>(na) + nb - 1);
    if (L == 0) return scratch_failed(UINT64_MAX);
    FftPlan *plan = nullptr;
    ScratchStatus status = fft_plan_create(L, &plan);
    if (!status.ok) return status;
    const uint64_t spectrum = fft_spectrum_doubles(L);
    double *x = fft_alloc(L);
    double *fa = x ? fft_alloc(spectrum) : nullptr;
    double *fb = fa ? fft_alloc(spectrum) : nullptr;
    if (!fb) {
        status = scratch_failed(doubles_to_bytes(!x ? L : spectrum));
    } else {
        for (uint32_t t = 0; t < L; ++t) x[t] = t < na ? a[t] : 0.0;
        fft_forward(plan, x, fa);
        for (uint32_t t = 0; t < L; ++t) x[t] = t < nb ? b[reverse_b ? nb - 1 - t : t] : 0.0;
        fft_forward(plan, x, fb);
        for (uint64_t k = 0; k < spectrum; k += 2) {
            const double re = fa[k] * fb[k] - fa[k + 1] * fb[k + 1];
            const double im = fa[k] * fb[k + 1] + fa[k + 1] * fb[k];
            fa[k] = re;
            fa[k + 1] = im;
        }
        fft_inverse(plan, fa, x);
        const double scale = 1.0 / L;
        for (uint32_t k = 0; k < nc; ++k) c[k] = x[k + offset] * scale;
    }
    fft_free(fb);
    fft_free(fa);
    fft_free(x);
    fft_plan_destroy(plan);
    return status;
}

}  // namespace

ScratchStatus fft_convolve(const double *a, uint32_t na, const double *b, uint32_t nb, double *c)
{
    return fft_product(a, na, b, nb, false, c, na + nb - 1, 0);
}

ScratchStatus fft_correlate(const double *a, uint32_t na, const double *b, uint32_t nb, double *c)
{
    // sum_t a[t+k] b[t] is coefficient nb-1+k of a(z) * reversed b(z).
    return fft_product(a, na, b, nb, true, c, na, nb - 1);
}

}  // namespace core
