#include "dense_cholesky.h"

#ifdef _WIN32
#include "core/inline_math.h"  // no math imports in a Windows module
#else
#include <math.h>
#endif

namespace stationary {

#ifdef _WIN32
using core::log;
using core::sqrt;
#endif

uint32_t cholesky_lower(double *a, uint32_t n)
{
    for (uint32_t j = 0; j < n; ++j) {
        double *cj = a + static_cast<uint64_t>(j) * n;
        // Left-looking: column j minus its products with the columns before.
        for (uint32_t k = 0; k < j; ++k) {
            const double *ck = a + static_cast<uint64_t>(k) * n;
            const double ljk = ck[j];
            for (uint32_t i = j; i < n; ++i) cj[i] = cj[i] - ck[i] * ljk;
        }
        const double pivot = cj[j];
        if (!(pivot > 0.0)) return j;
        const double root = sqrt(pivot);
        cj[j] = root;
        const double inv = 1.0 / root;
        for (uint32_t i = j + 1; i < n; ++i) cj[i] = cj[i] * inv;
    }
    return n;
}

double cholesky_logdet(const double *l, uint32_t n)
{
    double s = 0.0;
    for (uint32_t i = 0; i < n; ++i) s = s + log(l[i + static_cast<uint64_t>(i) * n]);
    return 2.0 * s;
}

void forward_substitute(const double *l, uint32_t n, double *v, uint32_t stride)
{
    for (uint32_t j = 0; j < n; ++j) {
        const double *cj = l + static_cast<uint64_t>(j) * n;
        const double vj = v[static_cast<uint64_t>(j) * stride] / cj[j];
        v[static_cast<uint64_t>(j) * stride] = vj;
        for (uint32_t i = j + 1; i < n; ++i)
            v[static_cast<uint64_t>(i) * stride] = v[static_cast<uint64_t>(i) * stride] - cj[i] * vj;
    }
}

void back_substitute(const double *l, uint32_t n, double *v, uint32_t stride)
{
    for (uint32_t j = n; j-- > 0;) {
        const double *cj = l + static_cast<uint64_t>(j) * n;
        double s = v[static_cast<uint64_t>(j) * stride];
        for (uint32_t i = j + 1; i < n; ++i) s = s - cj[i] * v[static_cast<uint64_t>(i) * stride];
        v[static_cast<uint64_t>(j) * stride] = s / cj[j];
    }
}

void cholesky_inverse_diagonal(const double *l, uint32_t n, double *work, double *out)
{
    for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        // w = L^-1 e_i has zeros above i; its squares add to row i.. of diag(A^-1).
        for (uint32_t r = 0; r < n; ++r) work[r] = r == i ? 1.0 : 0.0;
        forward_substitute(l, n, work, 1);
        for (uint32_t r = i; r < n; ++r) out[i] = out[i] + work[r] * work[r];
    }
}

}  // namespace stationary
