/*
 * Judges a fitted stationary model and extends it beyond the data. Residuals are whitened by
 * one-step predictors grown from the autocovariance, and the Ljung-Box sum of a series' squared
 * autocorrelations becomes a p-value through the chi-square tail computed here. Forecasting builds
 * the family's autocovariance over observed and future lags together, then hands the two ranges to
 * a temporary model. Series are stored by columns of length N.
 */
#include "stationary/diagnostics.h"

#include "core/scratch.h"
#include "stationary/predictor_step.h"
#include "stationary/family_math.h"

namespace stationary {

bool innovations(const double *acf, uint32_t N, const double *e, uint32_t K, uint32_t order_limit, double *u)
{
    if (N == 0 || !(acf[0] > 0)) return false;
    double *phi = core::scratch_alloc(2ull * N);
    if (!phi) return false;
    double *prev = phi + N;
    // order climbs with t until it reaches m, so order <= t and x[t - j] below never reaches
    // before the start of its series.
    const uint32_t m = order_limit < N ? order_limit : N - 1;
    double v = acf[0];
    uint32_t order = 0;
    bool ok = true;
    for (uint32_t t = 0; t < N && ok; ++t) {
        if (t > 0 && order < m && !predictor_step(acf, ++order, phi, prev, &v)) ok = false;
        const double sd = fmath::sqrt(v);
        for (uint32_t c = 0; c < K; ++c) {
            const double *x = e + static_cast<uint64_t>(N) * c;
            double pred = 0.0;
            for (uint32_t j = 1; j <= order; ++j) pred += phi[j] * x[t - j];
            u[t + static_cast<uint64_t>(N) * c] = (x[t] - pred) / sd;
        }
    }
    core::scratch_free(phi);
    return ok;
}

void sample_acf(const double *x, uint32_t N, uint32_t K, uint32_t lags, double *c)
{
    for (uint32_t h = 0; h < lags && h < N; ++h) {
        double s = 0.0;
        for (uint32_t k = 0; k < K; ++k) {
            const double *xc = x + static_cast<uint64_t>(N) * k;
            for (uint32_t t = 0; t + h < N; ++t) s += xc[t] * xc[t + h];
        }
        // Dividing by N K rather than by the number of products at lag h keeps the sequence
        // nonnegative definite.
        c[h] = s / (static_cast<double>(N) * K);
    }
}

double chi_square_sf(double x, double k)
{
    if (!(x > 0)) return 1.0;
    const double a = 0.5 * k, z = 0.5 * x;
    // The factor z^a e^-z / Gamma(a) that both branches share, formed in logs so that large a or z
    // does not overflow midway.
    const double lead = fmath::exp(a * fmath::log(z) - z - fmath::lgamma(a));
    // The series converges fast on this side, the fraction on the other. For k = 2, x = 2: a = z =
    // 1, the sum tends to e - 1 and the result to e^-1 = 0.368.
    if (z < a + 1.0) {
        // P(a, z) by its series; Q = 1 - P.
        double term = 1.0 / a, sum = term;
        for (int n = 1; n < 1000; ++n) {
            term *= z / (a + n);
            sum += term;
            if (term < sum * 1e-16) break;
        }
        return 1.0 - lead * sum;
    }
    // Q(a, z) by Lentz's continued fraction.
    const double tiny = 1e-300;
    double b = z + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int n = 1; n < 1000; ++n) {
        const double an = -n * (n - a);
        b += 2.0;
        d = an * d + b;
        // A zero denominator is replaced by tiny, as the recurrence divides by both d and c.
        if (fmath::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (fmath::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (fmath::fabs(delta - 1.0) < 1e-16) break;
    }
    return lead * h;
}

void ljung_box(const double *u, uint32_t n, uint32_t lags, uint32_t df, double *Q, double *p_value)
{
    double c0 = 0.0;
    for (uint32_t t = 0; t < n; ++t) c0 += u[t] * u[t];
    double q = 0.0;
    for (uint32_t h = 1; h <= lags && h < n; ++h) {
        double ch = 0.0;
        for (uint32_t t = 0; t + h < n; ++t) ch += u[t] * u[t + h];
        const double r = ch / c0;
        q += r * r / (n - h);
    }
    q *= static_cast<double>(n) * (n + 2.0);
    *Q = q;
    *p_value = df > 0 ? chi_square_sf(q, df) : fmath::quiet_nan();
}

ModelStatus forecast_family(const CovarianceTerms &covname, const double *theta, const double *e, uint32_t N,
                            uint32_t K, uint32_t h, double *f, double *v, FamilyStatus *family_status)
{
    const uint64_t L = static_cast<uint64_t>(N) + h;
    *family_status = family_ok();
    // The sum is taken in 64 bits so that N + h cannot wrap before this test.
    if (L > 0xffffffffULL) return ModelStatus{ModelError::out_of_memory, 0};
    double *acf = core::scratch_alloc(L);
    if (!acf) return ModelStatus{ModelError::out_of_memory, static_cast<double>(core::doubles_to_bytes(L))};
    *family_status = covariance_acf(covname, theta, static_cast<uint32_t>(L), acf, nullptr, nullptr);
    // A family failure comes back with a ModelStatus of none, so the caller must look at
    // family_status too.
    if (family_status->error != FamilyError::none) {
        core::scratch_free(acf);
        return ModelStatus{ModelError::none, 0};
    }
    Model m;
    ModelStatus st = model_create(m, acf, N, nullptr, 0, nullptr);
    if (st.error == ModelError::none) st = model_forecast(m, e, K, acf + N, h, f, v);
    model_free(m);
    core::scratch_free(acf);
    return st;
}

}  // namespace stationary
