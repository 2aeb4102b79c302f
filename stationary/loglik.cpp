// Log-likelihood, gradient, solves, Fisher information and the observed
// Hessian, over the refined solves and the product generators.
#include "model_internal.h"
#include "scaling.h"

namespace stationary {

namespace {

constexpr double log_2pi = 1.8378770664093454836;

uint64_t spectrum_doubles(const Model &m) { return (core::fft_spectrum_doubles(m.inverse.L) + 7) / 8 * 8; }

// The spectrum of St_i (not 0).
const double *st_hat_of(const Model &m, uint32_t i)
{
    return m.st_hat ? m.st_hat + spectrum_doubles(m) * nonzero_rank(m, i) : nullptr;
}

// out = St_i v: sliced where the model has St_i's slices; v_hat: v's
// spectrum or null.
void st_times(Model &m, uint32_t i, const double *v, double *out, const double *v_hat)
{
    const uint64_t n = m.N;
    if (m.st_zero[i] != 0.0) {
        for (uint32_t t = 0; t < m.N; ++t) out[t] = 0.0;
        return;
    }
    ensure_st_spectra(m);
    if (m.st_slices && i < sizeof(m.st_top) / sizeof(int)) {
        const uint64_t block = slice_spectrum_doubles(m) * m.slice_levels;
        sliced_product(m, m.st_slices + block * i, m.st_top[i], v, nullptr, nullptr, out);
        return;
    }
    toeplitz_product(m.inverse, m.st + n * nonzero_rank(m, i), st_hat_of(m, i), v, nullptr, nullptr,
                     out, v_hat);
}

// v's spectrum into t.bins3 when the products with St_i go through the FFT
// (once for all of them that are not 0, when there are two or more); else null.
const double *spectrum_for_st(Model &m, const double *v)
{
    core::ToeplitzInverse &t = m.inverse;
    uint32_t products = 0;
    for (uint32_t i = 0; i < m.p; ++i) products += m.st_zero[i] == 0.0 ? 1 : 0;
    if (!m.st_hat || m.st_slices || products < 2) return nullptr;
    for (uint32_t i = 0; i < t.m; ++i) t.real[i] = v[i];
    for (uint32_t i = t.m; i < t.L; ++i) t.real[i] = 0.0;
    core::fft_forward(t.fft, t.real, t.bins3);
    return t.bins3;
}

double largest(const double *v, uint64_t n)
{
    double l = 0.0;
    for (uint64_t i = 0; i < n; ++i)
        if (abs_of(v[i]) > l) l = abs_of(v[i]);
    return l;
}

// (a / s + b) / s for the scale s of the data: a sum of a quadratic and a
// linear term in the scaled data, taken back to the data's own scale.
double unscale(double quadratic, double linear, double inv_s)
{
    return (quadratic * inv_s + linear) * inv_s;
}

}  // namespace

ModelStatus model_solve(Model &m, const double *b, uint32_t k, double *out)
{
    const uint32_t N = m.N;
    double *scaled = core::scratch_alloc(N);
    if (!scaled) return out_of_memory(core::doubles_to_bytes(N));
    for (uint32_t c = 0; c < k; ++c) {
        const double *bc = b + static_cast<uint64_t>(N) * c;
        double *oc = out + static_cast<uint64_t>(N) * c;
        const int e = scale_exponent(largest(bc, N));
        const double s = power_of_two(e), inv_s = power_of_two(-e);
        for (uint32_t i = 0; i < N; ++i) scaled[i] = bc[i] * s;
        solve_refined(m, scaled, oc);
        for (uint32_t i = 0; i < N; ++i) oc[i] = oc[i] * inv_s;
    }
    core::scratch_free(scaled);
    return model_ok();
}

ModelStatus model_loglik(Model &m, const double *e, uint32_t k, const double *dmu, double *ll,
                         double *grad)
{
    // With r = Sigma^-1 e and S_i = alpha_i Sigma + St_i (+ its lag-0 remainder):
    //   r' S_i r = alpha_i r' Sigma r + r' St_i r,
    // exact in the scale part (St_i = 0 for a scale parameter).
    const uint32_t N = m.N, p = m.p;
    const uint64_t n = N;
    double *work = core::scratch_alloc(3 * n + 2 * static_cast<uint64_t>(p));
    if (!work) return out_of_memory(core::doubles_to_bytes(3 * n + 2 * static_cast<uint64_t>(p)));
    double *es = work, *r = es + n, *sr = r + n, *quad_i = sr + n, *lin_i = quad_i + p;
    // One scale for all columns, so that the columns' terms add in range.
    const int ex = scale_exponent(largest(e, n * k));
    const double s = power_of_two(ex), inv_s = power_of_two(-ex);
    double quad = 0.0;
    for (uint32_t i = 0; i < p; ++i) quad_i[i] = lin_i[i] = 0.0;
    for (uint32_t c = 0; c < k; ++c) {
        const double *ec = e + n * c;
        for (uint32_t t = 0; t < N; ++t) es[t] = ec[t] * s;
        solve_refined(m, es, r);
        const double q = dot_accurate(es, r, N);
        quad = quad + q;
        if (!grad) continue;
        // r' Sigma r = e'r - r'rho, rho = e - Sigma r the refinement's last
        // residual: the scale part then matches r' St r to the digits they
        // cancel in (AR(1) near the unit root: 10^4 times r'S r each).
        const double r_sigma_r = q - dot_accurate(r, m.inverse.r, N);
        const double rr = dot_accurate(r, r, N);
        const double *r_hat = spectrum_for_st(m, r);
        for (uint32_t i = 0; i < p; ++i) {
            st_times(m, i, r, sr, r_hat);
            quad_i[i] = quad_i[i] + m.alpha[i] * r_sigma_r +
                        (dot_accurate(r, sr, N) + m.lag0_rest[i] * rr);
            if (dmu) lin_i[i] = lin_i[i] + dot_accurate(dmu + n * i, r, N);
        }
    }
    const double form = quad * inv_s * inv_s;
    *ll = -(static_cast<double>(k) * (static_cast<double>(N) * log_2pi + m.logdet) + form) / 2;
    if (grad)
        for (uint32_t i = 0; i < p; ++i) {
            const double trace_part = static_cast<double>(k) * m.trace[i];
            grad[i] = (unscale(quad_i[i], 2 * lin_i[i], inv_s) - trace_part) / 2;
        }
    core::scratch_free(work);
    if (form - form != 0.0) {
        *ll = -__builtin_huge_val();
        return model_failed(ModelError::overflow, 0.0);
    }
    return model_ok();
}

ModelStatus model_fisher(Model &m, const double *dmu, uint32_t k, double *F)
{
    const uint32_t N = m.N, p = m.p;
    const uint64_t n = N;
    if (p == 0) return model_ok();
    ModelStatus status = fisher_traces(m, F);
    if (status.error != ModelError::none) return status;
    for (uint64_t i = 0; i < static_cast<uint64_t>(p) * p; ++i) F[i] = F[i] / 2;
    if (dmu) {
        double *pd = core::scratch_alloc(n * p);
        if (!pd) return out_of_memory(core::doubles_to_bytes(n * p));
        status = model_solve(m, dmu, p, pd);
        if (status.error == ModelError::none)
            for (uint32_t i = 0; i < p; ++i)
                for (uint32_t j = 0; j < p; ++j)
                    F[i + p * j] = F[i + p * j] + dot_accurate(dmu + n * i, pd + n * j, N);
        core::scratch_free(pd);
        if (status.error != ModelError::none) return status;
    }
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = i; j < p; ++j) {
            const double v = static_cast<double>(k) * ((F[i + p * j] + F[j + p * i]) / 2);
            F[i + p * j] = v;
            F[j + p * i] = v;
        }
    return model_ok();
}

ModelStatus model_hessian(Model &m, const double *e, uint32_t k, const double *dmu,
                          const double *d2mu, double *H)
{
    // H_ij = sum over the columns, r = P e, P = Sigma^-1, z_i = P S_i r, of
    //   (-tr(P S_ij) + tr(P S_i P S_j) + r' S_ij r) / 2 - (S_i r)' z_j
    //   - z_i' dmu_j - dmu_i' z_j - dmu_i' P dmu_j + d2mu_ij' r.
    const uint32_t N = m.N, p = m.p;
    const uint64_t n = N, pp = static_cast<uint64_t>(p) * p;
    if (!m.has_second && p > 0) return model_failed(ModelError::no_second_derivatives, 0.0);
    if (p == 0) return model_ok();
    const uint64_t count = 3 * n + 2 * n * p + n * p + 2 * pp;
    double *work = core::scratch_alloc(count);
    if (!work) return out_of_memory(core::doubles_to_bytes(count));
    double *es = work, *r = es + n, *sij = r + n, *sr = sij + n, *z = sr + n * p,
           *pd = z + n * p, *quad = pd + n * p, *lin = quad + pp;
    ModelStatus status = fisher_traces(m, H);
    if (status.error == ModelError::none && dmu) status = model_solve(m, dmu, p, pd);
    if (status.error != ModelError::none) {
        core::scratch_free(work);
        return status;
    }
    const int ex = scale_exponent(largest(e, n * k));
    const double s = power_of_two(ex), inv_s = power_of_two(-ex);
    for (uint64_t i = 0; i < pp; ++i) quad[i] = lin[i] = 0.0;
    for (uint32_t c = 0; c < k; ++c) {
        for (uint32_t t = 0; t < N; ++t) es[t] = e[n * c + t] * s;
        solve_refined(m, es, r);
        // S_i r = St_i r + alpha_i e (Sigma r = e).
        for (uint32_t i = 0; i < p; ++i) {
            double *sri = sr + n * i;
            st_times(m, i, r, sri, nullptr);
            for (uint32_t t = 0; t < N; ++t) sri[t] = sri[t] + m.alpha[i] * es[t];
            solve_refined(m, sri, z + n * i);
        }
        for (uint32_t i = 0; i < p; ++i)
            for (uint32_t j = 0; j < p; ++j) {
                const double *col = m.d2acf + n * (i + static_cast<uint64_t>(p) * j);
                toeplitz_product(m.inverse, col, nullptr, r, sij);
                quad[i + p * j] = quad[i + p * j] + dot_accurate(r, sij, N) / 2 -
                                  dot_accurate(sr + n * i, z + n * j, N);
                if (dmu)
                    lin[i + p * j] = lin[i + p * j] - dot_accurate(z + n * i, dmu + n * j, N) -
                                     dot_accurate(dmu + n * i, z + n * j, N);
                if (d2mu) lin[i + p * j] = lin[i + p * j] + dot_accurate(d2mu + n * (i + p * j), r, N);
            }
    }
    const double kd = static_cast<double>(k);
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = 0; j < p; ++j) {
            double h = kd * (H[i + p * j] - m.trace_second[i + p * j]) / 2 +
                       unscale(quad[i + p * j], lin[i + p * j], inv_s);
            if (dmu) h = h - kd * dot_accurate(dmu + n * i, pd + n * j, N);
            H[i + p * j] = h;
        }
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = i + 1; j < p; ++j) {
            const double v = (H[i + p * j] + H[j + p * i]) / 2;
            H[i + p * j] = v;
            H[j + p * i] = v;
        }
    core::scratch_free(work);
    return model_ok();
}

}  // namespace stationary
