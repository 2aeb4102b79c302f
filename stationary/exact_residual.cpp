// Residuals v - Sigma y exact to the last bit of y and acf, by FFT: acf and
// y are cut into slices of beta bits (integers times powers of two), the
// slices' Toeplitz products are integer convolutions that the FFT gives
// exactly after rounding to integers (their sums stay below 2^44 and the
// transforms' rounding below 1/2), and the levels s + t < K of slice
// products are added to v in double-double. What is dropped is 2^-(K beta)
// of |acf|_max |y|_max N, below the rounding of the residual itself.
//   beta = floor((44 - ceil(log2 N)) / 2),  K = ceil(58 / beta),
// 2K transforms a residual where a plain FFT product takes 2: used, where
// Sigma's condition estimate ||Sigma||_1 ||x||_1 / N exceeds 1e5 (there the
// FFT's normwise rounding shows; fGn at H = 0.8 stays far below), by the
// refinement of x and of every solve, and by the products with the parts
// St_i of the derivatives, for direct_product_upto < N <= exact_residual_upto
// (K spectra kept per column, K of y's taken per product).
#include <string.h>

#include "model_internal.h"
#include "scaling.h"

namespace stationary {

namespace {

// Round to the nearest integer, |v| < 2^51 (no library call).
inline double round_integer(double v)
{
    const double magic = 6755399441055744.0;  // 1.5 * 2^52
    return (v + magic) - magic;
}

// The exponent E with |v| < 2^E for every entry (E of the largest + 1).
int top_exponent(const double *v, uint32_t n)
{
    const int e = scale_exponent(norm_inf(v, n));  // 2^e max in [1, 2)
    return 1 - e;
}

// Slice s of v (s = 0 the top) as integers in [-2^beta, 2^beta], into out
// (L reals, zero padded); rest carries v 2^-E scaled, shifted by beta bits
// per slice taken.
void next_slice(uint32_t n, uint32_t L, uint32_t beta, double *rest, double *out)
{
    const double up = power_of_two(static_cast<int>(beta));
    for (uint32_t i = 0; i < n; ++i) {
        const double t = rest[i] * up;
        const double q = round_integer(t);
        out[i] = q;
        rest[i] = t - q;
    }
    for (uint32_t i = n; i < L; ++i) out[i] = 0.0;
}

uint32_t ceil_log2(uint32_t n)
{
    uint32_t k = 0;
    while ((static_cast<uint64_t>(1) << k) < n) ++k;
    return k;
}

}  // namespace

double condition_estimate(const Model &m)
{
    double x_norm = 0.0;
    for (uint32_t i = 0; i < m.N; ++i) x_norm = x_norm + abs_of(m.x[i]);
    return m.inverse.norm_a * x_norm / static_cast<double>(m.N);
}

bool exact_residual_wanted(const Model &m)
{
    if (m.N <= core::direct_product_upto || m.N > exact_residual_upto) return false;
    return condition_estimate(m) > exact_residual_condition;
}

uint64_t slice_spectrum_doubles(const Model &m)
{
    return (core::fft_spectrum_doubles(m.inverse.L) + 7) / 8 * 8;
}

ModelStatus exact_residual_init(Model &m)
{
    const uint32_t N = m.N;
    core::fft_free(m.slices);
    m.slices = nullptr;
    if (!exact_residual_wanted(m)) return model_ok();
    const uint32_t beta = (44 - ceil_log2(N)) / 2;
    const uint32_t K = (58 + beta - 1) / beta;
    const uint64_t spectrum = slice_spectrum_doubles(m);
    // K spectra of acf's slices, K of y's, and 2N of scaled copies.
    const uint64_t count = 2 * K * spectrum + 2 * static_cast<uint64_t>(N);
    m.slices = core::fft_alloc(count);
    if (!m.slices) return out_of_memory(core::doubles_to_bytes(count));
    m.slice_bits = beta;
    m.slice_levels = K;
    m.acf_top = slice_column(m, m.acf, m.slices);
    return model_ok();
}

int slice_column(Model &m, const double *c, double *spectra)
{
    const uint32_t N = m.N, K = m.slice_levels;
    const uint64_t spectrum = slice_spectrum_doubles(m);
    double *rest = m.slices + 2 * K * spectrum, *slice = rest + N;
    const int top = top_exponent(c, N);
    const double down = power_of_two(-top);
    for (uint32_t i = 0; i < N; ++i) rest[i] = c[i] * down;
    for (uint32_t s = 0; s < K; ++s) {
        next_slice(N, N, m.slice_bits, rest, slice);
        circulant_spectrum(m.inverse, slice, spectra + s * spectrum);
    }
    return top;
}

void sliced_product(Model &m, const double *spectra, int top, const double *y, const double *b,
                    const double *b_low, double *out)
{
    core::ToeplitzInverse &t = m.inverse;
    const uint32_t N = m.N, L = t.L, K = m.slice_levels, beta = m.slice_bits;
    const uint64_t spectrum = slice_spectrum_doubles(m);
    double *y_hat = m.slices + K * spectrum;
    double *rest = m.slices + 2 * K * spectrum, *e = rest + N;
    const int y_top = top_exponent(y, N);
    const double down = power_of_two(-y_top);
    for (uint32_t i = 0; i < N; ++i) rest[i] = y[i] * down;
    for (uint32_t s = 0; s < K; ++s) {
        next_slice(N, L, beta, rest, t.real);
        core::fft_forward(t.fft, t.real, y_hat + s * spectrum);
    }
    // out = b - sum over levels l of 2^(top + y_top - beta (l + 2)) P_l, in
    // double-double (out + e); b null: out = sum, the sign taken at the end.
    for (uint32_t i = 0; i < N; ++i) {
        out[i] = b ? b[i] : 0.0;
        e[i] = b_low ? b_low[i] : 0.0;
    }
    const double inv_L = 1.0 / static_cast<double>(L);
    for (uint32_t l = 0; l < K; ++l) {
        double *bins = t.bins;
        for (uint32_t f = 0; f < L + 2; ++f) bins[f] = 0.0;
        for (uint32_t s = 0; s <= l; ++s) {
            const double *a = spectra + (l - s) * spectrum, *c = y_hat + s * spectrum;
            for (uint32_t f = 0; f <= L / 2; ++f) {
                const double ar = a[2 * f], ai = a[2 * f + 1], cr = c[2 * f], ci = c[2 * f + 1];
                bins[2 * f] = bins[2 * f] + (ar * cr - ai * ci);
                bins[2 * f + 1] = bins[2 * f + 1] + (ar * ci + ai * cr);
            }
        }
        core::fft_inverse(t.fft, bins, t.real);
        const double scale = power_of_two(top + y_top - static_cast<int>(beta * (l + 2)));
        for (uint32_t i = 0; i < N; ++i) {
            const double term = round_integer(t.real[i] * inv_L) * scale;
            const double s = out[i] - term;
            const double z = s - out[i];
            e[i] = e[i] + ((out[i] - (s - z)) + (-term - z));
            out[i] = s;
        }
    }
    const double sign = b ? 1.0 : -1.0;
    for (uint32_t i = 0; i < N; ++i) out[i] = sign * (out[i] + e[i]);
}

double exact_residual(Model &m, const double *v, const double *y, double *r)
{
    sliced_product(m, m.slices, m.acf_top, y, v, nullptr, r);
    return norm_inf(r, m.N);
}

}  // namespace stationary
