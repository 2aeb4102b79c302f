// The plans of fft.h for Windows, where Debian packages no FFTW: a radix-2
// real FFT of a power-of-two length L, written here because the libraries at
// hand would tie a module to more than the host API and msvcrt.dll (Eigen's
// FFT needs the C++ run-time library: operator new, std::map, its throw
// helpers, and cexp and sincos, and reports no allocation failure).
//
// Real data of length L = 2h as h complex values z[t] = x[2t] + i*x[2t+1],
// one complex FFT of length h (iterative, decimation in time, bit-reversed
// input), then the split E[k] = (Z[k] + conj Z[h-k]) / 2 (even samples),
// O[k] = (Z[k] - conj Z[h-k]) / (2i) (odd samples), X[k] = E[k] + W^k O[k],
// W = exp(-2*pi*i/L). The inverse undoes the split and runs the complex FFT
// on the conjugates. Twiddles W^k, k < h, are tabled once per plan
// (fft_twiddles_first).
#include <stdint.h>
#include <stdlib.h>

#include "fft.h"
#include "fft_backend.h"

namespace core {

struct FftPlan {
    uint32_t L;
    uint32_t h;       // L / 2 complex points (L >= 4)
    double *w;        // W^k = (w[2k], w[2k+1]), k < h
    uint32_t *rev;    // bit reversal of 0 .. h-1
};

namespace {

// u, v <- u + w*v, u - w*v.
inline void butterfly(double *u, double *v, double wr, double wi)
{
    const double vr = v[0] * wr - v[1] * wi, vi = v[0] * wi + v[1] * wr;
    v[0] = u[0] - vr;
    v[1] = u[1] - vi;
    u[0] = u[0] + vr;
    u[1] = u[1] + vi;
}

// In-place complex FFT of length h on interleaved a[0 .. 2h), forward
// (exp(-2*pi*i*k*t/h)); twiddle j of a stage of length len is W^(j*L/len).
void complex_fft(const FftPlan *p, double *a)
{
    const uint32_t h = p->h;
    for (uint32_t i = 0; i < h; ++i) {
        const uint32_t j = p->rev[i];
        if (j > i) {
            const double re = a[2 * i], im = a[2 * i + 1];
            a[2 * i] = a[2 * j];
            a[2 * i + 1] = a[2 * j + 1];
            a[2 * j] = re;
            a[2 * j + 1] = im;
        }
    }
    // Stage of length 2: twiddle 1.
    for (uint32_t i = 0; i + 1 < h; i += 2) butterfly(a + 2 * i, a + 2 * i + 2, 1.0, 0.0);
    for (uint32_t len = 4; len <= h; len *= 2) {
        const uint32_t half = len / 2, stride = p->L / len;
        if (half <= 4) {
            // Short blocks: the twiddle of j held over all blocks.
            for (uint32_t j = 0; j < half; ++j) {
                const double wr = p->w[2 * (j * stride)], wi = p->w[2 * (j * stride) + 1];
                for (uint32_t i = j; i < h; i += len) butterfly(a + 2 * i, a + 2 * (i + half), wr, wi);
            }
        } else {
            // Long blocks: one block at a time, in cache.
            for (uint32_t i = 0; i < h; i += len)
                for (uint32_t j = 0; j < half; ++j)
                    butterfly(a + 2 * (i + j), a + 2 * (i + j + half), p->w[2 * (j * stride)],
                              p->w[2 * (j * stride) + 1]);
        }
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
    p->w = nullptr;
    p->rev = nullptr;
    if (L >= 4) {
        p->w = static_cast<double *>(malloc(sizeof(double) * L));
        p->rev = p->w ? static_cast<uint32_t *>(malloc(sizeof(uint32_t) * p->h)) : nullptr;
        if (!p->rev) {
            const uint64_t bytes = p->w ? sizeof(uint32_t) * p->h : sizeof(double) * L;
            free(p->w);
            free(p);
            return scratch_failed(bytes);
        }
        fft_twiddles_first(L, L / 2, p->w);
        uint32_t bits = 0;
        while ((UINT32_C(1) << bits) < p->h) ++bits;
        for (uint32_t i = 0; i < p->h; ++i) {
            uint32_t r = 0;
            for (uint32_t b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
            p->rev[i] = r;
        }
    }
    *plan = p;
    return scratch_ok();
}

void fft_plan_destroy(FftPlan *plan)
{
    if (!plan) return;
    free(plan->rev);
    free(plan->w);
    free(plan);
}

uint32_t fft_plan_length(const FftPlan *plan) { return plan->L; }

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
    for (uint32_t t = 0; t < L; ++t) out[t] = in[t];
    complex_fft(plan, out);
    // Split, the pair k, h - k at once (k = 0 pairs with h, which is Z[0]).
    const double z0r = out[0], z0i = out[1];
    out[0] = z0r + z0i;
    out[1] = 0.0;
    out[2 * h] = z0r - z0i;
    out[2 * h + 1] = 0.0;
    for (uint32_t k = 1; 2 * k <= h; ++k) {
        const uint32_t l = h - k;
        const double ar = out[2 * k], ai = out[2 * k + 1], br = out[2 * l], bi = out[2 * l + 1];
        // E = (Z[k] + conj Z[l]) / 2, O = (Z[k] - conj Z[l]) / (2i).
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
        const double or_ = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
        const double wr = plan->w[2 * k], wi = plan->w[2 * k + 1];
        const double tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
        out[2 * k] = er + tr;
        out[2 * k + 1] = ei + ti;
        // X[l] = conj(E[k]) - conj(W^k O[k]) (W^l = -conj W^k).
        out[2 * l] = er - tr;
        out[2 * l + 1] = -(ei - ti);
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
        const double ar = in[2 * k], ai = in[2 * k + 1], br = in[2 * l], bi = in[2 * l + 1];
        const double er = ar + br, ei = ai - bi;    // X[k] + conj X[l]
        const double dr = ar - br, di = ai + bi;    // X[k] - conj X[l]
        const double wr = plan->w[2 * k], wi = -plan->w[2 * k + 1];  // conj W^k
        const double or_ = wr * dr - wi * di, oi = wr * di + wi * dr;  // 2 * O[k]
        // Z[k] = E + i*O, Z[l] = conj(E) + i*conj(O) (E, O of l are their conjugates).
        in[2 * k] = er - oi;
        in[2 * k + 1] = -(ei + or_);
        in[2 * l] = er + oi;
        in[2 * l + 1] = -(-ei + or_);
    }
    complex_fft(plan, in);
    for (uint32_t t = 0; t < h; ++t) {
        out[2 * t] = in[2 * t];
        out[2 * t + 1] = -in[2 * t + 1];
    }
}

}  // namespace core
