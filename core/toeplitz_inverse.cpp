#include "toeplitz_inverse.h"

#include "toeplitz_direct.h"

namespace core {

namespace {

double abs_of(double v) { return v < 0 ? -v : v; }

double norm_inf(const double *v, uint32_t m)
{
    double n = 0.0;
    for (uint32_t i = 0; i < m; ++i)
        if (abs_of(v[i]) > n) n = abs_of(v[i]);
    return n;
}

// Spectrum of s[0..m-1] padded with zeros to L.
void spectrum_of(ToeplitzInverse &t, const double *s, double *out)
{
    for (uint32_t i = 0; i < t.m; ++i) t.real[i] = s[i];
    for (uint32_t i = t.m; i < t.L; ++i) t.real[i] = 0.0;
    fft_forward(t.fft, t.real, out);
}

// Spectrum of the circulant of order L whose first column embeds toeplitz(c):
// (c_0, ..., c_{m-1}, 0, ..., 0, c_{m-1}, ..., c_1).
void circulant_spectrum(ToeplitzInverse &t, const double *c, double *out)
{
    for (uint32_t i = 0; i < t.L; ++i) t.real[i] = 0.0;
    for (uint32_t i = 0; i < t.m; ++i) t.real[i] = c[i];
    for (uint32_t i = 1; i < t.m; ++i) t.real[t.L - i] = c[i];
    fft_forward(t.fft, t.real, out);
}

// out := p .* q (complex, L/2 + 1 values); out may be q.
void multiply(uint32_t L, const double *p, const double *q, double *out)
{
    for (uint32_t k = 0; k <= L / 2; ++k) {
        const double pr = p[2 * k], pi = p[2 * k + 1], qr = q[2 * k], qi = q[2 * k + 1];
        out[2 * k] = pr * qr - pi * qi;
        out[2 * k + 1] = pr * qi + pi * qr;
    }
}

// x_hat of x and y_hat of y = (0, x_{m-1}, ..., x_1).
void take_x_spectra(ToeplitzInverse &t)
{
    spectrum_of(t, t.x, t.x_hat);
    for (uint32_t i = 0; i < t.L; ++i) t.real[i] = 0.0;
    for (uint32_t p = 1; p < t.m; ++p) t.real[p] = t.x[t.m - p];
    fft_forward(t.fft, t.real, t.y_hat);
}

}  // namespace

namespace {

// L >= 2m - 1, even: every backend takes the real transform of an even
// length directly (Eigen's FFT fails on a length of 1). 0 when none fits.
uint32_t product_length(uint32_t m)
{
    const uint32_t half = fft_size(m);
    return half > UINT32_MAX / 2 ? 0 : 2 * half;
}

// Every transform buffer starts on 64 bytes, as fft_alloc's blocks do (the
// plans assume that alignment).
uint64_t spectrum_stride(uint32_t L) { return (static_cast<uint64_t>(L) + 2 + 7) / 8 * 8; }

}  // namespace

uint64_t toeplitz_inverse_doubles(uint32_t m, bool with_b)
{
    const uint32_t L = product_length(m);
    if (L == 0) return 0;
    // B's spectrum serves the products with B only.
    return (with_b ? 8 : 7) * spectrum_stride(L) + 5 * static_cast<uint64_t>(m);
}

ScratchStatus toeplitz_inverse_init(ToeplitzInverse &t, const double *a, const double *x,
                                    const double *b, uint32_t m, double *block)
{
    t = ToeplitzInverse{};
    t.m = m;
    t.a = a;
    t.x = x;
    t.b = b;
    t.L = product_length(m);
    if (t.L == 0) {
        fft_free(block);
        return scratch_failed(UINT64_MAX);
    }
    const uint64_t spectrum = spectrum_stride(t.L);
    const uint64_t spectra = b ? 8 : 7;
    const uint64_t count = toeplitz_inverse_doubles(m, b != nullptr);
    t.block = block ? block : fft_alloc(count);
    if (!t.block) return scratch_failed(doubles_to_bytes(count));
    // The buffers every product touches come first: a block that held other
    // work before (the factorization's) has their pages already mapped.
    double *p = t.block;
    double **buffers[] = {&t.x_hat, &t.y_hat, &t.a_hat, &t.bins, &t.bins2, &t.real, &t.bins3, &t.b_hat};
    for (uint64_t i = 0; i < spectra; ++i) {
        *buffers[i] = p;
        p += spectrum;
    }
    t.u = p;
    t.w = t.u + m;
    t.r = t.w + m;
    t.d = t.r + m;
    t.c = t.d + m;
    const ScratchStatus planned = fft_plan_create(t.L, &t.fft);
    if (!planned.ok) {
        fft_free(t.block);
        t.block = nullptr;
        return planned;
    }
    t.norm_a = abs_of(a[0]);
    for (uint32_t k = 1; k < m; ++k) t.norm_a = t.norm_a + 2.0 * abs_of(a[k]);
    take_x_spectra(t);
    circulant_spectrum(t, a, t.a_hat);
    if (b) circulant_spectrum(t, b, t.b_hat);
    return scratch_ok();
}

void toeplitz_inverse_free(ToeplitzInverse &t)
{
    fft_plan_destroy(t.fft);
    t.fft = nullptr;
    release_planner();  // the last plan of the call
    fft_free(t.block);
    t.block = nullptr;
}

void toeplitz_inverse_update_x(ToeplitzInverse &t) { take_x_spectra(t); }

void apply_inverse(ToeplitzInverse &t, const double *v, double *out)
{
    const uint32_t m = t.m, L = t.L;
    // u = L(x)' v and w = L(y)' v: (L(s)' v)_i = conv(s, reversed v)_{m-1-i}.
    for (uint32_t i = 0; i < m; ++i) t.real[i] = v[m - 1 - i];
    for (uint32_t i = m; i < L; ++i) t.real[i] = 0.0;
    fft_forward(t.fft, t.real, t.bins);
    multiply(L, t.y_hat, t.bins, t.bins2);
    multiply(L, t.x_hat, t.bins, t.bins);
    fft_inverse(t.fft, t.bins, t.real);
    for (uint32_t i = 0; i < m; ++i) t.u[i] = t.real[m - 1 - i];
    fft_inverse(t.fft, t.bins2, t.real);
    for (uint32_t i = 0; i < m; ++i) t.w[i] = t.real[m - 1 - i];
    // out = (L(x) u - L(y) w) / x_0, one inverse transform of the difference.
    spectrum_of(t, t.u, t.bins);
    spectrum_of(t, t.w, t.bins2);
    multiply(L, t.x_hat, t.bins, t.bins);
    multiply(L, t.y_hat, t.bins2, t.bins2);
    for (uint32_t k = 0; k < L + 2; ++k) t.bins[k] = t.bins[k] - t.bins2[k];
    fft_inverse(t.fft, t.bins, t.real);
    // Both passes are unnormalized: L^2 in all.
    const double scale = 1.0 / (static_cast<double>(L) * static_cast<double>(L) * t.x[0]);
    for (uint32_t i = 0; i < m; ++i) out[i] = t.real[i] * scale;
}

void toeplitz_times(ToeplitzInverse &t, Operand which, const double *v, double *out)
{
    const double *c = which == Operand::A ? t.a : t.b;
    if (t.m <= direct_product_upto) {
        toeplitz_times_direct(c, t.m, v, out);
        return;
    }
    const double *spectrum = which == Operand::A ? t.a_hat : t.b_hat;
    spectrum_of(t, v, t.bins);
    multiply(t.L, spectrum, t.bins, t.bins);
    fft_inverse(t.fft, t.bins, t.real);
    const double scale = 1.0 / static_cast<double>(t.L);
    for (uint32_t i = 0; i < t.m; ++i) out[i] = t.real[i] * scale;
}

namespace {

// r := v - A y; returns ||r||_inf.
double residual(ToeplitzInverse &t, const double *v, const double *y, double *r)
{
    toeplitz_times(t, Operand::A, y, r);
    for (uint32_t i = 0; i < t.m; ++i) r[i] = v[i] - r[i];
    return norm_inf(r, t.m);
}

double eta_of(const ToeplitzInverse &t, double r_norm, const double *v, const double *y)
{
    const double scale = t.norm_a * norm_inf(y, t.m) + norm_inf(v, t.m);
    return scale > 0 ? r_norm / scale : r_norm;
}

}  // namespace

double backward_error(ToeplitzInverse &t, const double *v, const double *y)
{
    return eta_of(t, residual(t, v, y, t.r), v, y);
}

double refine_solve(ToeplitzInverse &t, const double *v, double *y, int max_steps,
                    const SolveResidual &residual, double settle)
{
    const uint32_t m = t.m;
    const double v_norm = settle > 0 ? norm_inf(v, m) : 0.0;
    auto settled = [&](double r_norm, const double *z) {
        return settle > 0 && r_norm <= settle * (t.norm_a * norm_inf(z, m) + v_norm);
    };
    apply_inverse(t, v, y);
    double r_norm = residual.compute(residual.context, v, y, t.r);
    if (settled(r_norm, y)) return r_norm;
    for (int step = 0; step < max_steps && r_norm > 0; ++step) {
        // Candidate c = y + A^-1 r, kept only when its residual is smaller;
        // the corrections stop once a step gains less than a factor of two.
        apply_inverse(t, t.r, t.d);
        for (uint32_t i = 0; i < m; ++i) t.c[i] = y[i] + t.d[i];
        const double c_norm = residual.compute(residual.context, v, t.c, t.d);
        if (!(c_norm < r_norm)) break;
        for (uint32_t i = 0; i < m; ++i) {
            y[i] = t.c[i];
            t.r[i] = t.d[i];
        }
        const bool stalled = c_norm > 0.5 * r_norm;
        r_norm = c_norm;
        if (stalled || settled(r_norm, y)) break;
    }
    return r_norm;
}

double refine_solve(ToeplitzInverse &t, const double *v, double *y, int max_steps)
{
    auto by_products = [](void *context, const double *b, const double *z, double *r) {
        return residual(*static_cast<ToeplitzInverse *>(context), b, z, r);
    };
    const SolveResidual own{by_products, &t};
    return eta_of(t, refine_solve(t, v, y, max_steps, own, 0.0), v, y);
}

double trace_inverse(const ToeplitzInverse &t)
{
    double s = 0.0;
    for (uint32_t p = 0; p < t.m; ++p)
        s = s + (static_cast<double>(t.m) - 2.0 * static_cast<double>(p)) * (t.x[p] * t.x[p]);
    return s / t.x[0];
}

}  // namespace core

namespace core {

double trace_inverse_times(ToeplitzInverse &t, const double *b)
{
    // The k-th diagonal sum of L(s) L(s)' is sum_p s_p (m-p-k) s_{p+k}, the
    // correlation of s with (m-q) s_q: conv(reversed s, (m-q) s_q) at m-1+k.
    // For s = x and s = y = (0, x_{m-1}, .., x_1) (reversed y = (x_1, .., x_{m-1}, 0)),
    // their difference by one inverse transform.
    const uint32_t m = t.m, L = t.L;
    auto transform = [&](double *out, auto value) {
        for (uint32_t i = 0; i < L; ++i) t.real[i] = 0.0;
        for (uint32_t i = 0; i < m; ++i) t.real[i] = value(i);
        fft_forward(t.fft, t.real, out);
    };
    const double *x = t.x;
    transform(t.bins, [&](uint32_t i) { return x[m - 1 - i]; });
    transform(t.bins2, [&](uint32_t q) { return static_cast<double>(m - q) * x[q]; });
    multiply(L, t.bins, t.bins2, t.bins);
    transform(t.bins2, [&](uint32_t i) { return i + 1 < m ? x[i + 1] : 0.0; });
    transform(t.bins3, [&](uint32_t q) { return q ? static_cast<double>(m - q) * x[m - q] : 0.0; });
    multiply(L, t.bins2, t.bins3, t.bins2);
    for (uint32_t k = 0; k < L + 2; ++k) t.bins[k] = t.bins[k] - t.bins2[k];
    fft_inverse(t.fft, t.bins, t.real);
    const double *d = t.real + (m - 1);
    double s = b[0] * d[0];
    double off = 0.0;
    for (uint32_t k = 1; k < m; ++k) off = off + b[k] * d[k];
    s = s + 2.0 * off;
    return s / (static_cast<double>(L) * x[0]);
}

}  // namespace core
