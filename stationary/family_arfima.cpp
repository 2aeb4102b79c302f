// ARFIMA(p, d, q): phi(B) (1 - B)^d x = theta(B) e, var e = s2, |d| < 1/2.
//
// x is the AR filter 1/phi(B) applied to w = theta(B) (1 - B)^-d e, so its
// autocovariance is the two-sided convolution of theirs:
//   gamma_x(k) = s2 sum_(|j| <= M) A(|j|) B(k - j),
// A the unit AR(p) autocovariance (family_arma.cpp), B the one of w:
//   B(k) = sum_(|j| <= q) c_|j| F(|k - j|),  c_j = sum_i theta_i theta_(i+j),
//   F(0) = Gamma(1 - 2d) / Gamma(1 - d)^2,  F(k) = F(0) d/(1-d) prod_(m=2..k) (m-1+d)/(m-d).
// The product is summed as exp of a compensated sum of log1p(-(1-2d)/(m-d)),
// so F(k) keeps a relative error of a few eps (times ln k) at any lag, and
// its d-derivatives come from the same sums. M is the lag beyond which A and
// its derivatives are below 1e-19 of their largest value (doubled until
// they are); the convolution is one FFT product per derivative, length
// fft_size(N + 2M): O((N + M) log(N + M)) for p > 0, O(N q) for p = 0.
// Accuracy: F and B to a few eps relative (the lgamma of F(0) within 4e-15);
// the FFT convolution to about eps log2(L) of gamma_x(0) absolute.
#include "core/fft.h"
#include "core/scratch.h"
#include "stationary/family_terms.h"
#include "stationary/family_math.h"

namespace stationary {

namespace {

FamilyStatus no_memory(uint64_t doubles)
{
    return FamilyStatus{FamilyError::out_of_memory, static_cast<double>(core::doubles_to_bytes(doubles))};
}

// Kahan's compensated sum.
struct Sum {
    double s = 0.0, c = 0.0;
    void add(double x)
    {
        const double y = x - c;
        const double t = s + y;
        c = (t - s) - y;
        s = t;
    }
};

// F, dF/dd, d2F/dd2 at lags 0 .. n-1.
void fractional_acf(double d, uint32_t n, double *F, double *dF, double *d2F)
{
    const double l0 = fmath::lgamma(1.0 - 2.0 * d) - 2.0 * fmath::lgamma(1.0 - d);
    const double g1 = -2.0 * fmath::digamma(1.0 - 2.0 * d) + 2.0 * fmath::digamma(1.0 - d);
    const double g2 = 4.0 * fmath::trigamma(1.0 - 2.0 * d) - 2.0 * fmath::trigamma(1.0 - d);
    const double v0 = fmath::exp(l0), v1 = v0 * g1, v2 = v0 * (g2 + g1 * g1);
    F[0] = v0;
    dF[0] = v1;
    d2F[0] = v2;
    if (n < 2) return;
    // u = F(0) d / (1 - d) and its derivatives
    const double e = 1.0 - d;
    const double r = d / e, r1 = 1.0 / (e * e), r2 = 2.0 / (e * e * e);
    const double u = v0 * r, u1 = v1 * r + v0 * r1, u2 = v2 * r + 2.0 * v1 * r1 + v0 * r2;
    const double c = 1.0 - 2.0 * d;
    Sum S, S1, S2;
    for (uint32_t k = 1; k < n; ++k) {
        if (k >= 2) {
            const double a = k - 1.0 + d, b = k - d;
            S.add(fmath::log1p(-c / b));
            S1.add(1.0 / a + 1.0 / b);
            S2.add(1.0 / (b * b) - 1.0 / (a * a));
        }
        const double P = fmath::exp(S.s), P1 = P * S1.s, P2 = P * (S2.s + S1.s * S1.s);
        F[k] = u * P;
        dF[k] = u1 * P + u * P1;
        d2F[k] = u2 * P + 2.0 * u1 * P1 + u * P2;
    }
}

// The buffers of one evaluation, freed together.
struct Buffers {
    double *block[8] = {};
    int count = 0;
    double *take(uint64_t n)
    {
        double *b = core::scratch_alloc(n);
        if (b) block[count++] = b;
        return b;
    }
    ~Buffers()
    {
        for (int i = 0; i < count; ++i) core::scratch_free(block[i]);
    }
};

}  // namespace

FamilyStatus acf_arfima(uint32_t p, uint32_t q, const double *th, const AcfSink &out)
{
    const uint32_t N = out.N, nb = q + 1, nt = p + q + 1;  // B's variables: d, theta
    const double *phi = th, d = th[p], *theta = th + p + 1, s2 = th[p + q + 1];
    const bool first = out.dacf != nullptr, second = out.d2acf != nullptr;
    Buffers buf;

    // The AR part and its reach M.
    uint32_t M = 0;
    double *A = nullptr;  // columns: value, p first, p x p second derivatives
    if (p > 0) {
        for (uint32_t len = 64;; len *= 2) {
            if (len > (1u << 20)) return FamilyStatus{FamilyError::too_persistent, 0};
            Buffers trial;
            const uint64_t n = static_cast<uint64_t>(len) * (1 + p + p * p);
            double *blk = trial.take(n);
            if (!blk) return no_memory(n);
            const AcfSink ar{len, p, 0, blk, blk + len, blk + static_cast<uint64_t>(len) * (1 + p)};
            FamilyStatus st = arma_unit_acf(p, 0, phi, nullptr, ar);
            if (st.error != FamilyError::none) return st;
            bool decayed = true;
            for (uint32_t col = 0; col < 1 + p + p * p && decayed; ++col) {
                const double *x = blk + static_cast<uint64_t>(len) * col;
                double big = 0.0, tail = 0.0;
                for (uint32_t k = 0; k < len; ++k) {
                    const double a = fmath::fabs(x[k]);
                    if (a > big) big = a;
                    if (k + p + 1 >= len && a > tail) tail = a;
                }
                if (tail > 1e-19 * big) decayed = false;
            }
            if (decayed) {
                M = len - 1;
                A = buf.take(n);
                if (!A) return no_memory(n);
                for (uint64_t i = 0; i < n; ++i) A[i] = blk[i];
                break;
            }
        }
    }

    // B at lags 0 .. nB-1 (to N-1+M), F to nB-1+q.
    const uint32_t nB = N + M, nF = nB + q;
    double *F = buf.take(3ull * nF);
    double *B = buf.take(static_cast<uint64_t>(nB) * (1 + nb + nb * nb));
    if (!F || !B) return no_memory(3ull * nF + static_cast<uint64_t>(nB) * (1 + nb + nb * nb));
    double *dF = F + nF, *d2F = F + 2ull * nF;
    fractional_acf(d, nF, F, dF, d2F);
    double cj[max_order + 1], dc[max_order + 1][max_order], d2c[max_order + 1][max_order][max_order];
    auto th0 = [&](uint32_t i) { return i == 0 ? 1.0 : theta[i - 1]; };
    for (uint32_t j = 0; j <= q; ++j) {
        cj[j] = 0.0;
        for (uint32_t i = 0; i + j <= q; ++i) cj[j] += th0(i) * th0(i + j);
        for (uint32_t a = 1; a <= q; ++a) {
            dc[j][a - 1] = (a + j <= q ? th0(a + j) : 0.0) + (a >= j ? th0(a - j) : 0.0);
            for (uint32_t b = 1; b <= q; ++b)
                d2c[j][a - 1][b - 1] = (b == a + j ? 1.0 : 0.0) + (a >= j && b == a - j ? 1.0 : 0.0);
        }
    }
    // B columns: value, d/dv for v = 0 (d), 1..q (theta), then d2/(dv dw).
    const AcfSink bs{nB, nb, 0, B, B + nB, B + static_cast<uint64_t>(nB) * (1 + nb)};
    for (uint32_t k = 0; k < nB; ++k) {
        double v = 0, vd = 0, vdd = 0, vt[max_order] = {}, vdt[max_order] = {}, vtt[max_order][max_order] = {};
        for (uint32_t j = 0; j <= q; ++j) {
            for (int sgn = (j == 0 ? 1 : -1); sgn <= 1; sgn += 2) {
                const int64_t lag = static_cast<int64_t>(k) - sgn * static_cast<int64_t>(j);
                const uint32_t L = static_cast<uint32_t>(lag < 0 ? -lag : lag);
                v += cj[j] * F[L];
                vd += cj[j] * dF[L];
                vdd += cj[j] * d2F[L];
                for (uint32_t a = 0; a < q; ++a) {
                    vt[a] += dc[j][a] * F[L];
                    vdt[a] += dc[j][a] * dF[L];
                    for (uint32_t b = 0; b < q; ++b) vtt[a][b] += d2c[j][a][b] * F[L];
                }
            }
        }
        B[k] = v;
        bs.d(0)[k] = vd;
        bs.set2(0, 0, k, vdd);
        for (uint32_t a = 0; a < q; ++a) {
            bs.d(1 + a)[k] = vt[a];
            bs.set2(0, 1 + a, k, vdt[a]);
            for (uint32_t b = 0; b < q; ++b) bs.d2(1 + a, 1 + b)[k] = vtt[a][b];
        }
    }

    // The unit autocovariance and its derivatives in (phi, d, theta) at lags
    // 0 .. N-1 into column c of a scratch "unit" sink, then scaled by s2.
    const uint64_t nu = static_cast<uint64_t>(N) * (1 + nt + nt * nt);
    double *U = buf.take(nu);
    if (!U) return no_memory(nu);
    const AcfSink us{N, nt, 0, U, U + N, U + static_cast<uint64_t>(N) * (1 + nt)};
    if (p == 0) {
        for (uint32_t k = 0; k < N; ++k) {
            U[k] = B[k];
            for (uint32_t a = 0; a < nb; ++a) {
                us.d(a)[k] = bs.d(a)[k];
                for (uint32_t b = 0; b < nb; ++b) us.d2(a, b)[k] = bs.d2(a, b)[k];
            }
        }
    } else {
        const uint32_t L = core::fft_size(static_cast<uint64_t>(N) + 2ull * M);
        // Every buffer of the block at a multiple of 8 doubles (the plans' alignment).
        const uint64_t ns = (core::fft_spectrum_doubles(L) + 7) & ~static_cast<uint64_t>(7);
        const uint32_t na = 1 + p + p * p, nbc = 1 + nb + nb * nb;
        core::FftPlan *plan = nullptr;
        if (L == 0 || !core::fft_plan_create(L, &plan).ok) return no_memory(ns);
        double *covname = core::fft_alloc(ns * (na + nbc) + 2ull * ns + L);
        if (!covname) {
            core::fft_plan_destroy(plan);
            return no_memory(ns * (na + nbc + 2) + L);
        }
        double *work = covname + ns * (na + nbc), *prod = work + ns, *real = prod + ns;
        // a[i] = A(|i - M|), i = 0 .. 2M; b[l] = B(|l - M|), l = 0 .. N+2M-1.
        for (uint32_t col = 0; col < na; ++col) {
            const double *x = A + static_cast<uint64_t>(M + 1) * col;
            for (uint32_t i = 0; i < L; ++i) real[i] = 0.0;
            for (uint32_t i = 0; i <= 2 * M; ++i) real[i] = x[i > M ? i - M : M - i];
            core::fft_forward(plan, real, covname + ns * col);
        }
        for (uint32_t col = 0; col < nbc; ++col) {
            const double *x = B + static_cast<uint64_t>(nB) * col;
            for (uint32_t i = 0; i < L; ++i) real[i] = 0.0;
            for (uint32_t l = 0; l < N + 2 * M; ++l) real[l] = x[l > M ? l - M : M - l];
            core::fft_forward(plan, real, covname + ns * (na + col));
        }
        // out = lags 0 .. N-1 of the convolution of A column ca and B column cb.
        auto convolve = [&](uint32_t ca, uint32_t cb, double *dst) {
            const double *x = covname + ns * ca, *y = covname + ns * (na + cb);
            for (uint64_t i = 0; i < ns; i += 2) {
                prod[i] = x[i] * y[i] - x[i + 1] * y[i + 1];
                prod[i + 1] = x[i] * y[i + 1] + x[i + 1] * y[i];
            }
            core::fft_inverse(plan, prod, real);
            for (uint32_t k = 0; k < N; ++k) dst[k] = real[k + 2 * M] / L;
        };
        // Columns of A: 0 value, 1 + i first, 1 + p + i + p j second; of B likewise with nb.
        convolve(0, 0, U);
        for (uint32_t i = 0; i < p; ++i) convolve(1 + i, 0, us.d(i));
        for (uint32_t b = 0; b < nb; ++b) convolve(0, 1 + b, us.d(p + b));
        if (second) {
            for (uint32_t j = 0; j < p; ++j)
                for (uint32_t i = 0; i <= j; ++i) {
                    convolve(1 + p + i + p * j, 0, us.d2(i, j));
                    for (uint32_t k = 0; k < N; ++k) us.d2(j, i)[k] = us.d2(i, j)[k];
                }
            for (uint32_t i = 0; i < p; ++i)
                for (uint32_t b = 0; b < nb; ++b) {
                    convolve(1 + i, 1 + b, us.d2(i, p + b));
                    for (uint32_t k = 0; k < N; ++k) us.d2(p + b, i)[k] = us.d2(i, p + b)[k];
                }
            for (uint32_t c2 = 0; c2 < nb; ++c2)
                for (uint32_t b = 0; b <= c2; ++b) {
                    convolve(0, 1 + nb + b + nb * c2, us.d2(p + b, p + c2));
                    for (uint32_t k = 0; k < N; ++k) us.d2(p + c2, p + b)[k] = us.d2(p + b, p + c2)[k];
                }
        }
        core::fft_free(covname);
        core::fft_plan_destroy(plan);
    }
    for (uint32_t k = 0; k < N; ++k) out.acf[k] += s2 * U[k];
    if (first) {
        for (uint32_t k = 0; k < N; ++k) out.d(nt)[k] = U[k];
        for (uint32_t a = 0; a < nt; ++a)
            for (uint32_t k = 0; k < N; ++k) out.d(a)[k] = s2 * us.d(a)[k];
    }
    if (second)
        for (uint32_t a = 0; a < nt; ++a) {
            for (uint32_t k = 0; k < N; ++k) out.set2(a, nt, k, us.d(a)[k]);
            for (uint32_t b = 0; b < nt; ++b)
                for (uint32_t k = 0; k < N; ++k) out.d2(a, b)[k] = s2 * us.d2(a, b)[k];
        }
    return family_ok();
}

}  // namespace stationary
