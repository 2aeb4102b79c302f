// The plans of fft.h for Windows, where Debian packages no FFTW: a real FFT of
// a power-of-two length L, written here because the libraries at hand would
// tie a module to more than the host API and msvcrt.dll (Eigen's FFT needs
// the C++ run-time library: operator new, std::map, its throw helpers, and
// cexp and sincos, and reports no allocation failure).
//
// Real data of length L = 2h as h complex values z[t] = x[2t] + i*x[2t+1],
// one complex FFT of length h, then the split E[k] = (Z[k] + conj Z[h-k]) / 2
// (even samples), O[k] = (Z[k] - conj Z[h-k]) / (2i) (odd samples),
// X[k] = E[k] + W^k O[k], W = exp(-2*pi*i/L). The inverse undoes the split
// and runs the complex FFT on the conjugates.
//
// The complex FFT: radix 4, decimation in time, depth first and out of
// place: the transform of n points at stride s is the four transforms of
// n/4 points at stride 4s (written to the four quarters of the output), then
// one pass of radix-4 butterflies over the n outputs, in cache while n is
// small. A length 4^j * 2 ends in 2-point transforms. No bit reversal and no
// scratch: the forward transform reads the caller's input in place, the
// inverse its (destroyed) spectrum. The twiddles of each pass, W_n^k, W_n^2k,
// W_n^3k for k < n/4 (W_n = exp(-2*pi*i/n)), lie in one table per plan, in
// the order the pass reads them, taken from fft_twiddles_first (within an
// ulp). Complex values are SSE2 pairs (re, im); a product u*w is
// (u.re*w.re - u.im*w.im, u.im*w.re + u.re*w.im) in that order, so every
// build (x86-64, i686 with SSE2) rounds alike. Plans are read-only while
// they execute.
#include <emmintrin.h>
#include <stdint.h>
#include <stdlib.h>

#include "fft.h"
#include "fft_backend.h"

namespace core {

// A twiddle w = (re, im) is kept as the two pairs (re, re), (-im, im), so
// that a product takes one shuffle: u*w = u*(re, re) + (u.im, u.re)*(-im, im).
struct FftPlan {
    uint32_t L;
    uint32_t h;        // L / 2 complex points (L >= 4)
    double *split;     // the split's twiddles W^k, k <= h/2, as pairs (4 doubles each)
    double *passes;    // the radix-4 passes' twiddles, largest pass first, as pairs
};

namespace {

typedef __m128d Complex;  // (re, im)

inline Complex load(const double *p) { return _mm_loadu_pd(p); }
inline void store(double *p, Complex v) { _mm_storeu_pd(p, v); }

// u * w for the twiddle at t (its pairs (re, re), (-im, im)): rounded as the
// scalar formula (u.re*re - u.im*im, u.im*re + u.re*im).
inline Complex times(Complex u, const double *t)
{
    const Complex swapped = _mm_shuffle_pd(u, u, 1);  // (u.im, u.re)
    return _mm_add_pd(_mm_mul_pd(u, load(t)), _mm_mul_pd(swapped, load(t + 2)));
}

// Stores w = (re, im) at t as its pairs.
inline void put_twiddle(double *t, double re, double im)
{
    t[0] = re;
    t[1] = re;
    t[2] = -im;
    t[3] = im;
}

inline Complex conjugate(Complex u) { return _mm_xor_pd(u, _mm_set_pd(-0.0, 0.0)); }

// -i * u = (u.im, -u.re).
inline Complex times_minus_i(Complex u)
{
    return _mm_xor_pd(_mm_shuffle_pd(u, u, 1), _mm_set_pd(-0.0, 0.0));
}

// The radix-4 butterfly on b0 .. b3 (twiddles applied): outputs 0 .. 3 of a
// 4-point DFT, exp(-2*pi*i/4) = -i.
inline void butterfly4(Complex b0, Complex b1, Complex b2, Complex b3, double *o0, double *o1,
                       double *o2, double *o3)
{
    const Complex s02 = _mm_add_pd(b0, b2), d02 = _mm_sub_pd(b0, b2);
    const Complex s13 = _mm_add_pd(b1, b3), d13 = times_minus_i(_mm_sub_pd(b1, b3));
    store(o0, _mm_add_pd(s02, s13));
    store(o1, _mm_add_pd(d02, d13));
    store(o2, _mm_sub_pd(s02, s13));
    store(o3, _mm_sub_pd(d02, d13));
}

// The 8-point DFT of c[0], c[s], .., c[7s] (complex at stride 2s doubles),
// as two of 4 points (even and odd inputs) joined with w8^m, w8 =
// exp(-2*pi*i/8): w8*z = (z - i*z)/sqrt(2), w8^2*z = -i*z,
// w8^3*z = (-i*z - z)/sqrt(2). The transforms of 8 * 4^j points end in it.
inline void leaf8(const double *in, uint64_t s, double *out)
{
    const uint64_t d = 2 * s;
    const Complex b0 = load(in), b4 = load(in + 4 * d);
    const Complex b2 = load(in + 2 * d), b6 = load(in + 6 * d);
    const Complex b1 = load(in + d), b5 = load(in + 5 * d);
    const Complex b3 = load(in + 3 * d), b7 = load(in + 7 * d);
    const Complex s04 = _mm_add_pd(b0, b4), d04 = _mm_sub_pd(b0, b4);
    const Complex s26 = _mm_add_pd(b2, b6), d26 = times_minus_i(_mm_sub_pd(b2, b6));
    const Complex e0 = _mm_add_pd(s04, s26), e2 = _mm_sub_pd(s04, s26);
    const Complex e1 = _mm_add_pd(d04, d26), e3 = _mm_sub_pd(d04, d26);
    const Complex s15 = _mm_add_pd(b1, b5), d15 = _mm_sub_pd(b1, b5);
    const Complex s37 = _mm_add_pd(b3, b7), d37 = times_minus_i(_mm_sub_pd(b3, b7));
    const Complex f0 = _mm_add_pd(s15, s37), f2 = times_minus_i(_mm_sub_pd(s15, s37));
    const Complex root_half = _mm_set1_pd(0.70710678118654752440084436210485);
    const Complex g1 = _mm_add_pd(d15, d37), g3 = _mm_sub_pd(d15, d37);
    const Complex f1 = _mm_mul_pd(root_half, _mm_add_pd(g1, times_minus_i(g1)));
    const Complex f3 = _mm_mul_pd(root_half, _mm_sub_pd(times_minus_i(g3), g3));
    store(out, _mm_add_pd(e0, f0));
    store(out + 2, _mm_add_pd(e1, f1));
    store(out + 4, _mm_add_pd(e2, f2));
    store(out + 6, _mm_add_pd(e3, f3));
    store(out + 8, _mm_sub_pd(e0, f0));
    store(out + 10, _mm_sub_pd(e1, f1));
    store(out + 12, _mm_sub_pd(e2, f2));
    store(out + 14, _mm_sub_pd(e3, f3));
}

// Twiddle doubles of a pass of n points: three pairs for each k < n/4.
inline uint64_t pass_size(uint32_t n) { return 12 * static_cast<uint64_t>(n / 4); }

// ... and of all the passes of a transform of n points: n, n/4, .. down to
// 16 (8 points are a leaf).
uint64_t pass_doubles(uint32_t n)
{
    uint64_t total = 0;
    for (; n >= 16; n /= 4) total += pass_size(n);
    return total;
}

// A transform of n <= 8 points at stride s, directly.
inline void leaf(const double *in, uint64_t s, double *out, uint32_t n)
{
    if (n == 8) {
        leaf8(in, s, out);
    } else if (n == 4) {
        butterfly4(load(in), load(in + 2 * s), load(in + 4 * s), load(in + 6 * s), out, out + 2,
                   out + 4, out + 6);
    } else if (n == 2) {
        const Complex a = load(in), b = load(in + 2 * s);
        store(out, _mm_add_pd(a, b));
        store(out + 2, _mm_sub_pd(a, b));
    } else {
        store(out, load(in));
    }
}

// out[0 .. n) = DFT of in[0], in[s], .., in[(n-1)s] (complex, interleaved
// doubles), n >= 16; tw: the twiddles of the pass of n.
void transform(const double *in, uint64_t s, double *out, uint32_t n, const double *tw)
{
    const uint32_t q = n / 4;
    if (q <= 8) {
        for (uint32_t r = 0; r < 4; ++r) leaf(in + 2 * r * s, 4 * s, out + 2 * r * q, q);
    } else {
        const double *sub = tw + pass_size(n);
        for (uint32_t r = 0; r < 4; ++r) transform(in + 2 * r * s, 4 * s, out + 2 * r * q, q, sub);
    }
    double *o0 = out, *o1 = out + 2 * q, *o2 = out + 4 * q, *o3 = out + 6 * q;
    // k = 0: the twiddles are 1.
    butterfly4(load(o0), load(o1), load(o2), load(o3), o0, o1, o2, o3);
    for (uint32_t k = 1; k < q; ++k) {
        const double *t = tw + 12 * static_cast<uint64_t>(k);
        const uint32_t j = 2 * k;
        butterfly4(load(o0 + j), times(load(o1 + j), t), times(load(o2 + j), t + 4),
                   times(load(o3 + j), t + 8), o0 + j, o1 + j, o2 + j, o3 + j);
    }
}

// The complex FFT of length h of the plan, from `in` (h complex, read only)
// to `out`.
inline void complex_fft(const FftPlan *p, const double *in, double *out)
{
    if (p->h <= 8)
        leaf(in, 1, out, p->h);
    else
        transform(in, 1, out, p->h, p->passes);
}

// The twiddles of the passes of n, n/4, .. into t: for the pass of n, at
// 12k: W_n^k, W_n^2k, W_n^3k, k < n/4, from the table w of W_L^j, j <= L/4,
// by symmetry (W_n^j = W_L^(j*L/n); W^(L/2 - j) = -conj W^j).
void table_passes(const FftPlan *p, const double *w, double *t)
{
    const uint32_t L = p->L;  // 32-bit: no 64-bit division helper in a Windows module
    for (uint32_t n = p->h; n >= 16; n /= 4) {
        const uint32_t step = L / n;
        for (uint32_t k = 0; k < n / 4; ++k)
            for (uint32_t r = 1; r <= 3; ++r) {
                uint32_t j = step * k * r;  // < 3L/4 < 2^30
                double sign_re = 1.0, sign_im = 1.0;
                if (j > L / 2) {            // W^j = -W^(j - L/2)
                    j -= L / 2;
                    sign_re = -1.0;
                    sign_im = -1.0;
                }
                if (j > L / 4) {            // W^j = -conj W^(L/2 - j)
                    j = L / 2 - j;
                    sign_re = -sign_re;
                }
                put_twiddle(t + 12 * static_cast<uint64_t>(k) + 4 * (r - 1), sign_re * w[2 * j],
                            sign_im * w[2 * j + 1]);
            }
        t += pass_size(n);
    }
}

}  // namespace

ScratchStatus fft_plan_create(uint32_t L, FftPlan **plan)
{
    *plan = nullptr;
    if (L == 0 || (L & (L - 1)) != 0 || L > (UINT32_C(1) << 30))
        return scratch_failed(doubles_to_bytes(L));  // powers of two only
    FftPlan *p = static_cast<FftPlan *>(malloc(sizeof(FftPlan)));
    if (!p) return scratch_failed(sizeof(FftPlan));
    p->L = L;
    p->h = L / 2;
    p->split = nullptr;
    p->passes = nullptr;
    if (L >= 4) {
        // W_L^k, k <= L/4, as fft_twiddles_first gives them, (cos, -sin),
        // after both tables; from them the split's pairs and the passes'.
        const uint64_t count = static_cast<uint64_t>(L / 4) + 1;
        const uint64_t split = 4 * count, passes = pass_doubles(p->h);
        const uint64_t bytes = doubles_to_bytes(split + 2 * count + passes);
        double *block = bytes <= SIZE_MAX ? static_cast<double *>(malloc(static_cast<size_t>(bytes)))
                                          : nullptr;
        if (!block) {
            free(p);
            return scratch_failed(bytes);
        }
        double *w = block + split + passes;  // 2 * count doubles after both tables
        fft_twiddles_first(L, static_cast<uint32_t>(count), w);
        p->split = block;
        p->passes = block + split;
        table_passes(p, w, p->passes);
        for (uint64_t k = 0; k < count; ++k) put_twiddle(p->split + 4 * k, w[2 * k], w[2 * k + 1]);
    }
    *plan = p;
    return scratch_ok();
}

void fft_plan_destroy(FftPlan *plan)
{
    if (!plan) return;
    free(plan->split);
    free(plan);
}

uint32_t fft_plan_length(const FftPlan *plan) { return plan->L; }

void fft_release_planner() {}  // nothing is kept between plans

void fft_forward(const FftPlan *plan, const double *in, double *out)
{
    const uint32_t L = plan->L, h = plan->h;
    if (L <= 2) {
        out[0] = L == 1 ? in[0] : in[0] + in[1];
        out[1] = 0.0;
        if (L == 2) {
            out[2] = in[0] - in[1];
            out[3] = 0.0;
        }
        return;
    }
    complex_fft(plan, in, out);
    // Split, the pair k, h - k at once (k = 0 pairs with h, which is Z[0]).
    const double z0r = out[0], z0i = out[1];
    out[0] = z0r + z0i;
    out[1] = 0.0;
    out[2 * h] = z0r - z0i;
    out[2 * h + 1] = 0.0;
    const Complex half = _mm_set1_pd(0.5);
    for (uint32_t k = 1; 2 * k <= h; ++k) {
        const uint32_t l = h - k;
        // E = (Z[k] + conj Z[l]) / 2, O = (Z[k] - conj Z[l]) / (2i) = -i*D.
        const Complex a = load(out + 2 * k), b = conjugate(load(out + 2 * l));
        const Complex e = _mm_mul_pd(half, _mm_add_pd(a, b));
        const Complex o = times_minus_i(_mm_mul_pd(half, _mm_sub_pd(a, b)));
        const Complex t = times(o, plan->split + 4 * static_cast<uint64_t>(k));
        store(out + 2 * k, _mm_add_pd(e, t));
        // X[l] = conj(E[k]) - conj(W^k O[k]) (W^l = -conj W^k).
        store(out + 2 * l, conjugate(_mm_sub_pd(e, t)));
    }
}

void fft_inverse(const FftPlan *plan, double *in, double *out)
{
    const uint32_t L = plan->L, h = plan->h;
    if (L <= 2) {
        if (L == 1) {
            out[0] = in[0];
        } else {
            out[0] = in[0] + in[2];
            out[1] = in[0] - in[2];
        }
        return;
    }
    // 2*Z[k] = (X[k] + conj X[h-k]) + i*conj(W^k)*(X[k] - conj X[h-k]), stored
    // conjugated, so that the forward complex FFT gives conj(h * 2 * z).
    const double x0 = in[0], xh = in[2 * h];
    in[0] = x0 + xh;
    in[1] = -(x0 - xh);
    for (uint32_t k = 1; 2 * k <= h; ++k) {
        const uint32_t l = h - k;
        const Complex a = load(in + 2 * k), b = conjugate(load(in + 2 * l));
        const Complex e = _mm_add_pd(a, b);  // X[k] + conj X[l]
        const Complex d = _mm_sub_pd(a, b);  // X[k] - conj X[l]
        // 2*O[k] = conj(W^k) * d; 2*Z[k] = E + i*O and 2*Z[l] = conj(E - i*O),
        // both stored conjugated.
        const Complex o = conjugate(times(conjugate(d), plan->split + 4 * static_cast<uint64_t>(k)));
        const Complex io = conjugate(times_minus_i(conjugate(o)));  // i*O
        store(in + 2 * k, conjugate(_mm_add_pd(e, io)));
        store(in + 2 * l, _mm_sub_pd(e, io));
    }
    complex_fft(plan, in, out);
    for (uint32_t t = 0; t < h; ++t) store(out + 2 * t, conjugate(load(out + 2 * t)));
}

}  // namespace core
