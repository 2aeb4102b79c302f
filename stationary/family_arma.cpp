// ARMA(p, q) autocovariance with exact first and second derivatives.
//
// With psi_0..psi_q the first MA(infinity) weights (psi_j = theta_j +
// sum_i phi_i psi_(j-i)), the lags 0 .. M = max(p, q) solve the linear system
//   gamma_k - sum_i phi_i gamma_|k-i| = sum_(j=k..q) theta_j psi_(j-k),  k = 0 .. M,
// (Gaussian elimination with partial pivoting, M + 1 <= 11 unknowns), and the
// later lags follow from gamma_k = sum_i phi_i gamma_(k-i). Every step is
// carried out on second-order jets (value, gradient, Hessian in the p + q
// coefficients), so the derivatives are those of the computed values, exact
// up to rounding. The recursion's derivatives follow the same recursion with
// the product rule's forcing terms. O(N p (p+q)^2) with second derivatives.
// Accuracy: relative error about cond eps at the first lags, with cond of the
// order of 1 / (1 - max |root|^-1) (the unit-root distance), then growing by
// about eps per lag in the recursion.
#include "core/scratch.h"
#include "stationary/family_terms.h"

namespace stationary {

namespace {

// A jet over m variables: [value, gradient (m), Hessian (m x m)] in one
// block of 1 + m + m^2 doubles.
struct Jets {
    uint32_t m;
    double *block;
    uint32_t size() const { return 1 + m + m * m; }
    double *at(uint32_t i) const { return block + static_cast<size_t>(i) * size(); }
};

void jet_set(const Jets &J, double *a, double v, int var)
{
    for (uint32_t i = 0; i < J.size(); ++i) a[i] = 0.0;
    a[0] = v;
    if (var >= 0) a[1 + var] = 1.0;
}

void jet_copy(const Jets &J, double *out, const double *a)
{
    for (uint32_t i = 0; i < J.size(); ++i) out[i] = a[i];
}

// out += s * a * b (out distinct from a and b).
void jet_add_product(const Jets &J, double *out, double s, const double *a, const double *b)
{
    const uint32_t m = J.m;
    const double *ga = a + 1, *gb = b + 1, *ha = a + 1 + m, *hb = b + 1 + m;
    out[0] += s * (a[0] * b[0]);
    for (uint32_t i = 0; i < m; ++i) out[1 + i] += s * (ga[i] * b[0] + a[0] * gb[i]);
    double *h = out + 1 + m;
    for (uint32_t j = 0; j < m; ++j)
        for (uint32_t i = 0; i < m; ++i)
            h[i + m * j] += s * (ha[i + m * j] * b[0] + ga[i] * gb[j] + gb[i] * ga[j] + a[0] * hb[i + m * j]);
}

// out = a / b (out distinct from b): from a = out b.
void jet_divide(const Jets &J, double *out, const double *a, const double *b)
{
    const uint32_t m = J.m;
    const double *gb = b + 1, *hb = b + 1 + m;
    const double v = a[0] / b[0];
    out[0] = v;
    for (uint32_t i = 0; i < m; ++i) out[1 + i] = (a[1 + i] - v * gb[i]) / b[0];
    const double *g = out + 1;
    for (uint32_t j = 0; j < m; ++j)
        for (uint32_t i = 0; i < m; ++i)
            out[1 + m + i + m * j] =
                (a[1 + m + i + m * j] - v * hb[i + m * j] - g[i] * gb[j] - gb[i] * g[j]) / b[0];
}

}  // namespace

FamilyStatus arma_unit_acf(uint32_t p, uint32_t q, const double *phi, const double *theta,
                           const AcfSink &out)
{
    const uint32_t m = p + q, M = p > q ? p : q, n = out.N;
    const bool first = out.dacf != nullptr, second = out.d2acf != nullptr;
    // Jets: the coefficients (m), a_0..a_p, psi (q+1), the augmented system
    // (M+1) x (M+2), a ratio and a zero.
    const uint32_t count = m + (p + 1) + (q + 1) + (M + 1) * (M + 2) + 2;
    Jets J{m, nullptr};
    const uint64_t doubles = static_cast<uint64_t>(count) * J.size();
    J.block = core::scratch_alloc(doubles);
    if (!J.block) return FamilyStatus{FamilyError::out_of_memory, static_cast<double>(core::doubles_to_bytes(doubles))};
    uint32_t next = 0;
    const uint32_t var0 = next;
    next += m;
    const uint32_t a0 = next;  // a_i = -phi_i, a_0 = 1
    next += p + 1;
    const uint32_t psi0 = next;
    next += q + 1;
    const uint32_t sys = next;  // row k, column l at sys + k (M+2) + l; column M+1 the right side
    next += (M + 1) * (M + 2);
    double *ratio = J.at(next++), *zero = J.at(next++);
    jet_set(J, zero, 0.0, -1);
    for (uint32_t i = 0; i < p; ++i) jet_set(J, J.at(var0 + i), phi[i], static_cast<int>(i));
    for (uint32_t j = 0; j < q; ++j) jet_set(J, J.at(var0 + p + j), theta[j], static_cast<int>(p + j));
    auto phi_jet = [&](uint32_t i) { return J.at(var0 + i - 1); };    // i = 1 .. p
    auto theta_jet = [&](uint32_t j) { return J.at(var0 + p + j - 1); };  // j = 1 .. q
    jet_set(J, J.at(a0), 1.0, -1);
    for (uint32_t i = 1; i <= p; ++i) {
        jet_set(J, J.at(a0 + i), 0.0, -1);
        jet_add_product(J, J.at(a0 + i), -1.0, phi_jet(i), J.at(a0));
    }
    // psi_j = theta_j + sum_(i=1..min(j,p)) phi_i psi_(j-i)
    jet_set(J, J.at(psi0), 1.0, -1);
    for (uint32_t j = 1; j <= q; ++j) {
        double *s = J.at(psi0 + j);
        jet_copy(J, s, theta_jet(j));
        for (uint32_t i = 1; i <= p && i <= j; ++i) jet_add_product(J, s, 1.0, phi_jet(i), J.at(psi0 + j - i));
    }
    // The system.
    auto cell = [&](uint32_t k, uint32_t l) { return J.at(sys + k * (M + 2) + l); };
    for (uint32_t k = 0; k <= M; ++k) {
        for (uint32_t l = 0; l <= M + 1; ++l) jet_set(J, cell(k, l), 0.0, -1);
        for (uint32_t i = 0; i <= p; ++i) {
            const uint32_t l = k > i ? k - i : i - k;
            jet_add_product(J, cell(k, l), 1.0, J.at(a0 + i), J.at(a0));  // a_i times the jet 1
        }
        for (uint32_t j = k; j <= q; ++j)
            jet_add_product(J, cell(k, M + 1), 1.0, j == 0 ? J.at(a0) : theta_jet(j), J.at(psi0 + j - k));
    }
    // Gaussian elimination with partial pivoting on the values, then back
    // substitution; the solution lands in column M + 1.
    for (uint32_t c = 0; c <= M; ++c) {
        uint32_t piv = c;
        for (uint32_t r = c + 1; r <= M; ++r) {
            const double a = cell(r, c)[0] < 0 ? -cell(r, c)[0] : cell(r, c)[0];
            const double b = cell(piv, c)[0] < 0 ? -cell(piv, c)[0] : cell(piv, c)[0];
            if (a > b) piv = r;
        }
        if (piv != c)
            for (uint32_t l = 0; l <= M + 1; ++l)
                for (uint32_t i = 0; i < J.size(); ++i) {
                    const double t = cell(c, l)[i];
                    cell(c, l)[i] = cell(piv, l)[i];
                    cell(piv, l)[i] = t;
                }
        for (uint32_t r = c + 1; r <= M; ++r) {
            jet_divide(J, ratio, cell(r, c), cell(c, c));
            for (uint32_t l = c; l <= M + 1; ++l) jet_add_product(J, cell(r, l), -1.0, ratio, cell(c, l));
        }
    }
    for (uint32_t cc = M + 1; cc-- > 0;) {
        double *rhs = cell(cc, M + 1);
        for (uint32_t l = cc + 1; l <= M; ++l) jet_add_product(J, rhs, -1.0, cell(cc, l), cell(l, M + 1));
        jet_divide(J, ratio, rhs, cell(cc, cc));
        jet_copy(J, rhs, ratio);
    }
    for (uint32_t k = 0; k <= M && k < n; ++k) {
        const double *g = cell(k, M + 1);
        out.acf[k] = g[0];
        if (first)
            for (uint32_t a = 0; a < m; ++a) out.d(a)[k] = g[1 + a];
        if (second)
            for (uint32_t b = 0; b < m; ++b)
                for (uint32_t a = 0; a < m; ++a) out.d2(a, b)[k] = g[1 + m + a + m * b];
    }
    core::scratch_free(J.block);
    // gamma_k = sum_i phi_i gamma_(k-i) for k > M, and its derivatives.
    for (uint32_t k = M + 1; k < n; ++k) {
        double s = 0.0;
        for (uint32_t i = 1; i <= p; ++i) s += phi[i - 1] * out.acf[k - i];
        out.acf[k] = s;
    }
    if (first)
        for (uint32_t a = 0; a < m; ++a) {
            double *d = out.d(a);
            for (uint32_t k = M + 1; k < n; ++k) {
                double s = a < p ? out.acf[k - 1 - a] : 0.0;
                for (uint32_t i = 1; i <= p; ++i) s += phi[i - 1] * d[k - i];
                d[k] = s;
            }
        }
    if (second)
        for (uint32_t b = 0; b < m; ++b)
            for (uint32_t a = 0; a < m; ++a) {
                double *h = out.d2(a, b);
                const double *da = out.d(a), *db = out.d(b);
                for (uint32_t k = M + 1; k < n; ++k) {
                    double s = (a < p ? db[k - 1 - a] : 0.0) + (b < p ? da[k - 1 - b] : 0.0);
                    for (uint32_t i = 1; i <= p; ++i) s += phi[i - 1] * h[k - i];
                    h[k] = s;
                }
            }
    return family_ok();
}

// phi(B) x = theta(B) e with var e = s2: s2 times the unit autocovariance.
FamilyStatus acf_arma(uint32_t p, uint32_t q, const double *th, const AcfSink &out)
{
    const uint32_t m = p + q, N = out.N;
    const double s2 = th[m];
    double *g = core::scratch_alloc(N);
    if (!g) return FamilyStatus{FamilyError::out_of_memory, static_cast<double>(core::doubles_to_bytes(N))};
    const AcfSink unit{N, out.P, out.offset, g, out.dacf, out.d2acf};
    const FamilyStatus st = arma_unit_acf(p, q, th, th + p, unit);
    if (st.error != FamilyError::none) {
        core::scratch_free(g);
        return st;
    }
    for (uint32_t k = 0; k < N; ++k) out.acf[k] += s2 * g[k];
    if (out.dacf) {
        for (uint32_t k = 0; k < N; ++k) out.d(m)[k] = g[k];
        for (uint32_t a = 0; a < m; ++a) {
            double *d = out.d(a);
            if (out.d2acf)
                for (uint32_t k = 0; k < N; ++k) out.set2(a, m, k, d[k]);
            for (uint32_t k = 0; k < N; ++k) d[k] *= s2;
        }
    }
    if (out.d2acf)
        for (uint32_t b = 0; b < m; ++b)
            for (uint32_t a = 0; a < m; ++a) {
                double *h = out.d2(a, b);
                for (uint32_t k = 0; k < N; ++k) h[k] *= s2;
            }
    core::scratch_free(g);
    return family_ok();
}

}  // namespace stationary
