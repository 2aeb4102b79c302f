// Forecasts of the next h values and their error variances.
#include "model_internal.h"
#include "scaling.h"

namespace stationary {

ModelStatus model_forecast(Model &m, const double *e, uint32_t k, const double *acf_ahead,
                           uint32_t h, double *f, double *v)
{
    // Value N + j against observation t: covariance acf at lag N + j - t,
    // c_j = (acf_{N+j}, .., acf_{j+1}) in t = 0 .. N-1. f_jc = c_j' Sigma^-1 e_c
    // (one refined solve per series), v_j = acf_0 - c_j' Sigma^-1 c_j (one
    // per step). O((k + h) N log N + h k N).
    const uint32_t N = m.N;
    const uint64_t n = N;
    double *work = core::scratch_alloc(3 * n);
    if (!work) return out_of_memory(core::doubles_to_bytes(3 * n));
    double *c = work, *w = c + n, *r = w + n;
    for (uint32_t j = 0; j < h; ++j) {
        for (uint32_t t = 0; t < N; ++t) {
            const uint64_t lag = n + j - t;
            c[t] = lag < n ? m.acf[lag] : acf_ahead[lag - n];
        }
        ModelStatus status = model_solve(m, c, 1, w);
        if (status.error != ModelError::none) {
            core::scratch_free(work);
            return status;
        }
        v[j] = m.acf[0] - dot_accurate(c, w, N);
        for (uint32_t col = 0; col < k; ++col) f[j + static_cast<uint64_t>(h) * col] = 0.0;
    }
    for (uint32_t col = 0; col < k; ++col) {
        // The forecast is linear in the data: each series is brought to
        // [1, 2) by a power of two before the solve and the products, and
        // taken back after them, so that data near the overflow threshold
        // give their (finite) forecasts and data in range the same bits.
        const double *ec = e + n * col;
        double largest = 0;
        for (uint32_t t = 0; t < N; ++t) {
            const double a = ec[t] < 0 ? -ec[t] : ec[t];
            if (a > largest) largest = a;
        }
        const int ex = scale_exponent(largest);
        const double s = power_of_two(ex), inv_s = power_of_two(-ex);
        for (uint32_t t = 0; t < N; ++t) w[t] = ec[t] * s;
        ModelStatus status = model_solve(m, w, 1, r);
        if (status.error != ModelError::none) {
            core::scratch_free(work);
            return status;
        }
        for (uint32_t j = 0; j < h; ++j) {
            for (uint32_t t = 0; t < N; ++t) {
                const uint64_t lag = n + j - t;
                c[t] = lag < n ? m.acf[lag] : acf_ahead[lag - n];
            }
            f[j + static_cast<uint64_t>(h) * col] = dot_accurate(c, r, N) * inv_s;
        }
    }
    core::scratch_free(work);
    for (uint32_t j = 0; j < h; ++j)
        if (!(v[j] > 0)) return model_failed(ModelError::forecast_not_positive, j + 1.0);
    return model_ok();
}

}  // namespace stationary
