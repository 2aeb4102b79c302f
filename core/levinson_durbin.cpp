#ifdef _WIN32
#include "inline_math.h"  // no math imports in a Windows module
#else
#include <math.h>
#endif

#include "levinson_durbin.h"
#include "portable_log.h"  // the same ln|det| bits on every target

namespace core {

void levinson_durbin(const double *a, uint32_t m, double *logdet, uint32_t *neg_pivots,
                     double *x)
{
    *logdet = 0.0;
    *neg_pivots = 0;
    if (m == 0) return;
    // x[1..k] holds phi_k during the recursion; x[0] is set at the end.
    double p = a[0];
    for (uint32_t k = 1;; ++k) {
        *logdet = *logdet + portable_log(p < 0 ? -p : p);
        if (p < 0) ++*neg_pivots;
        if (k == m) break;
        // Reflection coefficient of order k: (a_k - sum_j phi_j a_{k-j}) / p_{k-1}.
        double num = a[k];
        for (uint32_t j = 1; j < k; ++j) num = num - x[j] * a[k - j];
        const double r = num / p;
        // phi_j := phi_j - r phi_{k-j}, in pairs (j, k-j), in place.
        for (uint32_t j = 1, i = k - 1; j <= i; ++j, --i) {
            const double xj = x[j], xi = x[i];
            x[j] = xj - r * xi;
            if (j != i) x[i] = xi - r * xj;
        }
        x[k] = r;
        // 1 - r^2 as (1 - r)(1 + r): exact products near |r| = 1.
        p = p * ((1.0 - r) * (1.0 + r));
    }
    const double inv = 1.0 / p;
    x[0] = inv;
    for (uint32_t j = 1; j < m; ++j) x[j] = -x[j] * inv;
}

}  // namespace core
