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
// and runs the complex FFT with the conjugate roots.
//
// The complex FFT: radix 4, decimation in time, depth first and out of
// place: the transform of n points at stride s is the four transforms of
// n/4 points at stride 4s (written to the four quarters of the output), then
// one pass of radix-4 butterflies over the n outputs, in cache while n is
// small. Lengths 8 * 4^j end in 8-point transforms, 16 * 4^j in 16-point
// ones. No bit reversal and no scratch: the forward transform reads the
// caller's input in place, the inverse its (destroyed) spectrum. Lengths of
// 2^18 complex points and more are split into rows and columns (four_step
// below), for the caches, with a buffer of the call.
//
// Layout. The input and the leaves' arithmetic hold a complex value as an
// SSE2 pair (re, im). The leaves store their results in blocks of two values,
// (re_k, re_k+1, im_k, im_k+1), and the radix-4 passes work on such blocks:
// two butterflies per instruction, no shuffles, and the quarter turn -i is
// free (the real and imaginary parts swap roles). The last pass of the
// inverse stores pairs again (the real output); the forward split reads
// blocks and writes the spectrum as pairs. The twiddles of each pass, W_n^rk
// for r = 1, 2, 3 and k < n/4 (W_n = exp(-2*pi*i/n)), lie in one table per
// plan in the order the passes read them, taken from fft_twiddles_first
// (within an ulp); the passes of 2^16 points and more keep W_n^k alone and
// form the other two. A product u*w is (u.re*w.re - u.im*w.im, u.im*w.re +
// u.re*w.im), every product and sum rounded on its own, so every build
// (x86-64, i686 with SSE2) rounds alike. Plans are read-only while they
// execute.
#include <emmintrin.h>
#include <stdint.h>
#include <stdlib.h>

#include "fft.h"
#include "fft_backend.h"

namespace core {

struct FftPlan {
    uint32_t L;
    uint32_t h;        // L / 2 complex points (L >= 4)
    double *split;     // W^k, k <= h/2, as (re, re, -im, im): the inverse split, and the forward one for h < 32
    double *halves;    // W^k / 2 for k < h/2 in blocks (re_k, re_k+1, im_k, im_k+1): the forward split, h >= 32
    double *passes;    // the radix-4 passes' twiddles in blocks, largest pass first (of h, or of rows)
    // From h >= four_step_from on, h = rows * columns, transformed in four
    // steps (see four_step); otherwise rows = 0.
    uint32_t rows, columns;
    uint32_t row_shift;    // log2(rows)
    double *column_passes; // the passes of a transform of `columns` points
    double *low, *high;    // W_h^j = low[j mod rows] * high[j / rows], as pairs and (re, re, -im, im)
};

namespace {

typedef __m128d Complex;  // (re, im), or two real or two imaginary parts

inline Complex load(const double *p) { return _mm_loadu_pd(p); }
inline void store(double *p, Complex v) { _mm_storeu_pd(p, v); }

// The complex transforms run in either direction: Inverse = false takes the
// roots exp(-2*pi*i*k/n), Inverse = true their conjugates (no 1/n factor).

// u * w for the twiddle w at t (as (re, re), (-im, im)), or u * conj w.
template <bool Inverse>
inline Complex times(Complex u, const double *t)
{
    const Complex swapped = _mm_shuffle_pd(u, u, 1);  // (u.im, u.re)
    const Complex a = _mm_mul_pd(u, load(t)), b = _mm_mul_pd(swapped, load(t + 2));
    return Inverse ? _mm_sub_pd(a, b) : _mm_add_pd(a, b);
}

// u * (re + i*im) for a constant root, or u * (re - i*im) in the inverse.
template <bool Inverse>
inline Complex times_root(Complex u, double re, double im)
{
    const Complex swapped = _mm_shuffle_pd(u, u, 1);
    const Complex a = _mm_mul_pd(u, _mm_set1_pd(re)), b = _mm_mul_pd(swapped, _mm_set_pd(im, -im));
    return Inverse ? _mm_sub_pd(a, b) : _mm_add_pd(a, b);
}

inline void put_twiddle(double *t, double re, double im)
{
    t[0] = re;
    t[1] = re;
    t[2] = -im;
    t[3] = im;
}

inline Complex conjugate(Complex u) { return _mm_xor_pd(u, _mm_set_pd(-0.0, 0.0)); }

// The quarter turn of the direction: -i * u = (u.im, -u.re) forward,
// i * u = (-u.im, u.re) in the inverse.
template <bool Inverse>
inline Complex quarter(Complex u)
{
    return _mm_xor_pd(_mm_shuffle_pd(u, u, 1), Inverse ? _mm_set_pd(0.0, -0.0) : _mm_set_pd(-0.0, 0.0));
}

// The eighth turns w8 * u and w8^3 * u, w8 = exp(-+2*pi*i/8):
// w8*u = (u + quarter(u))/sqrt(2), w8^3*u = (quarter(u) - u)/sqrt(2).
const double root_half = 0.70710678118654752440084436210485;
template <bool Inverse>
inline Complex eighth(Complex u)
{
    return _mm_mul_pd(_mm_set1_pd(root_half), _mm_add_pd(u, quarter<Inverse>(u)));
}
template <bool Inverse>
inline Complex three_eighths(Complex u)
{
    return _mm_mul_pd(_mm_set1_pd(root_half), _mm_sub_pd(quarter<Inverse>(u), u));
}

// The 4-point DFT of b0 .. b3 (pairs).
template <bool Inverse>
inline void butterfly4(Complex b0, Complex b1, Complex b2, Complex b3, Complex *y, int stride)
{
    const Complex s02 = _mm_add_pd(b0, b2), d02 = _mm_sub_pd(b0, b2);
    const Complex s13 = _mm_add_pd(b1, b3), d13 = quarter<Inverse>(_mm_sub_pd(b1, b3));
    y[0] = _mm_add_pd(s02, s13);
    y[stride] = _mm_add_pd(d02, d13);
    y[2 * stride] = _mm_sub_pd(s02, s13);
    y[3 * stride] = _mm_sub_pd(d02, d13);
}

// The 8-point DFT of c[0], c[s], .., c[7s] (pairs at stride 2s doubles) into
// y: two of 4 points (even and odd inputs) joined with w8^m.
template <bool Inverse>
inline void leaf8(const double *in, uint64_t s, Complex *y)
{
    const uint64_t d = 2 * s;
    Complex e[4], f[4];
    butterfly4<Inverse>(load(in), load(in + 2 * d), load(in + 4 * d), load(in + 6 * d), e, 1);
    butterfly4<Inverse>(load(in + d), load(in + 3 * d), load(in + 5 * d), load(in + 7 * d), f, 1);
    f[1] = eighth<Inverse>(f[1]);
    f[2] = quarter<Inverse>(f[2]);
    f[3] = three_eighths<Inverse>(f[3]);
    for (int k = 0; k < 4; ++k) {
        y[k] = _mm_add_pd(e[k], f[k]);
        y[k + 4] = _mm_sub_pd(e[k], f[k]);
    }
}

// The 16-point DFT of c[0], c[s], .., c[15s]: four of 4 points (inputs r,
// r + 4, r + 8, r + 12), the roots w16^(r*k), four more of 4 points, whose
// results k, k + 4, k + 8, k + 12 are stored as pairs, or (Blocks) with
// those of k + 1 in blocks of two.
template <bool Inverse, bool Blocks>
inline __attribute__((always_inline)) void leaf16(const double *in, uint64_t s, double *out)
{
    const uint64_t d = 2 * s;
    const double c = 0.92387953251128675612818318939679;  // cos(pi/8)
    const double n = 0.38268343236508977172845998403040;  // sin(pi/8)
    Complex f[16];  // f[4r + k]: output k of the transform of inputs r, r + 4, ..
    for (int r = 0; r < 4; ++r)
        butterfly4<Inverse>(load(in + r * d), load(in + (r + 4) * d), load(in + (r + 8) * d),
                            load(in + (r + 12) * d), f + 4 * r, 1);
    // Output k + 4j = DFT4 over r of w16^(r*k) * f[4r + k].
    Complex y[8];  // outputs k + 4j at y[2j], k + 1 + 4j at y[2j + 1]
    for (int half = 0; half < 2; ++half) {
        if (half == 0) {
            butterfly4<Inverse>(f[0], f[4], f[8], f[12], y, 2);
            butterfly4<Inverse>(f[1], times_root<Inverse>(f[5], c, -n), eighth<Inverse>(f[9]),
                                times_root<Inverse>(f[13], n, -c), y + 1, 2);
        } else {
            butterfly4<Inverse>(f[2], eighth<Inverse>(f[6]), quarter<Inverse>(f[10]),
                                three_eighths<Inverse>(f[14]), y, 2);
            butterfly4<Inverse>(f[3], times_root<Inverse>(f[7], n, -c), three_eighths<Inverse>(f[11]),
                                times_root<Inverse>(f[15], -c, n), y + 1, 2);
        }
        for (int j = 0; j < 4; ++j) {
            double *o = out + 2 * (4 * j + 2 * half);
            if (Blocks) {
                store(o, _mm_unpacklo_pd(y[2 * j], y[2 * j + 1]));
                store(o + 2, _mm_unpackhi_pd(y[2 * j], y[2 * j + 1]));
            } else {
                store(o, y[2 * j]);
                store(o + 2, y[2 * j + 1]);
            }
        }
    }
}

// A transform of N <= 16 points at stride s, stored as pairs (Blocks =
// false) or as blocks of two (Blocks = true, N >= 8). Inlined for each N, so
// that the results stay in registers.
template <bool Inverse, bool Blocks, uint32_t N>
inline __attribute__((always_inline)) void leaf_of(const double *in, uint64_t s, double *out)
{
    if (N == 16) {
        leaf16<Inverse, Blocks>(in, s, out);
        return;
    }
    Complex y[N];
    if (N == 8) {
        leaf8<Inverse>(in, s, y);
    } else if (N == 4) {
        butterfly4<Inverse>(load(in), load(in + 2 * s), load(in + 4 * s), load(in + 6 * s), y, 1);
    } else if (N == 2) {
        const Complex a = load(in), b = load(in + 2 * s);
        y[0] = _mm_add_pd(a, b);
        y[1] = _mm_sub_pd(a, b);
    } else {
        y[0] = load(in);
    }
    if (Blocks) {
        for (uint32_t k = 0; k + 1 < N; k += 2) {
            store(out + 2 * k, _mm_unpacklo_pd(y[k], y[k + 1]));
            store(out + 2 * k + 2, _mm_unpackhi_pd(y[k], y[k + 1]));
        }
    } else {
        for (uint32_t k = 0; k < N; ++k) store(out + 2 * k, y[k]);
    }
}

// The whole transform of h <= 16 points, in pairs.
template <bool Inverse>
void small_transform(const double *in, double *out, uint32_t h)
{
    if (h == 16)
        leaf_of<Inverse, false, 16>(in, 1, out);
    else if (h == 8)
        leaf_of<Inverse, false, 8>(in, 1, out);
    else if (h == 4)
        leaf_of<Inverse, false, 4>(in, 1, out);
    else if (h == 2)
        leaf_of<Inverse, false, 2>(in, 1, out);
    else
        leaf_of<Inverse, false, 1>(in, 1, out);
}

// Passes of n >= compact_from points (1 MB of data and more: with full
// tables, beyond a 1 MB second-level cache) keep only W_n^k and form
// W_n^2k = (W_n^k)^2 and W_n^3k = W_n^2k * W_n^k as they go (a few ulps): a
// quarter of the memory traffic less, for arithmetic that waits on memory
// there anyway (measured faster from L = 2^18).
constexpr uint32_t compact_from = UINT32_C(1) << 16;
inline bool compact_pass(uint32_t n) { return n >= compact_from; }

// Transforms of h >= four_step_from points (4 MB of data and more, far
// beyond a 1 MB second-level cache, where the passes of the depth-first
// transform stream the data from memory each) run in four steps over h =
// rows * columns, each row or column transform in cache (measured faster
// from L = 2^19 on). Columns at most 2^max_column_shift: without a buffer of
// the call, two columns' results wait on the stack (16 KiB each).
constexpr uint32_t four_step_from = UINT32_C(1) << 18;
constexpr uint32_t max_column_shift = 10;

// Twiddle doubles of a pass of n points: for each block of two k < n/4, the
// twiddles W_n^k, W_n^2k, W_n^3k (W_n^k alone in a compact pass) as blocks
// (re, re', im, im').
inline uint64_t pass_size(uint32_t n) { return (compact_pass(n) ? 2 : 6) * static_cast<uint64_t>(n / 4); }

// ... and of all the passes of a transform of n points: n, n/4, .. down to
// 32 or 64.
uint64_t pass_doubles(uint32_t n)
{
    uint64_t total = 0;
    for (; n >= 32; n /= 4) total += pass_size(n);
    return total;
}

// One radix-4 pass over the n points at out (n >= 32), in place: the four
// quarters hold the transforms of n/4 points, in blocks; the result is in
// blocks too, or in pairs with PairsOut (the last pass of the inverse); with
// Compact, tw holds W_n^k alone.
template <bool Inverse, bool PairsOut, bool Compact>
void radix4_pass_of(double *out, uint32_t n, const double *tw)
{
    const uint32_t q = n / 4;
    double *p0 = out, *p1 = out + 2 * q, *p2 = out + 4 * q, *p3 = out + 6 * q;
    for (uint32_t b = 0; b < q / 2; ++b) {
        const uint64_t o = 4 * static_cast<uint64_t>(b);
        Complex twr[3], twi[3];
        if (Compact) {
            const double *t = tw + 4 * static_cast<uint64_t>(b);
            twr[0] = load(t);
            twi[0] = load(t + 2);
            const Complex rr = _mm_mul_pd(twr[0], twr[0]), ii = _mm_mul_pd(twi[0], twi[0]);
            const Complex ri = _mm_mul_pd(twr[0], twi[0]);
            twr[1] = _mm_sub_pd(rr, ii);
            twi[1] = _mm_add_pd(ri, ri);
            twr[2] = _mm_sub_pd(_mm_mul_pd(twr[1], twr[0]), _mm_mul_pd(twi[1], twi[0]));
            twi[2] = _mm_add_pd(_mm_mul_pd(twi[1], twr[0]), _mm_mul_pd(twr[1], twi[0]));
        } else {
            const double *t = tw + 12 * static_cast<uint64_t>(b);
            for (int m = 0; m < 3; ++m) {
                twr[m] = load(t + 4 * m);
                twi[m] = load(t + 4 * m + 2);
            }
        }
        const Complex r0 = load(p0 + o), i0 = load(p0 + o + 2);
        Complex r[3], i[3];
        for (int m = 0; m < 3; ++m) {
            const double *p = m == 0 ? p1 : m == 1 ? p2 : p3;
            const Complex ur = load(p + o), ui = load(p + o + 2);
            const Complex wr = twr[m], wi = twi[m];
            // (ur + i ui)(wr + i wi), or times (wr - i wi).
            if (Inverse) {
                r[m] = _mm_add_pd(_mm_mul_pd(ur, wr), _mm_mul_pd(ui, wi));
                i[m] = _mm_sub_pd(_mm_mul_pd(ui, wr), _mm_mul_pd(ur, wi));
            } else {
                r[m] = _mm_sub_pd(_mm_mul_pd(ur, wr), _mm_mul_pd(ui, wi));
                i[m] = _mm_add_pd(_mm_mul_pd(ui, wr), _mm_mul_pd(ur, wi));
            }
        }
        const Complex s02r = _mm_add_pd(r0, r[1]), s02i = _mm_add_pd(i0, i[1]);
        const Complex d02r = _mm_sub_pd(r0, r[1]), d02i = _mm_sub_pd(i0, i[1]);
        const Complex s13r = _mm_add_pd(r[0], r[2]), s13i = _mm_add_pd(i[0], i[2]);
        const Complex d13r = _mm_sub_pd(r[0], r[2]), d13i = _mm_sub_pd(i[0], i[2]);
        // y1 = d02 -+ i d13, y3 = d02 +- i d13.
        Complex yr[4], yi[4];
        yr[0] = _mm_add_pd(s02r, s13r);
        yi[0] = _mm_add_pd(s02i, s13i);
        yr[2] = _mm_sub_pd(s02r, s13r);
        yi[2] = _mm_sub_pd(s02i, s13i);
        if (Inverse) {
            yr[1] = _mm_sub_pd(d02r, d13i);
            yi[1] = _mm_add_pd(d02i, d13r);
            yr[3] = _mm_add_pd(d02r, d13i);
            yi[3] = _mm_sub_pd(d02i, d13r);
        } else {
            yr[1] = _mm_add_pd(d02r, d13i);
            yi[1] = _mm_sub_pd(d02i, d13r);
            yr[3] = _mm_sub_pd(d02r, d13i);
            yi[3] = _mm_add_pd(d02i, d13r);
        }
        double *p[4] = {p0, p1, p2, p3};
        for (int m = 0; m < 4; ++m) {
            if (PairsOut) {
                store(p[m] + o, _mm_unpacklo_pd(yr[m], yi[m]));
                store(p[m] + o + 2, _mm_unpackhi_pd(yr[m], yi[m]));
            } else {
                store(p[m] + o, yr[m]);
                store(p[m] + o + 2, yi[m]);
            }
        }
    }
}

// out[0 .. n) = DFT of in[0], in[s], .., in[(n-1)s] (pairs in), n >= 32;
// tw: the twiddles of the pass of n.
template <bool Inverse, bool PairsOut>
void transform(const double *in, uint64_t s, double *out, uint32_t n, const double *tw)
{
    const uint32_t q = n / 4;
    for (uint32_t r = 0; r < 4; ++r) {
        if (n == 32)
            leaf_of<Inverse, true, 8>(in + 2 * r * s, 4 * s, out + 2 * r * q);
        else if (n == 64)
            leaf_of<Inverse, true, 16>(in + 2 * r * s, 4 * s, out + 2 * r * q);
        else
            transform<Inverse, false>(in + 2 * r * s, 4 * s, out + 2 * r * q, q, tw + pass_size(n));
    }
    if (compact_pass(n))
        radix4_pass_of<Inverse, PairsOut, true>(out, n, tw);
    else
        radix4_pass_of<Inverse, PairsOut, false>(out, n, tw);
}

// W_L^j for 0 <= j < L as (re, im), from the table w of W_L^j, j <= L/4, by
// symmetry: W^j = -W^(j - L/2), W^j = -conj W^(L/2 - j).
void root_of(uint32_t L, const double *w, uint32_t j, double *re, double *im)
{
    double sign_re = 1.0, sign_im = 1.0;
    if (j > L / 2) {
        j -= L / 2;
        sign_re = -1.0;
        sign_im = -1.0;
    }
    if (j > L / 4) {
        j = L / 2 - j;
        sign_re = -sign_re;
    }
    *re = sign_re * w[2 * j];
    *im = sign_im * w[2 * j + 1];
}

// The twiddles of the passes of n, n/4, .. into t (see pass_size), from the
// table w of W_L^j, j <= L/4 (W_n^j = W_L^(j*L/n)).
void table_passes(uint32_t L, uint32_t n, const double *w, double *t)
{
    // 32-bit arithmetic: no 64-bit division helper in a Windows module.
    for (; n >= 32; n /= 4) {
        const uint32_t step = L / n;
        const uint32_t twiddles = compact_pass(n) ? 1 : 3;
        for (uint32_t k = 0; k < n / 4; ++k)
            for (uint32_t r = 1; r <= twiddles; ++r) {
                double *block = t + 4 * twiddles * static_cast<uint64_t>(k / 2) + 4 * (r - 1) + k % 2;
                root_of(L, w, step * k * r, &block[0], &block[2]);  // step * k * r < 3L/4 < 2^30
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
    p->halves = nullptr;
    p->passes = nullptr;
    p->rows = p->columns = p->row_shift = 0;
    p->column_passes = p->low = p->high = nullptr;
    if (L >= 4) {
        if (p->h >= four_step_from) {
            uint32_t shift = 0;
            while ((UINT32_C(1) << (2 * shift + 2)) <= p->h && shift < max_column_shift) ++shift;
            p->columns = UINT32_C(1) << shift;  // sqrt(h) or sqrt(h/2), at most 2^max_column_shift
            p->rows = p->h / p->columns;
            for (uint32_t r = p->rows; r > 1; r /= 2) ++p->row_shift;
        }
        // W_L^k, k <= L/4, as fft_twiddles_first gives them, (cos, -sin),
        // after the tables; from them the split's and the passes'.
        const uint64_t count = static_cast<uint64_t>(L / 4) + 1;
        const uint64_t split = 4 * count, halves = p->h >= 32 ? p->h : 0;
        const uint64_t passes = pass_doubles(p->rows ? p->rows : p->h);
        const uint64_t column_passes = p->rows ? pass_doubles(p->columns) : 0;
        const uint64_t roots = 2 * static_cast<uint64_t>(p->rows) + 4 * static_cast<uint64_t>(p->columns);
        const uint64_t bytes = doubles_to_bytes(split + halves + passes + column_passes + roots + 2 * count);
        double *block = bytes <= SIZE_MAX ? static_cast<double *>(malloc(static_cast<size_t>(bytes)))
                                          : nullptr;
        if (!block) {
            free(p);
            return scratch_failed(bytes);
        }
        p->split = block;
        p->halves = p->split + split;
        p->passes = p->halves + halves;
        p->column_passes = p->passes + passes;
        p->low = p->column_passes + column_passes;
        p->high = p->low + 2 * static_cast<uint64_t>(p->rows);
        double *w = p->high + 4 * static_cast<uint64_t>(p->columns);
        fft_twiddles_first(L, static_cast<uint32_t>(count), w);
        if (p->rows) {
            table_passes(L, p->rows, w, p->passes);
            table_passes(L, p->columns, w, p->column_passes);
            // W_h^j = W_L^(2j): low[j] for j < rows as pairs, high[j] =
            // W_h^(j*rows) for j < columns as (re, re, -im, im).
            for (uint32_t j = 0; j < p->rows; ++j) root_of(L, w, 2 * j, &p->low[2 * j], &p->low[2 * j + 1]);
            for (uint32_t j = 0; j < p->columns; ++j) {
                double re, im;
                root_of(L, w, 2 * j * p->rows, &re, &im);  // 2 j rows < L
                put_twiddle(p->high + 4 * static_cast<uint64_t>(j), re, im);
            }
        } else {
            table_passes(L, p->h, w, p->passes);
        }
        for (uint64_t k = 0; k < count; ++k) put_twiddle(p->split + 4 * k, w[2 * k], w[2 * k + 1]);
        for (uint64_t k = 0; k < halves / 2; ++k) {  // W^k / 2, k < h/2: exact halves
            double *b = p->halves + 4 * (k / 2) + k % 2;
            b[0] = 0.5 * w[2 * k];
            b[2] = 0.5 * w[2 * k + 1];
        }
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

bool fft_plan_shipped(const FftPlan *) { return false; }  // nothing is shipped

void fft_release_planner() {}  // nothing is kept between plans

namespace {

// The split from Z in pairs (h < 32), in place: the pair k, h - k at once.
void split_small(double *out, uint32_t h, const double *split)
{
    const double z0r = out[0], z0i = out[1];
    out[0] = z0r + z0i;
    out[1] = 0.0;
    out[2 * h] = z0r - z0i;
    out[2 * h + 1] = 0.0;
    const Complex half = _mm_set1_pd(0.5);
    for (uint32_t k = 1; 2 * k <= h; ++k) {
        const uint32_t l = h - k;
        const Complex a = load(out + 2 * k), b = conjugate(load(out + 2 * l));
        const Complex e = _mm_mul_pd(half, _mm_add_pd(a, b));
        const Complex t = times<false>(quarter<false>(_mm_mul_pd(half, _mm_sub_pd(a, b))),
                                       split + 4 * static_cast<uint64_t>(k));
        store(out + 2 * k, _mm_add_pd(e, t));
        // X[l] = conj(E[k]) - conj(W^k O[k]) (W^l = -conj W^k); stored last
        // when l = k.
        store(out + 2 * l, conjugate(_mm_sub_pd(e, t)));
    }
}

// The split from Z in blocks (h >= 32), in place, into the spectrum in pairs.
// Block b holds Z[2b], Z[2b+1]; their partners Z[h-2b], Z[h-2b-1] are the
// first value of block h/2 - b and the second of block h/2 - b - 1 (Z[h] =
// Z[0]). With a = Z[j], c = Z[h-j]:
//   E = (a + conj c)/2,  W^j O = (W^j/2) * ((a.im + c.im) + i (c.re - a.re)),
//   X[j] = E + W^j O,    X[h-j] = conj(E - W^j O).
// Blocks b < h/4 are read before the values of X[2b], X[2b+1] overwrite
// them; block h/2 - b - 1 is read (and kept for the next step) before X[h-2b-1]
// overwrites its second half; X[h-2b] overwrites the first half of block
// h/2 - b, whose values are used by then. X[h/2] = conj Z[h/2] comes last.
void split_blocks(double *out, uint32_t h, const double *halves)
{
    const Complex half = _mm_set1_pd(0.5);
    Complex kept_r = load(out), kept_i = load(out + 2);  // block 0: Z[0] is the partner of Z[0]
    for (uint32_t b = 0; b < h / 4; ++b) {
        const uint64_t o = 4 * static_cast<uint64_t>(b);
        const uint64_t next = 4 * static_cast<uint64_t>(h / 2 - b - 1);
        const Complex ar = load(out + o), ai = load(out + o + 2);
        const Complex nr = load(out + next), ni = load(out + next + 2);
        const Complex cr = _mm_move_sd(nr, kept_r), ci = _mm_move_sd(ni, kept_i);
        const Complex er = _mm_mul_pd(half, _mm_add_pd(ar, cr)), ei = _mm_mul_pd(half, _mm_sub_pd(ai, ci));
        const Complex ur = _mm_add_pd(ai, ci), ui = _mm_sub_pd(cr, ar);
        const Complex wr = load(halves + o), wi = load(halves + o + 2);
        const Complex tr = _mm_sub_pd(_mm_mul_pd(ur, wr), _mm_mul_pd(ui, wi));
        const Complex ti = _mm_add_pd(_mm_mul_pd(ui, wr), _mm_mul_pd(ur, wi));
        const Complex xr = _mm_add_pd(er, tr), xi = _mm_add_pd(ei, ti);
        const Complex yr = _mm_sub_pd(er, tr), yi = _mm_sub_pd(ti, ei);
        store(out + o, _mm_unpacklo_pd(xr, xi));
        store(out + o + 2, _mm_unpackhi_pd(xr, xi));
        const uint64_t l = 2 * (static_cast<uint64_t>(h) - 2 * b);  // X[h - 2b], then X[h - 2b - 1]
        store(out + l, _mm_unpacklo_pd(yr, yi));
        store(out + l - 2, _mm_unpackhi_pd(yr, yi));
        kept_r = nr;
        kept_i = ni;
    }
    store(out + h, conjugate(_mm_unpacklo_pd(kept_r, kept_i)));  // kept: block h/4
}

// The four steps of a transform of h = rows * columns points, t = columns*t1
// + t2, k = k1 + rows*k2:
//   Z[k1 + rows*k2] = sum_t2 W_columns^(t2*k2) * W_h^(t2*k1) * Y[t2][k1],
//   Y[t2][k1] = sum_t1 z[columns*t1 + t2] * W_rows^(t1*k1):
// the transform of each column t2 of z (stride columns) into row t2 of out
// (rows_step: out[t2*rows + k1] = W_h^(t2*k1) * Y[t2][k1], as pairs), then
// the transform of each column k1 of out (stride rows) back into column k1
// (columns_step). W_h^j = low[j mod rows] * high[j / rows], rounded once more.
//
// Columns of a power-of-two stride fall into a few cache sets, so they are
// first copied, `group` neighbours at once (whole cache lines), into a
// buffer of the call; without one (malloc failed) the transforms read them
// where they lie, one or two at a time: slower, the same arithmetic and bits.
constexpr uint32_t column_group = 8;
constexpr uint32_t gather_ahead = 16;

struct Workspace {
    double *gathered;  // group * max(rows, columns) values, or nullptr
    double *results;   // group * columns values
    uint32_t group;
};

// buffer[t*group + g] = src[t*stride + g] for g < group, t < n (pairs).
void gather(const double *src, uint64_t stride, uint32_t n, uint32_t group, double *buffer)
{
    for (uint32_t t = 0; t < n; ++t) {
        const double *s = src + 2 * stride * t;
        // The lines a few rows ahead, which no hardware prefetcher foresees.
        if (t + gather_ahead < n)
            for (uint32_t g = 0; g < group; g += 4)
                _mm_prefetch(reinterpret_cast<const char *>(s + 2 * stride * gather_ahead + 2 * g), _MM_HINT_T0);
        double *b = buffer + 2 * static_cast<uint64_t>(group) * t;
        for (uint32_t g = 0; g < group; ++g) store(b + 2 * g, load(s + 2 * g));
    }
}

// Where the transforms of `group` columns at src (stride `stride`, n points
// each) read them: the workspace, gathered there (stride group), or src.
const double *columns_at(const Workspace &ws, const double *src, uint64_t *stride, uint32_t n)
{
    if (!ws.gathered) return src;
    gather(src, *stride, n, ws.group, ws.gathered);
    *stride = ws.group;
    return ws.gathered;
}

template <bool Inverse>
void rows_step(const FftPlan *plan, const Workspace &ws, const double *in, double *out)
{
    const uint32_t rows = plan->rows, columns = plan->columns, mask = rows - 1;
    const uint32_t group = ws.gathered ? ws.group : 1;
    for (uint32_t first = 0; first < columns; first += group) {
        uint64_t stride = columns;
        const double *src = columns_at(ws, in + 2 * first, &stride, rows);
        for (uint32_t g = 0; g < group; ++g) {
            const uint32_t t2 = first + g;
            double *row = out + 2 * static_cast<uint64_t>(t2) * rows;
            transform<Inverse, false>(src + 2 * g, stride, row, rows, plan->passes);
            // Row t2 from blocks to pairs, times W_h^(t2*k1) (conjugate in the inverse).
            for (uint32_t k = 0; k < rows; k += 2) {
                const uint32_t j0 = t2 * k, j1 = j0 + t2;  // < h
                const Complex w0 = times<false>(load(plan->low + 2 * (j0 & mask)),
                                                plan->high + 4 * (j0 >> plan->row_shift));
                const Complex w1 = times<false>(load(plan->low + 2 * (j1 & mask)),
                                                plan->high + 4 * (j1 >> plan->row_shift));
                const Complex wr = _mm_unpacklo_pd(w0, w1), wi = _mm_unpackhi_pd(w0, w1);
                double *o = row + 2 * k;
                const Complex ur = load(o), ui = load(o + 2);
                Complex r, i;
                if (Inverse) {
                    r = _mm_add_pd(_mm_mul_pd(ur, wr), _mm_mul_pd(ui, wi));
                    i = _mm_sub_pd(_mm_mul_pd(ui, wr), _mm_mul_pd(ur, wi));
                } else {
                    r = _mm_sub_pd(_mm_mul_pd(ur, wr), _mm_mul_pd(ui, wi));
                    i = _mm_add_pd(_mm_mul_pd(ui, wr), _mm_mul_pd(ur, wi));
                }
                store(o, _mm_unpacklo_pd(r, i));
                store(o + 2, _mm_unpackhi_pd(r, i));
            }
        }
    }
}

// The columns, `group` (or two) at a time. Forward: their results, in blocks
// along k2, become blocks along k = k1 + rows*k2 (the natural order), two
// columns making a block; inverse: pairs (the real output).
template <bool Inverse>
void columns_step(const FftPlan *plan, const Workspace &ws, double *out)
{
    const uint32_t rows = plan->rows, columns = plan->columns;
    double two[2][2 << max_column_shift];  // the results without a workspace
    const uint32_t group = ws.gathered ? ws.group : 2;
    for (uint32_t k1 = 0; k1 < rows; k1 += group) {
        uint64_t stride = rows;
        const double *src = columns_at(ws, out + 2 * k1, &stride, columns);
        for (uint32_t g = 0; g < group; ++g) {
            double *result = ws.gathered ? ws.results + 2 * static_cast<uint64_t>(columns) * g : two[g];
            transform<Inverse, Inverse>(src + 2 * g, stride, result, columns, plan->column_passes);
        }
        // Row k2 of the group at once: whole cache lines.
        for (uint32_t k2 = 0; k2 < columns; k2 += 2) {
            double *o = out + 2 * (k1 + static_cast<uint64_t>(rows) * k2), *o2 = o + 2 * static_cast<uint64_t>(rows);
            for (uint32_t g = 0; g < group; g += 2) {
                const double *a = ws.gathered ? ws.results + 2 * static_cast<uint64_t>(columns) * g : two[0];
                const double *b = ws.gathered ? a + 2 * static_cast<uint64_t>(columns) : two[1];
                const Complex a0 = load(a + 2 * k2), a1 = load(a + 2 * k2 + 2);
                const Complex b0 = load(b + 2 * k2), b1 = load(b + 2 * k2 + 2);
                if (Inverse) {  // pairs: a0, a1 = values k2, k2 + 1 of column g
                    store(o + 2 * g, a0);
                    store(o + 2 * g + 2, b0);
                    store(o2 + 2 * g, a1);
                    store(o2 + 2 * g + 2, b1);
                } else {        // blocks: a0 = real parts k2, k2 + 1 of column g, a1 imaginary
                    store(o + 2 * g, _mm_unpacklo_pd(a0, b0));
                    store(o + 2 * g + 2, _mm_unpacklo_pd(a1, b1));
                    store(o2 + 2 * g, _mm_unpackhi_pd(a0, b0));
                    store(o2 + 2 * g + 2, _mm_unpackhi_pd(a1, b1));
                }
            }
        }
    }
}

// The buffers of a four-step transform, nullptr members when malloc fails.
Workspace workspace_of(const FftPlan *plan)
{
    Workspace ws;
    ws.group = column_group;
    const uint64_t most = plan->rows > plan->columns ? plan->rows : plan->columns;
    const uint64_t gathered = 2 * column_group * most, results = 2 * column_group * static_cast<uint64_t>(plan->columns);
    const uint64_t bytes = doubles_to_bytes(gathered + results);
    ws.gathered = bytes <= SIZE_MAX ? static_cast<double *>(malloc(static_cast<size_t>(bytes))) : nullptr;
    ws.results = ws.gathered ? ws.gathered + gathered : nullptr;
    return ws;
}

template <bool Inverse>
void four_step(const FftPlan *plan, const double *in, double *out)
{
    const Workspace ws = workspace_of(plan);
    rows_step<Inverse>(plan, ws, in, out);
    columns_step<Inverse>(plan, ws, out);
    free(ws.gathered);
}

}  // namespace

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
    if (plan->rows) {
        four_step<false>(plan, in, out);
        split_blocks(out, h, plan->halves);
    } else if (h >= 32) {
        transform<false, false>(in, 1, out, h, plan->passes);
        split_blocks(out, h, plan->halves);
    } else {
        small_transform<false>(in, out, h);
        split_small(out, h, plan->split);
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
    // 2*Z[k] = (X[k] + conj X[h-k]) + i*conj(W^k)*(X[k] - conj X[h-k]) and
    // 2*Z[h-k] = conj of the same with the minus sign, in place as pairs;
    // then the inverse complex FFT of 2Z gives 2h*z = L*x.
    const double x0 = in[0], xh = in[2 * h];
    in[0] = x0 + xh;
    in[1] = x0 - xh;
    for (uint32_t k = 1; 2 * k <= h; ++k) {
        const uint32_t l = h - k;
        const Complex a = load(in + 2 * k), b = conjugate(load(in + 2 * l));
        const Complex e = _mm_add_pd(a, b);  // X[k] + conj X[l]
        const Complex io = quarter<true>(times<true>(_mm_sub_pd(a, b), plan->split + 4 * static_cast<uint64_t>(k)));
        store(in + 2 * k, _mm_add_pd(e, io));
        store(in + 2 * l, conjugate(_mm_sub_pd(e, io)));
    }
    if (plan->rows) {
        four_step<true>(plan, in, out);
    } else if (h >= 32)
        transform<true, true>(in, 1, out, h, plan->passes);
    else
        small_transform<true>(in, out, h);
}

}  // namespace core
