// Toeplitz products with any first column, accurate sums and refined solves.
#include "direct_product.h"
#include "exact_arithmetic.h"
#include "model_internal.h"

namespace stationary {

namespace {
constexpr double eps = 2.220446049250313e-16;
}  // namespace

double norm_inf(const double *v, uint32_t n)
{
    double m = 0.0;
    for (uint32_t i = 0; i < n; ++i)
        if (abs_of(v[i]) > m) m = abs_of(v[i]);
    return m;
}


double dot_weighted(const double *w, const double *a, const double *b, uint32_t n)
{
    double hi, lo;
    dot_weighted_parts(w, a, b, n, hi, lo);
    return hi + lo;
}

void dot_weighted_parts(const double *w, const double *a, const double *b, uint32_t n, double &hi,
                        double &lo)
{
    // Ogita, Rump and Oishi's Dot2: the result as if computed in twice the
    // precision, then rounded. (Products of huge entries may overflow in
    // the split: the caller scales its data.) The weights are integers of at
    // most 26 bits below n < 2^26: each is its own high half in Dekker's
    // split, so q w = p + pe exactly takes one split (of q) instead of two.
    const bool short_weights = n < (1u << 26);
    double s = 0.0, c = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        double p, pe;
        if (w && short_weights) {
            double q, qe;
            two_product(a[i], b[i], q, qe);
            const double wi = w[i];
            p = q * wi;
            const double t = 134217729.0 * q, qh = t - (t - q), ql = q - qh;
            pe = ((qh * wi - p) + ql * wi) + qe * wi;
        } else if (w) {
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
    hi = s;
    lo = c;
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

namespace {

constexpr uint32_t max_heads = 64;

// The indices of v's large entries (above 2^-20 of its largest), ascending,
// when there are at most max_heads of them; else none.
uint32_t large_entries(const double *v, uint32_t n, uint32_t *head)
{
    const double big = norm_inf(v, n) * 0x1p-20;
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (abs_of(v[i]) > big && ++count > max_heads) return 0;
    count = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (abs_of(v[i]) > big) head[count++] = i;
    return count;
}

}  // namespace

namespace {

// Accumulates s + e (a double-double) += -(c v) exactly in the product, and
// with the compensated error of the sum.
inline void subtract_product(double c, double v, double &s, double &e)
{
    double p, pe, se;
    two_product(c, v, p, pe);
    two_sum(s, -p, s, se);
    e = e + (se - pe);
}

}  // namespace

void toeplitz_product(core::ToeplitzInverse &t, const double *c, const double *c_hat,
                      const double *v, const double *b, const double *b_low, double *out,
                      const double *v_hat)
{
    // out = b - toeplitz(c) v (b null: out = toeplitz(c) v, with the sign
    // taken at the end), every product that is done term by term exact and
    // their sum compensated: the residuals of the refinement and the
    // generators' products keep the digits that cancel.
    const uint32_t m = t.m;
    const double sign = b ? 1.0 : -1.0;
    if (m <= core::direct_product_upto) {
        direct_toeplitz_product(c, m, v, b, b_low, out);
        return;
    }
    if (!c_hat) {
        circulant_spectrum(t, c, t.bins3);
        c_hat = t.bins3;
    }
    // The FFT rounds every entry to eps times the norms of c and v: v's few
    // large entries (x of a near-unit-root AR(1) has two) are therefore
    // multiplied directly, by their columns of toeplitz(c), and only the
    // small rest goes through the transforms.
    uint32_t head[max_heads];
    const uint32_t heads = large_entries(v, m, head);
    if (heads > 0 || !v_hat) {
        for (uint32_t i = 0, h = 0; i < m; ++i) {
            const bool is_head = h < heads && head[h] == i;
            if (is_head) ++h;
            t.real[i] = is_head ? 0.0 : v[i];
        }
        for (uint32_t i = m; i < t.L; ++i) t.real[i] = 0.0;
        core::fft_forward(t.fft, t.real, t.bins);
        v_hat = t.bins;
    }
    for (uint32_t k = 0; k <= t.L / 2; ++k) {
        const double pr = c_hat[2 * k], pi = c_hat[2 * k + 1];
        const double qr = v_hat[2 * k], qi = v_hat[2 * k + 1];
        t.bins[2 * k] = pr * qr - pi * qi;
        t.bins[2 * k + 1] = pr * qi + pi * qr;
    }
    core::fft_inverse(t.fft, t.bins, t.real);
    const double scale = 1.0 / static_cast<double>(t.L);
    for (uint32_t i = 0; i < m; ++i) {
        double s = b ? b[i] : 0.0, e = b_low ? b_low[i] : 0.0;
        for (uint32_t h = 0; h < heads; ++h) {
            const uint32_t j = head[h];
            subtract_product(c[i > j ? i - j : j - i], v[j], s, e);
        }
        double se;
        two_sum(s, -(t.real[i] * scale), s, se);
        out[i] = sign * (s + (e + se));
    }
}

void toeplitz_product(core::ToeplitzInverse &t, const double *c, const double *c_hat,
                      const double *v, double *out)
{
    toeplitz_product(t, c, c_hat, v, nullptr, nullptr, out, nullptr);
}

void exact_product(double a, double b, double &p, double &e) { two_product(a, b, p, e); }

double residual(Model &m, const double *v, const double *y, double *r)
{
    if (m.slices) return exact_residual(m, v, y, r);
    core::ToeplitzInverse &t = m.inverse;
    toeplitz_product(t, m.acf, t.a_hat, y, v, nullptr, r, nullptr);
    return norm_inf(r, t.m);
}

void solve_refined(Model &m, const double *b, double *out)
{
    // At most three corrections, the residual's products as
    // toeplitz_product's. With FFT residuals (neither term by term nor
    // sliced) a correction only brings the backward error down to the
    // residual's own rounding: none is taken once that error is below
    // eps / 16 (y is then as good as the rounding of an exact solution; fGn,
    // H = 0.8: 1e-17 at once, where each step took 8 transforms).
    core::ToeplitzInverse &t = m.inverse;
    auto by_model = [](void *context, const double *v, const double *y, double *r) {
        return residual(*static_cast<Model *>(context), v, y, r);
    };
    const core::SolveResidual model_residual{by_model, &m};
    const bool fft_residuals = !m.slices && t.m > core::direct_product_upto;
    core::refine_solve(t, b, out, 3, model_residual, fft_residuals ? eps / 16 : 0.0);
}

}  // namespace stationary
