// Levinson-Durbin in double-double (model_internal.h).

#include "exact_arithmetic.h"
#include "math_functions.h"
#include "model_internal.h"

namespace stationary {

ModelStatus levinson_double_double(const double *a, uint32_t m, double *logdet,
                                   uint32_t *neg_pivots)
{
    // The recursion of core/levinson_durbin.h, every quantity a
    // double-double: the reflection coefficients' numerators cancel to the
    // digits that near-singular Sigma needs (AR(1) at phi = 0.999999: 1 - phi
    // from a_1 / a_0), and ln det keeps them. O(m^2), about 15 times the
    // plain recursion.
    double *phi = core::scratch_alloc(2 * static_cast<uint64_t>(m));
    if (!phi) return out_of_memory(core::doubles_to_bytes(2 * static_cast<uint64_t>(m)));
    double *lo = phi + m;
    Double2 p{a[0], 0.0}, total{0.0, 0.0};
    *neg_pivots = 0;
    for (uint32_t k = 1;; ++k) {
        const double ph = p.h < 0 ? -p.h : p.h, pl = p.h < 0 ? -p.l : p.l;
        total = add(total, Double2{log(ph), pl / ph});
        if (p.h < 0) ++*neg_pivots;
        if (k == m) break;
        Double2 num{a[k], 0.0};
        for (uint32_t j = 1; j < k; ++j) num = add(num, negate(multiply(Double2{phi[j], lo[j]}, a[k - j])));
        const Double2 r = divide(num, p);
        for (uint32_t j = 1, i = k - 1; j <= i; ++j, --i) {
            const Double2 xj{phi[j], lo[j]}, xi{phi[i], lo[i]};
            const Double2 nj = add(xj, negate(multiply(r, xi)));
            phi[j] = nj.h;
            lo[j] = nj.l;
            if (j != i) {
                const Double2 ni = add(xi, negate(multiply(r, xj)));
                phi[i] = ni.h;
                lo[i] = ni.l;
            }
        }
        phi[k] = r.h;
        lo[k] = r.l;
        p = multiply(p, multiply(add(Double2{1.0, 0.0}, negate(r)), add(Double2{1.0, 0.0}, r)));
    }
    *logdet = total.h + total.l;
    core::scratch_free(phi);
    return model_ok();
}

}  // namespace stationary
