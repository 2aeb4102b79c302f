#include "toeplitz_path.h"

#include "levinson_durbin.h"

namespace core {

double toeplitz_eta_limit(uint32_t L)
{
    double log2_L = 1.0;
    for (uint32_t n = L; n > 1; n >>= 1) log2_L = log2_L + 1.0;
    return 16.0 * log2_L * 2.220446049250313e-16;
}

namespace {

// x := x + A^-1 (e_0 - A x), with A^-1 in the form of the current x.
void refine_x(ToeplitzInverse &t, double *x)
{
    toeplitz_times(t, t.a_hat, x, t.r);
    for (uint32_t i = 0; i < t.m; ++i) t.r[i] = (i == 0 ? 1.0 : 0.0) - t.r[i];
    apply_inverse(t, t.r, t.d);
    for (uint32_t i = 0; i < t.m; ++i) x[i] = x[i] + t.d[i];
    toeplitz_inverse_update_x(t);
}

double eta_of_x(ToeplitzInverse &t, const double *x)
{
    for (uint32_t i = 0; i < t.m; ++i) t.c[i] = i == 0 ? 1.0 : 0.0;
    return backward_error(t, t.c, x);
}

// The superfast engine's factorization; false when it is not available or
// failed, and then Levinson-Durbin takes over.
bool superfast_factor(const double *, uint32_t, double *, ToeplitzFactor &, ScratchStatus &status)
{
    status = scratch_ok();
    return false;
}

}  // namespace

ScratchStatus toeplitz_prepare(const double *a, const double *b, uint32_t m, double *x,
                               ToeplitzInverse &t, ToeplitzFactor &f)
{
    f = ToeplitzFactor{0.0, 0, 0.0, toeplitz_levinson};
    ScratchStatus status = scratch_ok();
    const bool superfast = m >= toeplitz_superfast_from && superfast_factor(a, m, x, f, status);
    if (!status.ok) return status;
    if (!superfast) levinson_durbin(a, m, &f.logdet, &f.neg_pivots, x);
    status = toeplitz_inverse_init(t, a, x, b, m);
    if (!status.ok) return status;
    f.eta_x = eta_of_x(t, x);
    if (!superfast) return status;
    const double limit = toeplitz_eta_limit(t.L);
    if (f.eta_x > limit) {
        refine_x(t, x);
        f.eta_x = eta_of_x(t, x);
    }
    if (f.eta_x > limit) {
        if (m <= toeplitz_fallback_upto) {
            levinson_durbin(a, m, &f.logdet, &f.neg_pivots, x);
            toeplitz_inverse_update_x(t);
            f.eta_x = eta_of_x(t, x);
            f.path = toeplitz_levinson;
        } else {
            f.path = toeplitz_unverified;
        }
    }
    return status;
}

}  // namespace core
