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

// The complex transforms run in either direction: Inverse = false takes the
// roots exp(-2*pi*i*k/n), Inverse = true their conjugates (no 1/n factor).
// Every step of the inverse is the mirror image of the forward one, so the
// inverse of z gives the bits of conj(forward(conj z)).

// u * w for the twiddle w at t (its pairs (re, re), (-im, im)), or u * conj w
// in the inverse: rounded as the scalar formula (u.re*re -+ u.im*im,
// u.im*re +- u.re*im).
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

// Stores w = (re, im) at t as its pairs.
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

// The eighth turns: w8 * u and w8^3 * u, w8 = exp(-+2*pi*i/8):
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

// The radix-4 butterfly on b0 .. b3 (twiddles applied): the 4-point DFT.
template <bool Inverse>
inline void butterfly4(Complex b0, Complex b1, Complex b2, Complex b3, Complex &y0, Complex &y1,
                       Complex &y2, Complex &y3)
{
    const Complex s02 = _mm_add_pd(b0, b2), d02 = _mm_sub_pd(b0, b2);
    const Complex s13 = _mm_add_pd(b1, b3), d13 = quarter<Inverse>(_mm_sub_pd(b1, b3));
    y0 = _mm_add_pd(s02, s13);
    y1 = _mm_add_pd(d02, d13);
    y2 = _mm_sub_pd(s02, s13);
    y3 = _mm_sub_pd(d02, d13);
}

template <bool Inverse>
inline void butterfly4(Complex b0, Complex b1, Complex b2, Complex b3, double *o0, double *o1,
                       double *o2, double *o3)
{
    Complex y0, y1, y2, y3;
    butterfly4<Inverse>(b0, b1, b2, b3, y0, y1, y2, y3);
    store(o0, y0);
    store(o1, y1);
    store(o2, y2);
    store(o3, y3);
}

// The 8-point DFT of c[0], c[s], .., c[7s] (complex at stride 2s doubles),
// as two of 4 points (even and odd inputs) joined with w8^m. The transforms
// of 8 * 4^j points end in it.
template <bool Inverse>
inline void leaf8(const double *in, uint64_t s, double *out)
{
    const uint64_t d = 2 * s;
    Complex e0, e1, e2, e3, f0, f1, f2, f3;
    butterfly4<Inverse>(load(in), load(in + 2 * d), load(in + 4 * d), load(in + 6 * d), e0, e1, e2, e3);
    butterfly4<Inverse>(load(in + d), load(in + 3 * d), load(in + 5 * d), load(in + 7 * d), f0, f1,
                        f2, f3);
    f1 = eighth<Inverse>(f1);
    f2 = quarter<Inverse>(f2);
    f3 = three_eighths<Inverse>(f3);
    store(out, _mm_add_pd(e0, f0));
    store(out + 2, _mm_add_pd(e1, f1));
    store(out + 4, _mm_add_pd(e2, f2));
    store(out + 6, _mm_add_pd(e3, f3));
    store(out + 8, _mm_sub_pd(e0, f0));
    store(out + 10, _mm_sub_pd(e1, f1));
    store(out + 12, _mm_sub_pd(e2, f2));
    store(out + 14, _mm_sub_pd(e3, f3));
}

// The 16-point DFT of c[0], c[s], .., c[15s]: four of 4 points (inputs r,
// r + 4, r + 8, r + 12), the roots w16^(r*k), four more of 4 points. The
// transforms of 16 * 4^j points end in it.
template <bool Inverse>
inline void leaf16(const double *in, uint64_t s, double *out)
{
    const uint64_t d = 2 * s;
    const double c = 0.92387953251128675612818318939679;  // cos(pi/8)
    const double n = 0.38268343236508977172845998403040;  // sin(pi/8)
    Complex a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, c2, c3, e0, e1, e2, e3;
    butterfly4<Inverse>(load(in), load(in + 4 * d), load(in + 8 * d), load(in + 12 * d), a0, a1, a2, a3);
    butterfly4<Inverse>(load(in + d), load(in + 5 * d), load(in + 9 * d), load(in + 13 * d), b0, b1,
                        b2, b3);
    butterfly4<Inverse>(load(in + 2 * d), load(in + 6 * d), load(in + 10 * d), load(in + 14 * d), c0,
                        c1, c2, c3);
    butterfly4<Inverse>(load(in + 3 * d), load(in + 7 * d), load(in + 11 * d), load(in + 15 * d), e0,
                        e1, e2, e3);
    // Output k + 4j = DFT4 over r of w16^(r*k) * (sub-transform r)[k].
    butterfly4<Inverse>(a0, b0, c0, e0, out, out + 8, out + 16, out + 24);
    butterfly4<Inverse>(a1, times_root<Inverse>(b1, c, -n), eighth<Inverse>(c1),
                        times_root<Inverse>(e1, n, -c), out + 2, out + 10, out + 18, out + 26);
    butterfly4<Inverse>(a2, eighth<Inverse>(b2), quarter<Inverse>(c2), three_eighths<Inverse>(e2),
                        out + 4, out + 12, out + 20, out + 28);
    butterfly4<Inverse>(a3, times_root<Inverse>(b3, n, -c), three_eighths<Inverse>(c3),
                        times_root<Inverse>(e3, -c, n), out + 6, out + 14, out + 22, out + 30);
}

// Twiddle doubles of a pass of n points: three pairs for each k < n/4.
inline uint64_t pass_size(uint32_t n) { return 12 * static_cast<uint64_t>(n / 4); }

// The transforms end in leaves of 8 or 16 points: a pass of n joins four
// leaves when n is 32 or 64.
inline bool joins_leaves(uint32_t n) { return n <= 64; }

// ... and of all the passes of a transform of n points: n, n/4, .. down to
// 32 or 64.
uint64_t pass_doubles(uint32_t n)
{
    uint64_t total = 0;
    for (; n >= 32; n /= 4) total += pass_size(n);
    return total;
}

// A transform of n <= 16 points at stride s, directly.
template <bool Inverse>
inline void leaf(const double *in, uint64_t s, double *out, uint32_t n)
{
    if (n == 16) {
        leaf16<Inverse>(in, s, out);
    } else if (n == 8) {
        leaf8<Inverse>(in, s, out);
    } else if (n == 4) {
        butterfly4<Inverse>(load(in), load(in + 2 * s), load(in + 4 * s), load(in + 6 * s), out,
                            out + 2, out + 4, out + 6);
    } else if (n == 2) {
        const Complex a = load(in), b = load(in + 2 * s);
        store(out, _mm_add_pd(a, b));
        store(out + 2, _mm_sub_pd(a, b));
    } else {
        store(out, load(in));
    }
}

// The four transforms of n/4 points of a transform of n >= 32 points: from
// in[r], in[r + 4s], .. (r = 0 .. 3) to the quarters of out.
template <bool Inverse>
void quarters(const double *in, uint64_t s, double *out, uint32_t n, const double *tw);

// out[0 .. n) = DFT of in[0], in[s], .., in[(n-1)s] (complex, interleaved
// doubles), n >= 32; tw: the twiddles of the pass of n.
template <bool Inverse>
void transform(const double *in, uint64_t s, double *out, uint32_t n, const double *tw)
{
    quarters<Inverse>(in, s, out, n, tw);
    const uint32_t q = n / 4;
    double *o0 = out, *o1 = out + 2 * q, *o2 = out + 4 * q, *o3 = out + 6 * q;
    // k = 0: the twiddles are 1.
    butterfly4<Inverse>(load(o0), load(o1), load(o2), load(o3), o0, o1, o2, o3);
    for (uint32_t k = 1; k < q; ++k) {
        const double *t = tw + 12 * static_cast<uint64_t>(k);
        const uint32_t j = 2 * k;
        butterfly4<Inverse>(load(o0 + j), times<Inverse>(load(o1 + j), t),
                            times<Inverse>(load(o2 + j), t + 4), times<Inverse>(load(o3 + j), t + 8),
                            o0 + j, o1 + j, o2 + j, o3 + j);
    }
}

template <bool Inverse>
void quarters(const double *in, uint64_t s, double *out, uint32_t n, const double *tw)
{
    const uint32_t q = n / 4;
    if (joins_leaves(n)) {
        for (uint32_t r = 0; r < 4; ++r) leaf<Inverse>(in + 2 * r * s, 4 * s, out + 2 * r * q, q);
    } else {
        const double *sub = tw + pass_size(n);
        for (uint32_t r = 0; r < 4; ++r)
            transform<Inverse>(in + 2 * r * s, 4 * s, out + 2 * r * q, q, sub);
    }
}

// The twiddles of the passes of n, n/4, .. into t: for the pass of n, at
// 12k: W_n^k, W_n^2k, W_n^3k, k < n/4, from the table w of W_L^j, j <= L/4,
// by symmetry (W_n^j = W_L^(j*L/n); W^(L/2 - j) = -conj W^j).
void table_passes(const FftPlan *p, const double *w, double *t)
{
    const uint32_t L = p->L;  // 32-bit: no 64-bit division helper in a Windows module
    for (uint32_t n = p->h; n >= 32; n /= 4) {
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

namespace {

// One pair of the split, j <= h/2, l = h - j, from Z[j] and Z[l]:
// E = (Z[j] + conj Z[l]) / 2, O = (Z[j] - conj Z[l]) / (2i) = -i*D, and
// X[j] = E + W^j O, X[l] = conj(E) - conj(W^j O) (W^l = -conj W^j); w holds
// the pairs of W^j. oj and ol may be one place (j = h/2): X[l] is stored last.
inline void split_pair(Complex zj, Complex zl, const double *w, double *oj, double *ol)
{
    const Complex half = _mm_set1_pd(0.5), b = conjugate(zl);
    const Complex e = _mm_mul_pd(half, _mm_add_pd(zj, b));
    const Complex t = times<false>(quarter<false>(_mm_mul_pd(half, _mm_sub_pd(zj, b))), w);
    store(oj, _mm_add_pd(e, t));
    store(ol, conjugate(_mm_sub_pd(e, t)));
}

// X[0] and X[h] from Z[0] (at out).
inline void split_ends(double *out, uint32_t h)
{
    const double z0r = out[0], z0i = out[1];
    out[0] = z0r + z0i;
    out[1] = 0.0;
    out[2 * h] = z0r - z0i;
    out[2 * h + 1] = 0.0;
}

// The last radix-4 pass of the forward complex FFT of h >= 32 points joined
// with the split: iterations k and q - k of the pass (q = h/4) give Z at k,
// q - k, q + k, 2q - k, 2q + k, 3q - k, 3q + k, 4q - k, the four pairs
// (j, h - j) of the split with j = k, q - k, q + k, 2q - k, so the spectrum
// is written once. The quarters of out hold the four transforms of q points.
void last_pass_and_split(double *out, uint32_t h, const double *tw, const double *split)
{
    const uint32_t q = h / 4;
    const double *o0 = out, *o1 = out + 2 * q, *o2 = out + 4 * q, *o3 = out + 6 * q;
    const auto W = [split](uint32_t j) { return split + 4 * static_cast<uint64_t>(j); };
    const auto at = [out](uint32_t j) { return out + 2 * static_cast<uint64_t>(j); };
    // Iteration k of the pass: Z[k], Z[k + q], Z[k + 2q], Z[k + 3q].
    const auto pass = [&](uint32_t k, Complex &y0, Complex &y1, Complex &y2, Complex &y3) {
        const double *t = tw + 12 * static_cast<uint64_t>(k);
        const uint32_t j = 2 * k;
        butterfly4<false>(load(o0 + j), times<false>(load(o1 + j), t), times<false>(load(o2 + j), t + 4),
                          times<false>(load(o3 + j), t + 8), y0, y1, y2, y3);
    };
    Complex a0, a1, a2, a3, b0, b1, b2, b3;
    butterfly4<false>(load(o0), load(o1), load(o2), load(o3), a0, a1, a2, a3);  // twiddles 1
    store(out, a0);
    split_ends(out, h);
    split_pair(a1, a3, W(q), at(q), at(3 * q));
    split_pair(a2, a2, W(2 * q), at(2 * q), at(2 * q));
    for (uint32_t k = 1; 2 * k < q; ++k) {
        pass(k, a0, a1, a2, a3);
        pass(q - k, b0, b1, b2, b3);
        split_pair(a0, b3, W(k), at(k), at(h - k));
        split_pair(b0, a3, W(q - k), at(q - k), at(3 * q + k));
        split_pair(a1, b2, W(q + k), at(q + k), at(3 * q - k));
        split_pair(b1, a2, W(2 * q - k), at(2 * q - k), at(2 * q + k));
    }
    pass(q / 2, a0, a1, a2, a3);
    split_pair(a0, a3, W(q / 2), at(q / 2), at(7 * q / 2));
    split_pair(a1, a2, W(3 * q / 2), at(3 * q / 2), at(5 * q / 2));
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
    if (h >= 32) {
        quarters<false>(in, 1, out, h, plan->passes);
        last_pass_and_split(out, h, plan->passes, plan->split);
        return;
    }
    leaf<false>(in, 1, out, h);
    split_ends(out, h);
    for (uint32_t k = 1; 2 * k <= h; ++k)
        split_pair(load(out + 2 * k), load(out + 2 * (h - k)), plan->split + 4 * static_cast<uint64_t>(k),
                   out + 2 * k, out + 2 * (h - k));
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
    // 2*Z[h-k] = conj of the same with the minus sign, in place; then the
    // inverse complex FFT of 2Z gives 2h*z = L*x.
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
    if (h >= 32)
        transform<true>(in, 1, out, h, plan->passes);
    else
        leaf<true>(in, 1, out, h);
}

}  // namespace core
