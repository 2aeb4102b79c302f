// The families with a closed form: white noise, AR(1), fractional Gaussian
// noise, squared and power exponential. O(N), one exp (and one log) per lag.
#include "stationary/family_terms.h"
#include "stationary/family_math.h"

namespace stationary {

using fmath::exp;
using fmath::log;

FamilyStatus acf_white(const double *th, const AcfSink &out)
{
    out.acf[0] += th[0];
    if (out.dacf) out.d(0)[0] = 1.0;
    return family_ok();
}

// acf(k) = s2 phi^k c, c = 1 / ((1 - phi)(1 + phi)) (no cancellation near
// |phi| = 1); phi^k = sign^k exp(k ln|phi|), so its relative error is about
// (1 + k |ln phi|) eps instead of the k eps of a product recursion.
FamilyStatus acf_ar1(const double *th, const AcfSink &out)
{
    const double phi = th[0], s2 = th[1];
    const double c = 1.0 / ((1.0 - phi) * (1.0 + phi));
    const double dc = 2.0 * phi * c * c, d2c = 2.0 * c * c + 8.0 * phi * phi * c * c * c;
    const double ln_abs = phi == 0 ? 0.0 : log(fmath::fabs(phi));
    for (uint32_t k = 0; k < out.N; ++k) {
        // a = phi^k and its derivatives k phi^(k-1), k (k-1) phi^(k-2)
        double pk2 = 0.0;  // phi^(k-2)
        if (k == 2) pk2 = 1.0;
        else if (k > 2 && phi != 0) {
            pk2 = exp((k - 2) * ln_abs);
            if (phi < 0 && (k & 1)) pk2 = -pk2;
        }
        const double pk1 = k == 0 ? 0.0 : (k == 1 ? 1.0 : phi * pk2);
        const double a = k == 0 ? 1.0 : phi * pk1;
        const double da = k * pk1, d2a = static_cast<double>(k) * (k - 1.0) * pk2;
        out.acf[k] += s2 * a * c;
        if (out.dacf) {
            out.d(0)[k] = s2 * (da * c + a * dc);
            out.d(1)[k] = a * c;
        }
        if (out.d2acf) {
            out.set2(0, 0, k, s2 * (d2a * c + 2.0 * da * dc + a * d2c));
            out.set2(0, 1, k, da * c + a * dc);
        }
    }
    return family_ok();
}

// fGn, a = 2H: rho(1) = 2^(a-1) - 1 (by expm1), and for k >= 2 the second
// difference of k^a without cancellation,
//   rho(k) = k^a S(1/k),  S(u) = ((1+u)^a + (1-u)^a - 2) / 2 = sum_j C(a, 2j) u^2j,
// whose terms all have the sign of a (a - 1) for 0 < a < 2: S is summed to
// relative accuracy, and rho vanishes exactly at H = 1/2. The binomial
// coefficients C(a, n) and their first two derivatives in a come once from
// C(a, n) = C(a, n-1) (a - n + 1) / n. Terms to u^2J with u^2J < 1e-18.
FamilyStatus acf_fgn(const double *th, const AcfSink &out)
{
    const double H = th[0], s2 = th[1], a = 2.0 * H;
    const int J = 32;
    double c[2 * J + 1], dc[2 * J + 1], d2c[2 * J + 1];
    c[0] = 1.0;
    dc[0] = 0.0;
    d2c[0] = 0.0;
    for (int n = 1; n <= 2 * J; ++n) {
        const double f = a - n + 1.0;
        c[n] = c[n - 1] * f / n;
        dc[n] = (dc[n - 1] * f + c[n - 1]) / n;
        d2c[n] = (d2c[n - 1] * f + 2.0 * dc[n - 1]) / n;
    }
    const double ln2 = 0.693147180559945309417;
    for (uint32_t k = 0; k < out.N; ++k) {
        double r, dr, d2r;  // rho and its derivatives in a
        if (k == 0) {
            r = 1.0;
            dr = d2r = 0.0;
        } else if (k == 1) {
            r = fmath::expm1((a - 1.0) * ln2);
            dr = ln2 * (1.0 + r);
            d2r = ln2 * dr;
        } else {
            const double lk = log(static_cast<double>(k));
            const double u2 = 1.0 / (static_cast<double>(k) * k);
            int terms = 1 + static_cast<int>(20.8 / lk);
            if (terms > J) terms = J;
            double S = 0, dS = 0, d2S = 0;
            for (int j = terms; j >= 1; --j) {  // Horner in u^2
                S = (S + c[2 * j]) * u2;
                dS = (dS + dc[2 * j]) * u2;
                d2S = (d2S + d2c[2 * j]) * u2;
            }
            const double ka = exp(a * lk);
            r = ka * S;
            dr = ka * (lk * S + dS);
            d2r = ka * (lk * (lk * S + 2.0 * dS) + d2S);
        }
        out.acf[k] += s2 * r;
        if (out.dacf) {
            out.d(0)[k] = 2.0 * s2 * dr;
            out.d(1)[k] = r;
        }
        if (out.d2acf) {
            out.set2(0, 0, k, 4.0 * s2 * d2r);
            out.set2(0, 1, k, 2.0 * dr);
        }
    }
    return family_ok();
}

// rho(k) = exp(-k^2 / (2 l^2)); d rho / dl = rho k^2 / l^3.
FamilyStatus acf_sqexp(const double *th, const AcfSink &out)
{
    const double l = th[0], s2 = th[1];
    for (uint32_t k = 0; k < out.N; ++k) {
        const double z = static_cast<double>(k) / l;
        const double z2 = z * z;
        const double r = exp(-0.5 * z2);
        const double dr = r * z2 / l;
        const double d2r = r * (z2 * z2 - 3.0 * z2) / (l * l);
        out.acf[k] += s2 * r;
        if (out.dacf) {
            out.d(0)[k] = s2 * dr;
            out.d(1)[k] = r;
        }
        if (out.d2acf) {
            out.set2(0, 0, k, s2 * d2r);
            out.set2(0, 1, k, dr);
        }
    }
    return family_ok();
}

// rho(k) = exp(-u), u = (k / l)^alpha = exp(alpha L), L = ln(k / l):
// du/dl = -alpha u / l, du/dalpha = u L, and d^2 rho = rho (du du' - d^2 u).
FamilyStatus acf_powexp(const double *th, const AcfSink &out)
{
    const double l = th[0], alpha = th[1], s2 = th[2];
    for (uint32_t k = 0; k < out.N; ++k) {
        double r = 1.0, du[2] = {0, 0}, d2u[3] = {0, 0, 0};  // d2u: ll, la, aa
        if (k > 0) {
            const double L = log(static_cast<double>(k) / l);
            const double u = exp(alpha * L);
            r = exp(-u);
            du[0] = -alpha * u / l;
            du[1] = u * L;
            d2u[0] = alpha * (alpha + 1.0) * u / (l * l);
            d2u[1] = -(u + alpha * u * L) / l;
            d2u[2] = u * L * L;
        }
        out.acf[k] += s2 * r;
        if (out.dacf) {
            out.d(0)[k] = -s2 * r * du[0];
            out.d(1)[k] = -s2 * r * du[1];
            out.d(2)[k] = r;
        }
        if (out.d2acf) {
            out.set2(0, 0, k, s2 * r * (du[0] * du[0] - d2u[0]));
            out.set2(0, 1, k, s2 * r * (du[0] * du[1] - d2u[1]));
            out.set2(1, 1, k, s2 * r * (du[1] * du[1] - d2u[2]));
            out.set2(0, 2, k, -r * du[0]);
            out.set2(1, 2, k, -r * du[1]);
        }
    }
    return family_ok();
}

}  // namespace stationary
