// Toeplitz products with any first column, accurate sums and refined solves.
#include "model_internal.h"

namespace stationary {

double norm_inf(const double *v, uint32_t n)
{
    double m = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        if (abs_of(v[i]) > m) m = abs_of(v[i]);
    return m;
}

namespace {

// Exact a + b = s + e (Knuth's two-sum).
inline void two_sum(double a, double b, double &s, double &e)
{
    s = a + b;
    const double z = s - a;
    e = (a - (s - z)) + (b - z);
}

// Exact a * b = p + e without a fused multiply-add (Dekker's split).
inline void two_product(double a, double b, double &p, double &e)
{
    const double split = 134217729.0;  // 2^27 + 1
    p = a * b;
    double t = split * a;
    const double ah = t - (t - a), al = a - ah;
    t = split * b;
    const double bh = t - (t - b), bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

}  // namespace

double dot_weighted(const double *w, const double *a, const double *b, uint32_t n)
{
    // Ogita, Rump and Oishi's Dot2: the result as if computed in twice the
    // precision, then rounded. (Products of huge entries may overflow in
    // the split: the caller scales its data.)
    double s = 0.0, c = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        double p, pe;
        if (w) {
            double q, qe;
            two_product(a[i], b[i], q, qe);
            two_product(q, w[i], p, pe);
            pe = pe + qe * w[i];
        } else {
            two_product(a[i], b[i], p, pe);
        }
        double se;
        two_sum(s, p, s, se);
        c = c + (se + pe);
    }
    return s + c;
}

double dot_accurate(const double *a, const double *b, uint32_t n)
{
    return dot_weighted(nullptr, a, b, n);
}

void fill_weights(double *w, uint32_t N)
{
    for (uint32_t t = 0; t < N; ++t) w[t] = static_cast<double>(N - t);
}

void circulant_spectrum(core::ToeplitzInverse &t, const double *c, double *out)
{
    for (uint32_t i = 0; i < t.L; ++i) t.real[i] = 0.0;
    for (uint32_t i = 0; i < t.m; ++i) t.real[i] = c[i];
    for (uint32_t i = 1; i < t.m; ++i) t.real[t.L - i] = c[i];
    core::fft_forward(t.fft, t.real, out);
}

void toeplitz_product(core::ToeplitzInverse &t, const double *c, const double *c_hat,
                      const double *v, double *out)
{
    const uint32_t m = t.m;
    if (m <= core::direct_product_upto) {
        for (uint32_t i = 0; i < m; ++i) {
            double s = 0.0;
            for (uint32_t j = 0; j < i; ++j) s = s + c[i - j] * v[j];
            for (uint32_t j = i; j < m; ++j) s = s + c[j - i] * v[j];
            out[i] = s;
        }
        return;
    }
    if (!c_hat) {
        circulant_spectrum(t, c, t.bins3);
        c_hat = t.bins3;
    }
    for (uint32_t i = 0; i < m; ++i) t.real[i] = v[i];
    for (uint32_t i = m; i < t.L; ++i) t.real[i] = 0.0;
    core::fft_forward(t.fft, t.real, t.bins);
    for (uint32_t k = 0; k <= t.L / 2; ++k) {
        const double pr = c_hat[2 * k], pi = c_hat[2 * k + 1];
        const double qr = t.bins[2 * k], qi = t.bins[2 * k + 1];
        t.bins[2 * k] = pr * qr - pi * qi;
        t.bins[2 * k + 1] = pr * qi + pi * qr;
    }
    core::fft_inverse(t.fft, t.bins, t.real);
    const double scale = 1.0 / static_cast<double>(t.L);
    for (uint32_t i = 0; i < m; ++i) out[i] = t.real[i] * scale;
}

void solve_refined(Model &m, const double *b, double *out)
{
    core::refine_solve(m.inverse, b, out, 3);
}

}  // namespace stationary
