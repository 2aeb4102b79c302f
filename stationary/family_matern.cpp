// Matern: rho(k) = 2^(1-nu) / Gamma(nu) z^nu K_nu(z), z = sqrt(2 nu) k / l,
// with exact derivatives in nu and l, 0 < nu <= 100.
//
// K_nu and its derivatives in nu and z all come from one quadrature of
//   K_mu(z) = int_0^inf exp(-z cosh t) cosh(mu t) dt
// (and t sinh(mu t), t^2 cosh(mu t), cosh t cosh(mu t) under the integral),
// by the trapezoidal rule, which converges geometrically for these entire,
// even integrands: with step h the error is about exp(-2 pi^2 / (3 h)) 2^nu
// (for z <= 25, h = 0.1) or exp(-2 pi^2 / (h^2 z)) (h <= 0.5 / sqrt(z)),
// both below 1e-17 of K. Each node's weight is exp(nu t - z (cosh t - 1)
// - shift), shift its maximum over t, so nothing overflows or underflows; the
// log-derivatives are ratios of the integrals. The z-derivative of ln(z^nu
// K_nu) is -K_(nu-1) / K_nu, taken from its own integral without cancellation.
// The sums stop once the terms fall below 1e-18 of the sums. Cost about 100
// exp per lag. Accuracy (tests/families, against mpmath): rho within 2e-15
// relative at nu <= 3 (7e-13 at nu = 12); the derivatives within 2e-14 of
// the largest of their column at nu <= 1.5, except where that column is small:
// d/dnu ~ z^(2 nu) at small z carries an absolute error of a few 1e-15 s2
// (the cancellation in d ln K_nu / d nu), 1e-11 of the column at l = 3000.
#include "core/scratch.h"
#include "stationary/family_terms.h"
#include "stationary/family_math.h"

namespace stationary {

namespace {

const double finest_step = 0.1 / 16;  // levels 0.1, 0.05, ..., 0.1 / 16
const double t_max = 40.0;

// cosh t - 1 = 2 sinh(t/2)^2, without cancellation.
double cosh_minus_one(double t)
{
    const double e = fmath::expm1(0.5 * t);
    const double s = 0.5 * (e + e / (e + 1.0));
    return 2.0 * s * s;
}

}  // namespace

FamilyStatus acf_matern(const double *th, const AcfSink &out)
{
    const double nu = th[0], l = th[1], s2 = th[2];
    const double x1 = fmath::sqrt(2.0 * nu) / l;  // z at lag 1
    if (out.N > 1 && x1 < 1e-12) return FamilyStatus{FamilyError::bad_parameter, 1};
    const uint32_t T = static_cast<uint32_t>(t_max / finest_step) + 1;
    // Per node: t, cosh t - 1, and (for mu = nu, nu - 1) cosh(mu t), sinh(mu t) over exp(nu t).
    double *tab = core::scratch_alloc(6ull * T);
    if (!tab) return FamilyStatus{FamilyError::out_of_memory, static_cast<double>(core::doubles_to_bytes(6ull * T))};
    double *tt = tab, *cm = tab + T, *wc = tab + 2 * T, *ws = tab + 3 * T, *wcm = tab + 4 * T, *wsm = tab + 5 * T;
    for (uint32_t j = 0; j < T; ++j) {
        const double t = j * finest_step;
        tt[j] = t;
        cm[j] = cosh_minus_one(t);
        const double e2 = fmath::exp(-2.0 * nu * t);
        wc[j] = 0.5 * (1.0 + e2);
        ws[j] = -0.5 * fmath::expm1(-2.0 * nu * t);
        const double et = fmath::exp(-t), e2m = fmath::exp(-2.0 * (nu - 1.0) * t);
        wcm[j] = 0.5 * et * (1.0 + e2m);
        wsm[j] = -0.5 * et * fmath::expm1(-2.0 * (nu - 1.0) * t);
    }
    const double ln2 = 0.693147180559945309417;
    const double lc = (1.0 - nu) * ln2 - fmath::lgamma(nu);
    const double psi = fmath::digamma(nu), psi1 = fmath::trigamma(nu);
    for (uint32_t k = 0; k < out.N; ++k) {
        double r = 1.0, F[2] = {0, 0}, FF[3] = {0, 0, 0};  // rho, its log-gradient, log-Hessian (nn, nl, ll)
        if (k > 0) {
            const double x = x1 * k;
            uint32_t stride = 16;  // level 0: h = 0.1
            if (x > 25.0) {
                const double hmax = 0.5 / fmath::sqrt(x);
                while (stride > 1 && stride * finest_step > hmax) stride /= 2;
            }
            const double h = stride * finest_step;
            const double ts = fmath::asinh(nu / x);
            const double shift = nu * ts - x * cosh_minus_one(ts);
            double I0 = 0, I1 = 0, I2 = 0, J0 = 0, Im = 0, Ism = 0, Jm = 0;
            for (uint32_t j = 0; j < T; j += stride) {
                const double t = tt[j];
                const double e = fmath::exp(nu * t - x * cm[j] - shift) * (j == 0 ? 0.5 : 1.0);
                const double ch = cm[j] + 1.0;
                I0 += e * wc[j];
                I1 += e * t * ws[j];
                I2 += e * t * t * wc[j];
                J0 += e * ch * wc[j];
                Im += e * wcm[j];
                Ism += e * t * wsm[j];
                Jm += e * ch * wcm[j];
                if (t > ts && e * ch * (1.0 + t * t) < 1e-18 * (I0 + I2 + J0)) break;
            }
            const double lx = fmath::log(x);
            const double f = lc + nu * lx + (fmath::log(h * I0) + shift - x);
            r = fmath::exp(f);
            const double q1 = I1 / I0, qm = Im / I0;
            const double f_n = -ln2 - psi + lx + q1;
            const double f_x = -qm;
            const double f_nn = -psi1 + I2 / I0 - q1 * q1;
            const double f_nx = -Ism / I0 + qm * q1;
            const double f_xx = Jm / I0 - qm * (J0 / I0);
            const double x_n = x / (2.0 * nu), x_l = -x / l;
            const double x_nn = -x / (4.0 * nu * nu), x_nl = -x / (2.0 * nu * l), x_ll = 2.0 * x / (l * l);
            F[0] = f_n + f_x * x_n;
            F[1] = f_x * x_l;
            FF[0] = f_nn + 2.0 * f_nx * x_n + f_xx * x_n * x_n + f_x * x_nn;
            FF[1] = f_nx * x_l + f_xx * x_n * x_l + f_x * x_nl;
            FF[2] = f_xx * x_l * x_l + f_x * x_ll;
        }
        out.acf[k] += s2 * r;
        if (out.dacf) {
            out.d(0)[k] = s2 * r * F[0];
            out.d(1)[k] = s2 * r * F[1];
            out.d(2)[k] = r;
        }
        if (out.d2acf) {
            out.set2(0, 0, k, s2 * r * (FF[0] + F[0] * F[0]));
            out.set2(0, 1, k, s2 * r * (FF[1] + F[0] * F[1]));
            out.set2(1, 1, k, s2 * r * (FF[2] + F[1] * F[1]));
            out.set2(0, 2, k, r * F[0]);
            out.set2(1, 2, k, r * F[1]);
        }
    }
    core::scratch_free(tab);
    return family_ok();
}

}  // namespace stationary
