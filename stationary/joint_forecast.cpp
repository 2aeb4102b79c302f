// Forecasts of d jointly stationary series h steps past their N values.
//
// With C_l (dN x d) the covariance of the observed values with x(N + l),
// block t equal to Gamma(N + l - t)', the best linear predictor and its
// error covariance are
//   f_l = C_l' Sigma^-1 e = sum_t Gamma(N + l - t) r_t,   r = Sigma^-1 e,
//   V_l = Gamma(0) - C_l' Sigma^-1 C_l,
// one solve per realization and d per step (block Gohberg-Semencul form).
#include "stationary/dense_cholesky.h"
#include "stationary/joint.h"

#include "core/scratch.h"

namespace stationary {

StructuredStatus joint_forecast(JointModel &j, const double *ahead, uint32_t h, const double *e, uint32_t k,
                                double *f, double *V)
{
    const uint32_t d = j.d, N = j.N, dd = d * d;
    const uint64_t n = static_cast<uint64_t>(d) * N;
    const uint64_t count = 3 * n + dd;
    double *work = core::scratch_alloc(count);
    if (!work) return structured_failed(StructuredError::out_of_memory, static_cast<double>(core::doubles_to_bytes(count)));
    double *y = work, *u = y + n, *r = u + n, *chol = r + n;
    // Gamma(m), m = 1 .. N + h - 1.
    auto lag = [&](uint64_t m) { return m < N ? j.lags + m * dd : ahead + (m - N) * dd; };
    for (uint32_t c = 0; c < k; ++c) {
        for (uint32_t a = 0; a < d; ++a)
            for (uint32_t t = 0; t < N; ++t) y[static_cast<uint64_t>(t) * d + a] = e[t + (static_cast<uint64_t>(c) * d + a) * N];
        joint_apply_inverse(j, y, u, r);
        for (uint32_t l = 0; l < h; ++l)
            for (uint32_t a = 0; a < d; ++a) {
                double sum = 0.0;
                for (uint32_t t = 0; t < N; ++t) {
                    const double *G = lag(static_cast<uint64_t>(N) + l - t);
                    for (uint32_t b = 0; b < d; ++b) sum = sum + G[a + b * d] * r[static_cast<uint64_t>(t) * d + b];
                }
                f[l + (static_cast<uint64_t>(c) * d + a) * h] = sum;
            }
    }
    StructuredStatus status = structured_ok();
    for (uint32_t l = 0; l < h && status.error == StructuredError::none; ++l) {
        double *Vl = V + static_cast<uint64_t>(l) * dd;
        for (uint32_t i = 0; i < dd; ++i) Vl[i] = j.lags[i];
        for (uint32_t c = 0; c < d; ++c) {
            // y = C_l e_c: block t is column c of Gamma(N + l - t)'.
            for (uint32_t t = 0; t < N; ++t) {
                const double *G = lag(static_cast<uint64_t>(N) + l - t);
                for (uint32_t b = 0; b < d; ++b) y[static_cast<uint64_t>(t) * d + b] = G[c + b * d];
            }
            joint_apply_inverse(j, y, u, r);
            for (uint32_t a = 0; a < d; ++a) {
                double sum = 0.0;
                for (uint32_t t = 0; t < N; ++t) {
                    const double *G = lag(static_cast<uint64_t>(N) + l - t);
                    for (uint32_t b = 0; b < d; ++b) sum = sum + G[a + b * d] * r[static_cast<uint64_t>(t) * d + b];
                }
                Vl[a + c * d] = Vl[a + c * d] - sum;
            }
        }
        for (uint32_t c = 0; c < d; ++c)
            for (uint32_t a = c + 1; a < d; ++a) Vl[a + c * d] = Vl[c + a * d] = 0.5 * (Vl[a + c * d] + Vl[c + a * d]);
        for (uint32_t i = 0; i < dd; ++i) chol[i] = Vl[i];
        if (cholesky_lower(chol, d) != d) status = structured_failed(StructuredError::not_positive_definite, l);
    }
    core::scratch_free(work);
    return status;
}

}  // namespace stationary
