// The product generators of Sigma^-1 (S - alpha Sigma) (model_internal.h).
#include "model_internal.h"

namespace stationary {

namespace {

// s_i - alpha acf_i with alpha acf_i exact (two-product), i >= 1.
double difference_at(const Model &m, const double *s, double alpha, uint32_t i)
{
    double p, pe;
    exact_product(alpha, m.acf[i], p, pe);
    return (s[i] - p) - pe;
}

}  // namespace

bool difference_is_zero(const Model &m, const double *s, double alpha)
{
    for (uint32_t i = 1; i < m.N; ++i)
        if (difference_at(m, s, alpha, i) != 0.0) return false;
    return true;
}

void difference_column(const Model &m, const double *s, double alpha, double *st)
{
    // st = s - alpha acf with alpha acf exact: S = alpha Sigma + St then holds
    // to St's own rounding, not to S's (the AR(1) phi derivative is 2000
    // times larger than its part St at N = 2000, phi = 0.9999).
    for (uint32_t i = 0; i < m.N; ++i) st[i] = i == 0 ? 0.0 : difference_at(m, s, alpha, i);
}

const double *take_difference(Model &m, const double *s, double alpha, double *st,
                              double *st_slices, int *st_top, double *st_spectrum)
{
    const uint32_t N = m.N;
    difference_column(m, s, alpha, st);
    if (st_slices) {
        *st_top = slice_column(m, st, st_slices);
        return nullptr;
    }
    if (N <= core::direct_product_upto) return nullptr;
    double *hat = st_spectrum ? st_spectrum : m.inverse.bins3;
    circulant_spectrum(m.inverse, st, hat);
    return hat;
}

double generator_of_difference(Model &m, const double *st, const double *st_slices, int st_top,
                               const double *st_hat, double *u, double *v, const double *weights)
{
    const uint32_t N = m.N;
    core::ToeplitzInverse &t = m.inverse;
    const double *x = m.x;
    const double *ux = x, *uy = m.y;
    double *uq = u;
    double *vx = v, *vy = v + N, *ve = v + 2 * N;
    // q = Z Sigma^-1 (st_1 .. st_{N-1}, 0)': ve holds the right-hand side
    // for the moment, vx the solve (apply_inverse leaves bins3, st_hat's
    // scratch, alone).
    for (uint32_t i = 0; i < N; ++i) ve[i] = i + 1 < N ? st[i + 1] : 0.0;
    core::apply_inverse(t, ve, vx);
    for (uint32_t i = 0; i < N; ++i) uq[i] = i == 0 ? 0.0 : vx[i - 1];
    // St x and St y, one spectrum of st for both; vy = -(St y + x_0 Z J st) / x_0
    // with x_0 Z J st exact (ve and uq's neighbour vx as its two parts): its
    // terms cancel to the digits of St y's own compensated sum.
    const double x0 = x[0];
    for (uint32_t i = 0; i < N; ++i) {
        if (i == 0) {
            ve[i] = vx[i] = 0.0;
        } else {
            exact_product(-x0, st[N - i], ve[i], vx[i]);
        }
    }
    if (st_slices) {
        sliced_product(m, st_slices, st_top, uy, ve, vx, vy);
        sliced_product(m, st_slices, st_top, ux, nullptr, nullptr, vx);
    } else {
        // x's and y's spectra are the inverse's own.
        toeplitz_product(t, st, st_hat, uy, ve, vx, vy, t.y_hat);
        toeplitz_product(t, st, st_hat, ux, nullptr, nullptr, vx, t.x_hat);
    }
    for (uint32_t i = 0; i < N; ++i) {
        vx[i] = vx[i] / x0;
        vy[i] = vy[i] / x0;
        ve[i] = i == 0 ? 1.0 : 0.0;
    }
    // tr = sum_t (N - t) (x_t vx_t + y_t vy_t + q_t ve_t), the last term
    // q_0 N = 0.
    return dot_weighted(weights, ux, vx, N) + dot_weighted(weights, uy, vy, N);
}

double inverse_diagonal_sums(Model &m)
{
    // The diagonals of the Gohberg-Semencul form summed, with y_j = x_{N-j}:
    //   x_0 d_k = sum_j (N - k - 2j) x_j x_{j+k} = sum_{l-j=k} (h_j + h_l) / 2 x_j x_l,
    // h_j = N - 2j: the correlation of g = h x with x, symmetrized, is the
    // inverse transform of Re(conj(G) X) (L >= 2N - 1: no wrap-around).
    core::ToeplitzInverse &t = m.inverse;
    const uint32_t N = m.N;
    const double Nd = static_cast<double>(N);
    for (uint32_t j = 0; j < N; ++j) t.real[j] = (Nd - 2.0 * static_cast<double>(j)) * m.x[j];
    for (uint32_t j = N; j < t.L; ++j) t.real[j] = 0.0;
    core::fft_forward(t.fft, t.real, t.bins);
    for (uint32_t k = 0; k <= t.L / 2; ++k) {
        const double gr = t.bins[2 * k], gi = t.bins[2 * k + 1];
        t.bins[2 * k] = gr * t.x_hat[2 * k] + gi * t.x_hat[2 * k + 1];
        t.bins[2 * k + 1] = 0.0;
    }
    core::fft_inverse(t.fft, t.bins, t.real);
    return 1.0 / (static_cast<double>(t.L) * m.x[0]);
}

double product_generator(Model &m, const double *s, double alpha, double *st, double *st_slices,
                         int *st_top, double *st_spectrum, double *u, double *v,
                         const double *weights)
{
    const uint32_t N = m.N;
    if (difference_is_zero(m, s, alpha)) {
        for (uint32_t i = 0; i < N; ++i) {
            st[i] = u[i] = v[i] = v[N + i] = 0.0;
            v[2 * N + i] = i == 0 ? 1.0 : 0.0;
        }
        if (st_top) *st_top = 0;
        return 0.0;
    }
    const double *st_hat = take_difference(m, s, alpha, st, st_slices, st_top, st_spectrum);
    return generator_of_difference(m, st, st_slices, st_top ? *st_top : 0, st_hat, u, v, weights);
}

}  // namespace stationary
