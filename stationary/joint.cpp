/*
 * Computes the Gaussian log-likelihood, its gradient and the mean's part of the Fisher information
 * for d channels observed jointly at N times, whose covariance Sigma is block Toeplitz with d x d
 * lag blocks. joint_model_create runs a block Levinson recursion over the lags once and keeps ln
 * det Sigma, two generators of Sigma^-1 and one trace per parameter; joint_model_restore fills the
 * same state from given arrays. The solves and likelihoods then only read that state, through
 * joint_apply_inverse. Series come in as N x d, channel after channel, and are copied to
 * time-major order for the products.
 */
#include "joint.h"

#include "core/scratch.h"
#include "stationary/dense_cholesky.h"

// GCC 12 takes the malloc'ed vectors that to_time_major fills for unset.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace stationary {

namespace {

const double log_2pi = 1.8378770664093454836;
const double eps = 2.220446049250313e-16;

double abs_of(double v) { return v < 0 ? -v : v; }

StructuredStatus out_of_memory(uint64_t count)
{
    return structured_failed(StructuredError::out_of_memory,
                             static_cast<double>(core::doubles_to_bytes(count)));
}

// d x d blocks, column-major: X(r, c) = X[r + c d].

// C := C - A B.
void sub_product(const double *A, const double *B, double *C, uint32_t d)
{
    // The inner loop runs down a column of A and of C, so both are walked in memory order. C must
    // not overlap A or B, which are still read while C changes.
    for (uint32_t c = 0; c < d; ++c)
        for (uint32_t l = 0; l < d; ++l) {
            const double b = B[l + c * d];
            for (uint32_t r = 0; r < d; ++r) C[r + c * d] = C[r + c * d] - A[r + l * d] * b;
        }
}

// C := C - A B'.
void sub_product_bt(const double *A, const double *B, double *C, uint32_t d)
{
    for (uint32_t c = 0; c < d; ++c)
        for (uint32_t l = 0; l < d; ++l) {
            // B'(l, c) is B(c, l), hence the swapped index.
            const double b = B[c + l * d];
            for (uint32_t r = 0; r < d; ++r) C[r + c * d] = C[r + c * d] - A[r + l * d] * b;
        }
}

// X := Y S^-1 for symmetric positive definite S = L L' (chol: L; work: d).
void right_solve(const double *chol, const double *Y, double *X, uint32_t d, double *work)
{
    // S is symmetric, so row r of X solves S x' = y' for row r of Y. The row is gathered into work
    // because its entries lie d apart.
    for (uint32_t r = 0; r < d; ++r) {
        for (uint32_t c = 0; c < d; ++c) work[c] = Y[r + c * d];
        cholesky_solve(chol, d, work);
        for (uint32_t c = 0; c < d; ++c) X[r + c * d] = work[c];
    }
}

// The symmetric part of S, and its Cholesky factor into chol; false when S
// is not positive definite.
bool symmetric_factor(double *S, double *chol, uint32_t d)
{
    // Rounding in the recursion leaves S slightly unsymmetric. Both triangles get the mean, and S
    // itself is changed, so that the next order starts from the same matrix that was factored.
    for (uint32_t c = 0; c < d; ++c)
        for (uint32_t r = c + 1; r < d; ++r) {
            const double v = 0.5 * (S[r + c * d] + S[c + r * d]);
            S[r + c * d] = v;
            S[c + r * d] = v;
        }
    for (uint32_t i = 0; i < d * d; ++i) chol[i] = S[i];
    return cholesky_lower(chol, d) == d;
}

// S^-1 from the factor of S, column by column: column c is the solution for the unit vector c.
void inverse_of(const double *chol, double *out, uint32_t d)
{
    for (uint32_t c = 0; c < d; ++c) {
        double *col = out + c * d;
        for (uint32_t r = 0; r < d; ++r) col[r] = r == c ? 1.0 : 0.0;
        cholesky_solve(chol, d, col);
    }
}

// max |X(a, b) - X(b, a)| relative to max |X|, for X = block 0 of each of
// `count` lag arrays `stride` apart.
double asymmetry(const double *X, uint32_t d, uint32_t count, uint64_t stride)
{
    // With count = 0 (no derivatives) the result is 0 and X is not read. For d = 1 it is 0 too, as
    // there is nothing off the diagonal.
    double worst = 0.0;
    for (uint32_t q = 0; q < count; ++q) {
        const double *B = X + q * stride;
        double size = 0.0, skew = 0.0;
        for (uint32_t i = 0; i < d * d; ++i)
            if (abs_of(B[i]) > size) size = abs_of(B[i]);
        for (uint32_t c = 0; c < d; ++c)
            for (uint32_t r = c + 1; r < d; ++r)
                if (abs_of(B[r + c * d] - B[c + r * d]) > skew) skew = abs_of(B[r + c * d] - B[c + r * d]);
        // An all-zero block counts as symmetric; the test also avoids 0 / 0.
        const double relative = size > 0 ? skew / size : 0.0;
        if (relative > worst) worst = relative;
    }
    return worst;
}

// D(k) += sign sum_j (N - k - j) G(j + k) W G(j)', the block diagonal sums of
// sign L(G) (I x W) L(G)'; H: d x d x N work.
void add_diagonal_sums(const double *G, const double *W, double sign, uint32_t d, uint32_t N, double *H,
                       double *D)
{
    const uint32_t dd = d * d;
    // W G(q)' does not depend on k, so it is formed once per q here and reused for every lag
    // below. sub_product_bt subtracts, so h holds the negative, which the minus sign in b takes
    // back.
    for (uint32_t q = 0; q < N; ++q) {
        double *h = H + static_cast<uint64_t>(q) * dd;
        for (uint32_t i = 0; i < dd; ++i) h[i] = 0.0;
        sub_product_bt(W, G + static_cast<uint64_t>(q) * dd, h, d);  // h = -W G(q)'
    }
    for (uint32_t k = 0; k < N; ++k) {
        double *Dk = D + static_cast<uint64_t>(k) * dd;
        for (uint32_t q = 0; q + k < N; ++q) {
            // G(q + k) W G(q)' occurs in block (t + k, t) for t = q .. N - 1 - k, that is N - k -
            // q times. With N = 2 and k = 0, the block for q = 0 counts twice and the one for q =
            // 1 once.
            const double weight = sign * static_cast<double>(N - k - q);
            const double *g = G + static_cast<uint64_t>(q + k) * dd;
            const double *h = H + static_cast<uint64_t>(q) * dd;
            for (uint32_t c = 0; c < d; ++c)
                for (uint32_t l = 0; l < d; ++l) {
                    const double b = -weight * h[l + c * d];
                    for (uint32_t r = 0; r < d; ++r) Dk[r + c * d] = Dk[r + c * d] + g[r + l * d] * b;
                }
        }
    }
}

// <X, S(0)> + 2 sum_{k>0} <X(k), S(k)>, <A, B> = sum_ab A(a, b) B(a, b).
double lag_dot(const double *X, const double *S, uint32_t d, uint32_t N)
{
    const uint32_t dd = d * d;
    // Lag 0 is on the diagonal and counts once. Each other lag k also stands above the diagonal as
    // its transpose, with the same inner product, hence the factor 2.
    double zero = 0.0, rest = 0.0;
    for (uint32_t i = 0; i < dd; ++i) zero = zero + X[i] * S[i];
    for (uint64_t i = dd; i < static_cast<uint64_t>(dd) * N; ++i) rest = rest + X[i] * S[i];
    return zero + 2.0 * rest;
}

// out += sign L(G) (I x W) L(G)' y for time-major y (N blocks of d); u: d N work.
void add_product(const double *G, const double *W, double sign, uint32_t d, uint32_t N, const double *y,
                 double *u, double *out)
{
    const uint32_t dd = d * d;
    // u_s = W sum_{t >= s} G(t - s)' y_t (d <= 16).
    for (uint32_t s = 0; s < N; ++s) {
        // Fixed room for one block vector: joint_model_create and joint_model_restore refuse d >
        // 16 for this reason.
        double acc[16];
        for (uint32_t i = 0; i < 16; ++i) acc[i] = 0.0;
        // L(G)' is block upper triangular, so only times t >= s contribute. The two passes take
        // O(N^2 d^2) operations and never form L(G).
        for (uint32_t t = s; t < N; ++t) {
            const double *g = G + static_cast<uint64_t>(t - s) * dd;
            const double *yt = y + static_cast<uint64_t>(t) * d;
            for (uint32_t c = 0; c < d; ++c) {
                double sum = 0.0;
                for (uint32_t r = 0; r < d; ++r) sum = sum + g[r + c * d] * yt[r];
                acc[c] = acc[c] + sum;
            }
        }
        double *us = u + static_cast<uint64_t>(s) * d;
        for (uint32_t r = 0; r < d; ++r) {
            double sum = 0.0;
            for (uint32_t c = 0; c < d; ++c) sum = sum + W[r + c * d] * acc[c];
            us[r] = sum;
        }
    }
    // out_t += sign sum_{s <= t} G(t - s) u_s.
    for (uint32_t t = 0; t < N; ++t) {
        // out is added to, not set, so that the terms of both generators can be summed in it. u
        // was fully rewritten above and may hold anything on entry.
        double *ot = out + static_cast<uint64_t>(t) * d;
        for (uint32_t s = 0; s <= t; ++s) {
            const double *g = G + static_cast<uint64_t>(t - s) * dd;
            const double *us = u + static_cast<uint64_t>(s) * d;
            for (uint32_t c = 0; c < d; ++c) {
                const double v = sign * us[c];
                for (uint32_t r = 0; r < d; ++r) ot[r] = ot[r] + g[r + c * d] * v;
            }
        }
    }
}

// The state's one block, its arrays laid out in it, lags and dlags copied.
StructuredStatus hold_state(JointModel &j, const double *lags, uint32_t d, uint32_t N, const double *dlags,
                            uint32_t p)
{
    const uint32_t dd = d * d;
    const uint64_t blocks = static_cast<uint64_t>(dd) * N;
    // N blocks each for the lags, G1, G2 and the p derivatives, then U_inv and V_inv, then p
    // traces. joint_model_checksum relies on this order and on the arrays being adjacent.
    const uint64_t state = blocks * (3 + p) + 2 * dd + p;
    // j.lags is the start of the whole allocation and the only pointer to free; the others point
    // into it.
    j.lags = core::scratch_alloc(state);
    if (!j.lags) return out_of_memory(state);
    j.d = d;
    j.N = N;
    j.p = p;
    j.dlags = j.lags + blocks;
    j.G1 = j.dlags + blocks * p;
    j.G2 = j.G1 + blocks;
    j.U_inv = j.G2 + blocks;
    j.V_inv = j.U_inv + dd;
    j.trace = j.V_inv + dd;
    for (uint64_t i = 0; i < blocks; ++i) j.lags[i] = lags[i];
    for (uint64_t i = 0; i < blocks * p; ++i) j.dlags[i] = dlags[i];
    return structured_ok();
}

}  // namespace

StructuredStatus joint_model_create(JointModel &j, const double *lags, uint32_t d, uint32_t N,
                                    const double *dlags, uint32_t p)
{
    // Any state j held before is dropped here, not freed: a model in use must go through
    // joint_model_free first. After every error return j is empty.
    j = JointModel{};
    // The limit on d N keeps the count of values within 32 bits, and the test comes before any
    // block is read.
    if (d == 0 || N == 0 || d > 16 || static_cast<uint64_t>(d) * N > UINT32_MAX)
        return structured_failed(StructuredError::bad_size, 0.0);
    const uint32_t dd = d * d;
    const uint64_t blocks = static_cast<uint64_t>(dd) * N;
    const double skew = asymmetry(lags, d, 1, 0) > asymmetry(dlags, d, p, blocks)
                            ? asymmetry(lags, d, 1, 0) : asymmetry(dlags, d, p, blocks);
    // Lag 0 must equal its own transpose, in the covariance and in each derivative; 64 eps, about
    // 1.4e-14 relative, leaves room for rounding. The other lags may be unsymmetric.
    if (skew > 64.0 * eps) return structured_failed(StructuredError::inconsistent_lag_zero, skew);

    const StructuredStatus held = hold_state(j, lags, d, N, dlags, p);
    if (held.error != StructuredError::none) return held;
    // The recursion's predictors (two orders each of A and B), and its d x d
    // quantities: V, U, their factors, Delta, the two gains, a vector.
    const uint64_t work = 4 * blocks + 8 * static_cast<uint64_t>(dd) + d;
    double *scratch = core::scratch_alloc(work);
    if (!scratch) {
        joint_model_free(j);
        return out_of_memory(work);
    }

    double *A = scratch, *B = A + blocks, *A_next = B + blocks, *B_next = A_next + blocks;
    double *V = B_next + blocks, *U = V + dd, *V_chol = U + dd, *U_chol = V_chol + dd;
    double *delta = U_chol + dd, *Kf = delta + dd, *Kb = Kf + dd, *vec = Kb + dd;
    const double *G = j.lags;
    // At order 0 nothing is predicted yet, so the forward error covariance V and the backward one
    // U both equal S(0).
    for (uint32_t i = 0; i < dd; ++i) V[i] = U[i] = G[i];
    StructuredStatus status = structured_ok();
    if (!symmetric_factor(V, V_chol, d) || !symmetric_factor(U, U_chol, d))
        status = structured_failed(StructuredError::not_positive_definite, 0.0);
    double logdet = status.error == StructuredError::none ? cholesky_logdet(V_chol, d) : 0.0;
    // Order n to n + 1; A(k), B(k) at block k = 1 .. n.
    for (uint32_t n = 0; n + 1 < N && status.error == StructuredError::none; ++n) {
        // Delta is the part of S(n + 1) that the order n predictor does not explain. For d = 1 and
        // lags 1, 0.5, 0.25: the first step has Delta = 0.5, so A(1) = 0.5 and V = 0.75; the
        // second has Delta = 0.25 - 0.5 * 0.5 = 0 and changes nothing.
        for (uint32_t i = 0; i < dd; ++i) delta[i] = G[static_cast<uint64_t>(n + 1) * dd + i];
        for (uint32_t k = 1; k <= n; ++k)
            sub_product(A + static_cast<uint64_t>(k) * dd, G + static_cast<uint64_t>(n + 1 - k) * dd, delta, d);
        right_solve(U_chol, delta, Kf, d, vec);  // Kf = Delta U^-1
        double *delta_t = A_next;                // block 0 is free
        for (uint32_t c = 0; c < d; ++c)
            for (uint32_t r = 0; r < d; ++r) delta_t[r + c * d] = delta[c + r * d];
        right_solve(V_chol, delta_t, Kb, d, vec);  // Kb = Delta' V^-1
        // Each new A(k) needs the old B(n + 1 - k) and each new B(k) the old A(n + 1 - k), so the
        // results go to separate arrays rather than in place.
        for (uint32_t k = 1; k <= n; ++k) {
            double *an = A_next + static_cast<uint64_t>(k) * dd, *bn = B_next + static_cast<uint64_t>(k) * dd;
            for (uint32_t i = 0; i < dd; ++i) {
                an[i] = A[static_cast<uint64_t>(k) * dd + i];
                bn[i] = B[static_cast<uint64_t>(k) * dd + i];
            }
            sub_product(Kf, B + static_cast<uint64_t>(n + 1 - k) * dd, an, d);
            sub_product(Kb, A + static_cast<uint64_t>(n + 1 - k) * dd, bn, d);
        }
        // Both gains are complete by now. Each had to be solved with the factors of order n, which
        // stay in U_chol and V_chol until symmetric_factor replaces them below.
        sub_product_bt(Kf, delta, V, d);  // V -= Kf Delta'
        sub_product(Kb, delta, U, d);     // U -= Kb Delta
        for (uint32_t i = 0; i < dd; ++i) {
            A_next[static_cast<uint64_t>(n + 1) * dd + i] = Kf[i];
            B_next[static_cast<uint64_t>(n + 1) * dd + i] = Kb[i];
        }
        // Only the pointers change places, so A may end in either buffer; the memory is released
        // through scratch, which stays at the start.
        double *t = A;
        A = A_next;
        A_next = t;
        t = B;
        B = B_next;
        B_next = t;
        if (!symmetric_factor(V, V_chol, d) || !symmetric_factor(U, U_chol, d)) {
            // The detail is the order that failed: n + 1 here, 0 when S(0) itself has no Cholesky
            // factor.
            status = structured_failed(StructuredError::not_positive_definite, n + 1);
            break;
        }
        // ln det Sigma is the sum of ln det V over the orders 0 .. N - 1, each V being the
        // covariance of one time given those before it. For lags 1, 0.5 that is ln 1 + ln 0.75,
        // and det Sigma is 1 - 0.25.
        logdet = logdet + cholesky_logdet(V_chol, d);
    }
    if (status.error != StructuredError::none) {
        core::scratch_free(scratch);
        joint_model_free(j);
        return status;
    }
    j.logdet = logdet;
    inverse_of(U_chol, j.U_inv, d);
    inverse_of(V_chol, j.V_inv, d);
    // G1 = (I, -B(1)', ..), G2 = (0, -A(N-1)', .., -A(1)').
    for (uint32_t q = 0; q < N; ++q) {
        double *g1 = j.G1 + static_cast<uint64_t>(q) * dd, *g2 = j.G2 + static_cast<uint64_t>(q) * dd;
        for (uint32_t c = 0; c < d; ++c)
            for (uint32_t r = 0; r < d; ++r) {
                // The index c + r d transposes. Block 0 of A and B is never a predictor
                // coefficient, so q = 0 is set apart. For d = 1 and lags 1, 0.5 this gives G1 =
                // (1, -0.5) and G2 = (0, -0.5).
                g1[r + c * d] = q == 0 ? (r == c ? 1.0 : 0.0) : -B[static_cast<uint64_t>(q) * dd + c + r * d];
                g2[r + c * d] = q == 0 ? 0.0 : -A[static_cast<uint64_t>(N - q) * dd + c + r * d];
            }
    }
    // The block diagonal sums of Sigma^-1 into A's room, H into B's.
    double *D = A_next;
    // D must start at zero because both calls add to it. The generators are already copied out, so
    // these buffers are free.
    for (uint64_t i = 0; i < blocks; ++i) D[i] = 0.0;
    add_diagonal_sums(j.G1, j.U_inv, 1.0, d, N, B_next, D);
    add_diagonal_sums(j.G2, j.V_inv, -1.0, d, N, B_next, D);
    // tr(Sigma^-1 S_i) needs only the sums along the block diagonals of Sigma^-1, as S_i is
    // constant along them. For lags 1, 0.5 they are 8/3 and -2/3, so the derivative lags 0, 1 give
    // 2 * (-2/3) = -4/3.
    for (uint32_t i = 0; i < p; ++i) j.trace[i] = lag_dot(D, j.dlags + i * blocks, d, N);
    core::scratch_free(scratch);
    return structured_ok();
}

StructuredStatus joint_model_restore(JointModel &j, const double *lags, uint32_t d, uint32_t N,
                                     const double *dlags, uint32_t p, const double *G1, const double *G2,
                                     const double *U_inv, const double *V_inv, double logdet,
                                     const double *trace)
{
    // As in joint_model_create, an earlier state of j is overwritten without being freed.
    j = JointModel{};
    if (d == 0 || N == 0 || d > 16 || static_cast<uint64_t>(d) * N > UINT32_MAX)
        return structured_failed(StructuredError::bad_size, 0.0);
    const uint32_t dd = d * d;
    const uint64_t blocks = static_cast<uint64_t>(dd) * N;
    const StructuredStatus held = hold_state(j, lags, d, N, dlags, p);
    if (held.error != StructuredError::none) return held;
    // The arrays are copied as given, with no symmetry test and no factorization. They must belong
    // to the same lags and dlags, in the layout joint_model_create leaves, or later results are
    // wrong without an error.
    for (uint64_t i = 0; i < blocks; ++i) {
        j.G1[i] = G1[i];
        j.G2[i] = G2[i];
    }
    for (uint32_t i = 0; i < dd; ++i) {
        j.U_inv[i] = U_inv[i];
        j.V_inv[i] = V_inv[i];
    }
    for (uint32_t i = 0; i < p; ++i) j.trace[i] = trace[i];
    j.logdet = logdet;
    return structured_ok();
}

uint64_t joint_model_checksum(const JointModel &j)
{
    // FNV-1a over the sizes and the bytes of the state.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void *data, uint64_t bytes) {
        const unsigned char *b = static_cast<const unsigned char *>(data);
        // The hash is over bytes, so a change in the last bit of a value, or in the sign of a
        // zero, alters it. The 64-bit product wraps by design.
        for (uint64_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(&j.d, sizeof j.d);
    mix(&j.N, sizeof j.N);
    mix(&j.p, sizeof j.p);
    // An empty model has no arrays, so its checksum covers the three sizes alone.
    if (!j.lags) return h;
    const uint64_t dd = static_cast<uint64_t>(j.d) * j.d, blocks = dd * j.N;
    // One pass covers lags, dlags, G1 and G2, and the next U_inv, V_inv and the traces, since
    // hold_state lays them out back to back.
    mix(j.lags, blocks * (3 + j.p) * sizeof(double));
    mix(j.U_inv, (2 * dd + j.p) * sizeof(double));
    mix(&j.logdet, sizeof j.logdet);
    return h;
}

void joint_model_free(JointModel &j)
{
    core::scratch_free(j.lags);
    // The other pointers led into the freed block, so all are cleared with it.
    j = JointModel{};
}

void joint_apply_inverse(const JointModel &j, const double *y, double *u, double *out)
{
    const uint64_t n = static_cast<uint64_t>(j.d) * j.N;
    // out is cleared before y is read, so the two must not overlap. For d = 1, lags 1, 0.5 and y =
    // (0, 1), the first product gives (-2/3, 5/3) and the second takes 1/3 off the last value:
    // (-2/3, 4/3), the second column of Sigma^-1.
    for (uint64_t i = 0; i < n; ++i) out[i] = 0.0;
    add_product(j.G1, j.U_inv, 1.0, j.d, j.N, y, u, out);
    add_product(j.G2, j.V_inv, -1.0, j.d, j.N, y, u, out);
}

namespace {

void to_time_major(const double *e, uint32_t d, uint32_t N, double *y)
{
    // With d = 2 and N = 3, channel 1 at time 1 moves from e[4] to y[3].
    for (uint32_t a = 0; a < d; ++a)
        for (uint32_t t = 0; t < N; ++t) y[static_cast<uint64_t>(t) * d + a] = e[t + static_cast<uint64_t>(a) * N];
}

}  // namespace

StructuredStatus joint_solve(JointModel &j, const double *e, double *out)
{
    const uint64_t n = static_cast<uint64_t>(j.d) * j.N;
    double *work = core::scratch_alloc(3 * n);
    if (!work) return out_of_memory(3 * n);
    double *y = work, *u = y + n, *r = u + n;
    // e is read in full before out is written, so both may be the same array.
    to_time_major(e, j.d, j.N, y);
    joint_apply_inverse(j, y, u, r);
    // Back to the N x d layout of the input.
    for (uint32_t a = 0; a < j.d; ++a)
        for (uint32_t t = 0; t < j.N; ++t) out[t + static_cast<uint64_t>(a) * j.N] = r[static_cast<uint64_t>(t) * j.d + a];
    core::scratch_free(work);
    return structured_ok();
}

StructuredStatus joint_loglik(JointModel &j, const double *e, uint32_t k, double *ll, double *grad)
{
    const uint32_t d = j.d, N = j.N, dd = d * d;
    const uint64_t n = static_cast<uint64_t>(d) * N, blocks = static_cast<uint64_t>(dd) * N;
    // The lag products E take d^2 N values more and are needed only for the gradient.
    const uint64_t count = 3 * n + (grad ? blocks : 0);
    double *work = core::scratch_alloc(count);
    if (!work) return out_of_memory(count);
    double *y = work, *u = y + n, *r = u + n, *E = r + n;
    for (uint32_t i = 0; i < j.p && grad; ++i) grad[i] = 0.0;
    double total = 0.0;
    for (uint32_t c = 0; c < k; ++c) {
        to_time_major(e + c * n, d, N, y);
        joint_apply_inverse(j, y, u, r);
        double quad = 0.0;
        for (uint64_t i = 0; i < n; ++i) quad = quad + y[i] * r[i];
        // The series are independent with the same Sigma, so each adds the full constant and ln
        // det. With k = 0 the result is 0.
        total = total - 0.5 * (static_cast<double>(n) * log_2pi + j.logdet + quad);
        if (!grad) continue;
        // E(k) = sum_s r_{s+k} r_s', so that r' S r = <E(0), S(0)> + 2 sum_{k>0} <E(k), S(k)>.
        for (uint32_t q = 0; q < N; ++q) {
            double *Eq = E + static_cast<uint64_t>(q) * dd;
            for (uint32_t i = 0; i < dd; ++i) Eq[i] = 0.0;
            for (uint32_t s = 0; s + q < N; ++s) {
                const double *hi = r + static_cast<uint64_t>(s + q) * d, *lo = r + static_cast<uint64_t>(s) * d;
                for (uint32_t b = 0; b < d; ++b)
                    for (uint32_t a = 0; a < d; ++a) Eq[a + b * d] = Eq[a + b * d] + hi[a] * lo[b];
            }
        }
        // The trace was found at creation and enters once per series. For d = 1, lags 1, 0.5,
        // derivative lags 0, 1 and e = (0, 1): E = (20/9, -8/9), so the term is 0.5 * (-16/9 +
        // 4/3) = -2/9.
        for (uint32_t i = 0; i < j.p; ++i)
            grad[i] = grad[i] + 0.5 * (lag_dot(E, j.dlags + i * blocks, d, N) - j.trace[i]);
    }
    *ll = total;
    core::scratch_free(work);
    return structured_ok();
}

StructuredStatus joint_loglik_with_mean(JointModel &j, const double *e, uint32_t k, const double *dmu,
                                        double *ll, double *grad)
{
    // ll and the covariance part of grad are complete after this call; a failure further down
    // returns with both already written.
    const StructuredStatus st = joint_loglik(j, e, k, ll, grad);
    if (st.error != StructuredError::none || !grad || !dmu || j.p == 0) return st;
    const uint64_t n = static_cast<uint64_t>(j.d) * j.N;
    double *work = core::scratch_alloc(2 * n);
    if (!work) return out_of_memory(2 * n);
    double *sum = work, *r = sum + n;
    // The mean's derivative is the same for all series, so sum_c dmu_q' Sigma^-1 e_c = dmu_q'
    // Sigma^-1 (sum_c e_c): one solve is enough for any k.
    for (uint64_t i = 0; i < n; ++i) sum[i] = 0.0;
    for (uint32_t c = 0; c < k; ++c)
        for (uint64_t i = 0; i < n; ++i) sum[i] = sum[i] + e[c * n + i];
    const StructuredStatus solved = joint_solve(j, sum, r);
    for (uint32_t q = 0; q < j.p && solved.error == StructuredError::none; ++q) {
        double dot = 0.0;
        for (uint64_t i = 0; i < n; ++i) dot = dot + dmu[q * n + i] * r[i];
        grad[q] = grad[q] + dot;
    }
    core::scratch_free(work);
    return solved;
}

StructuredStatus joint_fisher_with_mean(JointModel &j, const double *dmu, uint32_t k, double *F)
{
    // F holds the covariance part first; the mean's part is added to it below, so this call has to
    // come before.
    const StructuredStatus st = joint_fisher(j, k, F);
    const uint32_t p = j.p;
    if (st.error != StructuredError::none || !dmu || p == 0) return st;
    const uint64_t n = static_cast<uint64_t>(j.d) * j.N;
    double *solved = core::scratch_alloc(n * p);
    if (!solved) return out_of_memory(n * p);
    StructuredStatus status = structured_ok();
    // One solve per parameter; dmu_q and its solution share the N x d layout, so the products
    // below pair entries directly.
    for (uint32_t q = 0; q < p && status.error == StructuredError::none; ++q)
        status = joint_solve(j, dmu + q * n, solved + q * n);
    for (uint32_t b = 0; b < p && status.error == StructuredError::none; ++b)
        for (uint32_t a = 0; a <= b; ++a) {
            double x = 0.0, y = 0.0;
            for (uint64_t i = 0; i < n; ++i) {
                x = x + dmu[a * n + i] * solved[b * n + i];
                y = y + dmu[b * n + i] * solved[a * n + i];
            }
            // dmu_a' Sigma^-1 dmu_b is taken from both sides and averaged, as the two differ in
            // rounding. The same term goes to both triangles, k times for k series.
            const double term = 0.5 * (x + y) * k;
            F[a + b * p] = F[a + b * p] + term;
            // The diagonal entry has already received its term above and must not get it twice.
            if (a != b) F[b + a * p] = F[b + a * p] + term;
        }
    core::scratch_free(solved);
    return status;
}

}  // namespace stationary
