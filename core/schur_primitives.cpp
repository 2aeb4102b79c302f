/*
 * Implements the parts of a Schur step on a compact generator. The pivot column is formed from a
 * copy of row 0, then shifted in place, and only then used by update_generator, which expects the
 * shifted values.
 */
#include "schur_primitives.h"

#include "generator.h"

namespace core {

void load_generator(const double *X, uint32_t N, uint32_t n, uint32_t Z, double *G)
{
    for (uint32_t l = 0; l < n; ++l)
        for (uint32_t r = 0; r < N; ++r)
            G[at(r, l, N)] = r <= Z ? X[at(r, l, N)] : 0.0;
}

void first_row(const double *G, uint32_t R, uint32_t n, double *g0)
{
    for (uint32_t l = 0; l < n; ++l) g0[l] = G[at(0, l, R)];
}

void pivot_column(const double *G, uint32_t R, uint32_t n, const double *g0, double *c)
{
    const uint32_t h = positive_columns(n);
    for (uint32_t k = 0; k < R; ++k) {
        double sum = 0.0;
        for (uint32_t l = 0; l < h; ++l) sum = sum + g0[l] * G[at(k, l, R)];
        for (uint32_t l = h; l < n; ++l) sum = sum - g0[l] * G[at(k, l, R)];
        c[k] = sum;
    }
}

static bool is_boundary(uint32_t k, const Boundaries &B)
{
    for (uint32_t i = 0; i < B.count; ++i)
        if (B.position[i] == k) return true;
    return false;
}

void shift_difference(double *c, uint32_t R, const Boundaries &B)
{
    // Runs downwards because c[k] needs the unshifted c[k-1]: (5, 3, 2) without block starts
    // becomes (5, 2, 1).
    for (uint32_t k = R > 0 ? R - 1 : 0; k >= 1; --k)
        c[k] = is_boundary(k, B) ? -c[k] : c[k - 1] - c[k];
}

void update_generator(double *G, uint32_t R, uint32_t n, const double *g0, const double *c,
                      double e, uint32_t U)
{
    if (R == 0) return;
    const uint32_t next = R - 1;
    for (uint32_t l = 0; l < n; ++l) {
        const double f = g0[l] * e;
        // Compacting in place works in this order because each target index lies below its source:
        // with R = 3, element (1, 1) moves from 4 to 2.
        for (uint32_t m = 1; m < R; ++m)
            G[at(m - 1, l, next)] = m < U ? G[at(m, l, R)] - c[m] * f : 0.0;
    }
}

}  // namespace core
