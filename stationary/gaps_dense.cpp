/*
 * Works from an explicit n x n Cholesky factor of Sigma_oo, with n = N - M and matrices stored by
 * column. gap_dense_create must succeed first: it lists the observed positions, factors the matrix
 * and leaves logdet, trace, observed_at and dense_chol in the model, which the other functions
 * then read. Covariances are looked up in the autocovariance at the distance between two grid
 * positions, so gaps of any shape go through the same loops.
 */
#include "stationary/gaps_dense.h"

#include "core/scratch.h"
#include "stationary/dense_cholesky.h"

namespace stationary {

namespace {

const double log_2pi = 1.8378770664093454836;
// Missing positions whose variances are solved for together.
constexpr uint32_t variance_block = 256;

StructuredStatus out_of_memory(uint64_t count)
{
    return structured_failed(StructuredError::out_of_memory,
                             static_cast<double>(core::doubles_to_bytes(count)));
}

uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// W = Sigma_oo^-1 (n x n) from its factor: blocked, or column by column
// when the blocked work cannot be had.
void inverse_into(const double *l, uint32_t n, double *W)
{
    // The fallback writes each column of W as a unit vector and solves it in place, so nothing a
    // failed cholesky_inverse left in W survives.
    if (cholesky_inverse(l, n, W)) return;
    for (uint32_t j = 0; j < n; ++j) {
        double *col = W + static_cast<uint64_t>(j) * n;
        for (uint32_t i = 0; i < n; ++i) col[i] = i == j ? 1.0 : 0.0;
        cholesky_solve(l, n, col);
    }
}

}  // namespace

// S_oo is symmetric, so only pairs a > b are visited and their sum is doubled. With observed
// positions 0, 1 and 4 the pairs use lags 1, 4 and 3, and s[0] serves the diagonal.
double gap_observed_quadratic(const GapModel &g, const double *s, const double *z)
{
    const uint32_t n = g.N - g.M;
    double off = 0.0, diag = 0.0;
    for (uint32_t b = 0; b < n; ++b) {
        diag = diag + s[0] * z[b] * z[b];
        for (uint32_t a = b + 1; a < n; ++a) off = off + z[a] * s[distance(g.observed_at[a], g.observed_at[b])] * z[b];
    }
    return diag + 2.0 * off;
}

void gap_observed_mean(const GapModel &g, const double *z, double *mean)
{
    const uint32_t n = g.N - g.M;
    for (uint32_t q = 0; q < g.M; ++q) {
        double s = 0.0;
        for (uint32_t a = 0; a < n; ++a) s = s + g.acf[distance(g.missing[q], g.observed_at[a])] * z[a];
        mean[q] = s;
    }
}

// The flags must mark exactly N - M positions, since observed_at is allocated for that many and
// filled by walking the whole grid.
StructuredStatus gap_dense_create(GapModel &g, const unsigned char *observed)
{
    const uint32_t n = g.N - g.M;
    const uint64_t nn = static_cast<uint64_t>(n) * n;
    g.observed_at = static_cast<uint32_t *>(MEXSCHUR_SCRATCH_MALLOC(static_cast<size_t>(n) * sizeof(uint32_t)));
    g.dense_chol = core::scratch_alloc(nn);
    double *W = core::scratch_alloc(nn);
    if (!g.observed_at || !g.dense_chol || !W) {
        core::scratch_free(W);
        gap_dense_free(g);
        return out_of_memory(2 * nn);
    }
    for (uint32_t t = 0, a = 0; t < g.N; ++t)
        if (observed[t]) g.observed_at[a++] = t;
    // Only the lower triangle is filled here, so the factorization must not depend on what lies
    // above the diagonal.
    for (uint32_t b = 0; b < n; ++b)
        for (uint32_t a = b; a < n; ++a)
            g.dense_chol[a + static_cast<uint64_t>(b) * n] = g.acf[distance(g.observed_at[a], g.observed_at[b])];
    const uint32_t pivots = cholesky_lower(g.dense_chol, n);
    // Any count other than n means the factorization did not complete. The count becomes the
    // detail, and both buffers are released so that the model holds nothing of this route.
    if (pivots != n) {
        core::scratch_free(W);
        gap_dense_free(g);
        return structured_failed(StructuredError::not_positive_definite, pivots);
    }
    g.logdet = cholesky_logdet(g.dense_chol, n);
    // The explicit inverse serves just the traces; later solves use the factor. For symmetric W
    // and S_i, tr(W S_i) is the sum of elementwise products, so the lower triangle suffices.
    inverse_into(g.dense_chol, n, W);
    for (uint32_t i = 0; i < g.p; ++i) {
        const double *s = g.dacf + static_cast<uint64_t>(i) * g.N;
        double diag = 0.0, off = 0.0;
        for (uint32_t b = 0; b < n; ++b) {
            diag = diag + W[b + static_cast<uint64_t>(b) * n] * s[0];
            for (uint32_t a = b + 1; a < n; ++a)
                off = off + W[a + static_cast<uint64_t>(b) * n] * s[distance(g.observed_at[a], g.observed_at[b])];
        }
        g.trace[i] = diag + 2.0 * off;
    }
    core::scratch_free(W);
    // Recorded after everything has succeeded, because the route tells later calls which state the
    // model holds.
    g.route = GapRoute::dense;
    return structured_ok();
}

void gap_dense_free(GapModel &g)
{
    if (g.observed_at) MEXSCHUR_SCRATCH_FREE(g.observed_at);
    core::scratch_free(g.dense_chol);
    g.observed_at = nullptr;
    g.dense_chol = nullptr;
}

StructuredStatus gap_dense_loglik(GapModel &g, const double *e, uint32_t k, double *ll, double *grad,
                                  double *interp)
{
    const uint32_t n = g.N - g.M, M = g.M;
    double *z = core::scratch_alloc(n);
    if (!z) return out_of_memory(n);
    double total = 0.0;
    for (uint32_t i = 0; i < g.p && grad; ++i) grad[i] = 0.0;
    for (uint32_t c = 0; c < k; ++c) {
        const double *ec = e + static_cast<uint64_t>(c) * g.N;
        for (uint32_t a = 0; a < n; ++a) z[a] = ec[g.observed_at[a]];
        // z enters as e_o and leaves as Sigma_oo^-1 e_o; the quadratic form, the gradient and the
        // conditional means all come from this one solve.
        cholesky_solve(g.dense_chol, n, z);
        double quad = 0.0;
        for (uint32_t a = 0; a < n; ++a) quad = quad + ec[g.observed_at[a]] * z[a];
        total = total - 0.5 * (static_cast<double>(n) * log_2pi + g.logdet + quad);
        for (uint32_t i = 0; i < g.p && grad; ++i)
            grad[i] = grad[i] + 0.5 * (gap_observed_quadratic(g, g.dacf + static_cast<uint64_t>(i) * g.N, z) - g.trace[i]);
        // E[e_m | e_o] = Sigma_mo z.
        if (interp) gap_observed_mean(g, z, interp + static_cast<uint64_t>(c) * M);
    }
    *ll = total;
    core::scratch_free(z);
    return structured_ok();
}

StructuredStatus gap_dense_interpolate(GapModel &g, const double *e, uint32_t k, double *mean, double *var)
{
    double ll = 0.0;
    const StructuredStatus st = gap_dense_loglik(g, e, k, &ll, nullptr, mean);
    // The likelihood pass has already written the means, so a null var ends the work here.
    if (st.error != StructuredError::none || !var) return st;
    const uint32_t n = g.N - g.M;
    const uint32_t width = g.M < variance_block ? g.M : variance_block;
    // The extra element keeps the request nonzero when M = 0; width is then 0 too and the block
    // loop does not run.
    double *v = core::scratch_alloc(static_cast<uint64_t>(n) * width + 1);
    if (!v) return out_of_memory(static_cast<uint64_t>(n) * width + 1);
    // acf_0 - |L^-1 Sigma_o,q|^2, for blocks of missing positions at a time.
    for (uint32_t q0 = 0; q0 < g.M; q0 += width) {
        // The last block may be narrower: M = 600 gives blocks of 256, 256 and 88.
        const uint32_t qb = g.M - q0 < width ? g.M - q0 : width;
        for (uint32_t q = 0; q < qb; ++q)
            for (uint32_t a = 0; a < n; ++a)
                v[a + static_cast<uint64_t>(q) * n] = g.acf[distance(g.missing[q0 + q], g.observed_at[a])];
        // The forward solve alone is enough: with v = L^-1 Sigma_oq, v'v equals Sigma_qo
        // Sigma_oo^-1 Sigma_oq, the part of the variance explained by the observed values.
        solve_lower_many(g.dense_chol, n, v, n, qb);
        for (uint32_t q = 0; q < qb; ++q) {
            const double *col = v + static_cast<uint64_t>(q) * n;
            double s = 0.0;
            for (uint32_t a = 0; a < n; ++a) s = s + col[a] * col[a];
            var[q0 + q] = g.acf[0] - s;
        }
    }
    core::scratch_free(v);
    return structured_ok();
}

StructuredStatus gap_dense_fisher(GapModel &g, uint32_t k, double *F)
{
    const uint32_t n = g.N - g.M, p = g.p;
    const uint64_t nn = static_cast<uint64_t>(n) * n;
    const uint64_t count = nn * (2 + static_cast<uint64_t>(p));
    double *block = core::scratch_alloc(count);
    if (!block) return out_of_memory(count);
    double *W = block, *S = W + nn, *WS = S + nn;
    inverse_into(g.dense_chol, n, W);
    // WS_i = -W S_i,oo (the product subtracts; the sign cancels in the pairs).
    for (uint32_t i = 0; i < p; ++i) {
        const double *s = g.dacf + static_cast<uint64_t>(i) * g.N;
        for (uint32_t b = 0; b < n; ++b)
            for (uint32_t a = 0; a < n; ++a)
                S[a + static_cast<uint64_t>(b) * n] = s[distance(g.observed_at[a], g.observed_at[b])];
        double *out = WS + i * nn;
        // Zeroed first, since the product is subtracted from what out holds.
        for (uint64_t q = 0; q < nn; ++q) out[q] = 0.0;
        dense_multiply_subtract(out, n, n, n, n, W, n, S, n);
    }
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = i; j < p; ++j) {
            const double *A = WS + i * nn, *B = WS + j * nn;
            double t = 0.0;
            // tr(A B) is the sum of A(a, b) B(b, a), so a pair costs n^2 operations and no further
            // matrix product.
            for (uint32_t b = 0; b < n; ++b)
                for (uint32_t a = 0; a < n; ++a) t = t + A[a + static_cast<uint64_t>(b) * n] * B[b + static_cast<uint64_t>(a) * n];
            F[i + static_cast<uint64_t>(j) * p] = F[j + static_cast<uint64_t>(i) * p] = 0.5 * k * t;
        }
    core::scratch_free(block);
    return structured_ok();
}

}  // namespace stationary
