#include "toeplitz_path.h"

#include "levinson_durbin.h"
#include "superfast_schur.h"

namespace core {

double toeplitz_eta_limit(uint32_t L)
{
    double log2_L = 1.0;
    for (uint32_t n = L; n > 1; n >>= 1) log2_L = log2_L + 1.0;
    return 16.0 * log2_L * 2.220446049250313e-16;
}

namespace {

double magnitude(double v) { return v < 0 ? -v : v; }

// The backward error of x as the solution of A x = e_0, with t.r = e_0 - A x.
// Above direct_product_upto A x is formed as backward_error forms it (the
// spectrum of x times that of A, one inverse transform, scaled by 1/L), from
// t.x_hat, which holds the spectrum of this x: the same bits, one transform
// of L fewer.
double eta_of_x(ToeplitzInverse &t, const double *x)
{
    const uint32_t m = t.m;
    if (m <= direct_product_upto || x != t.x) {
        for (uint32_t i = 0; i < m; ++i) t.c[i] = i == 0 ? 1.0 : 0.0;
        return backward_error(t, t.c, x);
    }
    const uint32_t L = t.L;
    for (uint32_t k = 0; k <= L / 2; ++k) {
        const double pr = t.a_hat[2 * k], pi = t.a_hat[2 * k + 1];
        const double qr = t.x_hat[2 * k], qi = t.x_hat[2 * k + 1];
        t.bins[2 * k] = pr * qr - pi * qi;
        t.bins[2 * k + 1] = pr * qi + pi * qr;
    }
    fft_inverse(t.fft, t.bins, t.real);
    const double scale = 1.0 / static_cast<double>(L);
    double r_norm = 0.0, x_norm = 0.0;
    for (uint32_t i = 0; i < m; ++i) {
        t.r[i] = (i == 0 ? 1.0 : 0.0) - t.real[i] * scale;
        if (magnitude(t.r[i]) > r_norm) r_norm = magnitude(t.r[i]);
        if (magnitude(x[i]) > x_norm) x_norm = magnitude(x[i]);
    }
    const double norm = t.norm_a * x_norm + 1.0;
    return norm > 0 ? r_norm / norm : r_norm;
}

// x := x + A^-1 (e_0 - A x), with A^-1 in the form of the current x, when
// that lowers eta (the backward error of x, updated); else x is left as it was.
// t.r holds e_0 - A x from eta_of_x. The superfast x is not refined when eta
// is already at the rounding of one product of length L (log2(L) eps), which
// saves 10 of the check's 12 transforms of L. Levinson-Durbin's x always is:
// at the same eta its correction still mattered (the gap model's variance,
// Gaussian kernel at condition 1e8, N = 60: 6.9 against 4 n eps kappa).
void refine_x(ToeplitzInverse &t, double *x, double &eta, bool superfast)
{
    const uint32_t m = t.m;
    if (superfast && eta <= toeplitz_eta_limit(t.L) / 16.0) return;
    apply_inverse(t, t.r, t.d);
    for (uint32_t i = 0; i < m; ++i) {
        const double old = x[i];
        x[i] = old + t.d[i];
        t.d[i] = old;
    }
    toeplitz_inverse_update_x(t);
    const double refined = eta_of_x(t, x);
    if (refined < eta) {
        eta = refined;
        return;
    }
    for (uint32_t i = 0; i < m; ++i) x[i] = t.d[i];
    toeplitz_inverse_update_x(t);
}

// The superfast engine's factorization: ln|det A|, the negative pivots and x,
// worked out in `block`.
ScratchStatus superfast_factor(const double *a, uint32_t m, double *x, ToeplitzFactor &f,
                               double *block)
{
    ToeplitzFactors factors{0.0, 0};
    const ScratchStatus status = superfast_toeplitz(a, m, &factors, x, nullptr, 0, block);
    f.logdet = factors.logdet;
    f.neg_pivots = factors.neg_pivots;
    f.path = toeplitz_superfast;
    return status;
}

}  // namespace

ScratchStatus toeplitz_prepare(const double *a, const double *b, uint32_t m, double *x,
                               ToeplitzInverse &t, ToeplitzFactor &f)
{
    f = ToeplitzFactor{0.0, 0, 0.0, toeplitz_levinson};
    const bool superfast = m >= toeplitz_superfast_from;
    ScratchStatus status = scratch_ok();
    // One block for the engine and then the products: the pages the engine
    // touched serve the products (a first touch costs about 0.6 s per GiB).
    double *block = nullptr;
    if (superfast) {
        const uint64_t products = toeplitz_inverse_doubles(m, b != nullptr);
        const uint64_t engine = superfast_scratch_doubles(m, 0);
        const uint64_t count = products > engine ? products : engine;
        if (products == 0) return scratch_failed(UINT64_MAX);
        block = fft_alloc(count);
        if (!block) return scratch_failed(doubles_to_bytes(count));
        status = superfast_factor(a, m, x, f, block);
        if (!status.ok) {
            fft_free(block);
            return status;
        }
    } else {
        levinson_durbin(a, m, &f.logdet, &f.neg_pivots, x);
    }
    status = toeplitz_inverse_init(t, a, x, b, m, block);
    if (!status.ok) return status;
    // x is refined once, kept when that lowers its backward error: the traces
    // are read from x directly (on the Gaussian kernel at condition 1e10 it
    // takes trace(A^-1) from 1e-6 to 3e-7 relative error; at 5e6, m = 1201,
    // on i386, from 56 to 29 times Cholesky's error). 12 transforms of 2m,
    // 2 when the superfast x is already at rounding level (refine_x).
    // The guard reads the backward error of x as the factorization gave it:
    // the pivots came with that x, not with the refined one, which a single
    // correction brings to rounding level also where the pivots are wrong.
    f.eta_x = eta_of_x(t, x);
    const double eta_factored = f.eta_x;
    refine_x(t, x, f.eta_x, superfast);
    if (!superfast) return status;
    const double limit = toeplitz_eta_limit(t.L);
    if (eta_factored > limit) {
        if (m <= toeplitz_fallback_upto) {
            levinson_durbin(a, m, &f.logdet, &f.neg_pivots, x);
            toeplitz_inverse_update_x(t);
            f.eta_x = eta_of_x(t, x);
            refine_x(t, x, f.eta_x, false);
            f.path = toeplitz_levinson;
        } else {
            f.path = toeplitz_unverified;
        }
    }
    return status;
}

}  // namespace core
