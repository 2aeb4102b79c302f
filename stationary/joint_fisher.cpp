// T_ij = tr(M_i M_j), M_i = Sigma^-1 S_i, from the displacement of M_i.
//
// With Z the block down-shift and P = Sigma^-1,
//   M - Z M Z' = (P - Z P Z') S + Z P (Z' S - S Z'),
//   P - Z P Z' = g1 U^-1 g1' - g2 V^-1 g2'   (g1, g2: the first block columns of L(G1), L(G2)),
//   Z' S - S Z' = C E0' - E_last R'           (C(t) = S(t+1), R(s) = S(N-s)', R(0) = 0),
// so M - Z M Z' = X Y' with the 4d columns
//   X = (g1, -g2, Z P C, -Z P E_last),   Y = (S g1 U^-1, S g2 V^-1, E0, R),
// and M(t, s) = sum_{m <= min(t, s)} X(t - m) Y(s - m)' (block rows of X, Y).
// The trace runs the two block diagonals t - s = k and s - t = k of every
// M_i together, O(d^3) a step: O(p d^3 N^2) in all, O(p d^2 N) memory.
#include "stationary/joint.h"

#include "core/scratch.h"

namespace stationary {

namespace {

// out = S y, S block Toeplitz from the lags S(k) (S(-k) = S(k)'), y time-major.
void block_toeplitz_apply(const double *S, uint32_t d, uint32_t N, const double *y, double *out)
{
    const uint32_t dd = d * d;
    for (uint32_t t = 0; t < N; ++t) {
        double *o = out + static_cast<uint64_t>(t) * d;
        for (uint32_t a = 0; a < d; ++a) o[a] = 0.0;
        for (uint32_t s = 0; s < N; ++s) {
            const double *ys = y + static_cast<uint64_t>(s) * d;
            if (t >= s) {
                const double *b = S + static_cast<uint64_t>(t - s) * dd;
                for (uint32_t c = 0; c < d; ++c)
                    for (uint32_t a = 0; a < d; ++a) o[a] = o[a] + b[a + c * d] * ys[c];
            } else {
                const double *b = S + static_cast<uint64_t>(s - t) * dd;
                for (uint32_t a = 0; a < d; ++a) {
                    double sum = 0.0;
                    for (uint32_t c = 0; c < d; ++c) sum = sum + b[c + a * d] * ys[c];
                    o[a] = o[a] + sum;
                }
            }
        }
    }
}

// Column c of the block matrix Q (N blocks of d x r) := sign * v (time-major).
void put_column(double *Q, uint32_t d, uint32_t r, uint32_t N, uint32_t c, const double *v, double sign)
{
    for (uint32_t t = 0; t < N; ++t)
        for (uint32_t a = 0; a < d; ++a)
            Q[static_cast<uint64_t>(t) * d * r + a + c * d] = sign * v[static_cast<uint64_t>(t) * d + a];
}

// C += A B' for d x r blocks A, B.
void add_product_bt(const double *A, const double *B, double *C, uint32_t d, uint32_t r)
{
    for (uint32_t c = 0; c < r; ++c)
        for (uint32_t b = 0; b < d; ++b) {
            const double v = B[b + c * d];
            for (uint32_t a = 0; a < d; ++a) C[a + b * d] = C[a + b * d] + A[a + c * d] * v;
        }
}

// tr(A B) for d x d blocks.
double trace_of_product(const double *A, const double *B, uint32_t d)
{
    double sum = 0.0;
    for (uint32_t b = 0; b < d; ++b)
        for (uint32_t a = 0; a < d; ++a) sum = sum + A[a + b * d] * B[b + a * d];
    return sum;
}

// X, Y (N blocks of d x 4d) of M = Sigma^-1 S; last: P E_last (d columns,
// time-major); v, w, u: d N work each.
void displacement_factors(const JointModel &j, const double *S, const double *last, double *X, double *Y,
                          double *v, double *w, double *u)
{
    const uint32_t d = j.d, N = j.N, dd = d * d, r = 4 * d;
    const uint64_t n = static_cast<uint64_t>(d) * N, size = static_cast<uint64_t>(dd) * 4 * N;
    for (uint64_t i = 0; i < size; ++i) X[i] = Y[i] = 0.0;
    for (uint32_t half = 0; half < 2; ++half) {
        const double *G = half == 0 ? j.G1 : j.G2, *W = half == 0 ? j.U_inv : j.V_inv;
        for (uint32_t c = 0; c < d; ++c) {
            for (uint32_t t = 0; t < N; ++t)
                for (uint32_t a = 0; a < d; ++a) v[static_cast<uint64_t>(t) * d + a] = G[static_cast<uint64_t>(t) * dd + a + c * d];
            put_column(X, d, r, N, half * d + c, v, half == 0 ? 1.0 : -1.0);
            block_toeplitz_apply(S, d, N, v, w);
            // Y column half d + l += (S g)_c W(c, l).
            for (uint32_t l = 0; l < d; ++l)
                for (uint32_t t = 0; t < N; ++t)
                    for (uint32_t a = 0; a < d; ++a)
                        Y[static_cast<uint64_t>(t) * d * r + a + (half * d + l) * d] =
                            Y[static_cast<uint64_t>(t) * d * r + a + (half * d + l) * d] +
                            w[static_cast<uint64_t>(t) * d + a] * W[c + l * d];
        }
    }
    for (uint32_t c = 0; c < d; ++c) {
        // Z P C: C(t) = S(t + 1), then shifted down one block.
        for (uint32_t t = 0; t < N; ++t)
            for (uint32_t a = 0; a < d; ++a)
                v[static_cast<uint64_t>(t) * d + a] = t + 1 < N ? S[static_cast<uint64_t>(t + 1) * dd + a + c * d] : 0.0;
        joint_apply_inverse(j, v, u, w);
        for (uint32_t a = 0; a < d; ++a) v[a] = 0.0;
        for (uint64_t i = d; i < n; ++i) v[i] = w[i - d];
        put_column(X, d, r, N, 2 * d + c, v, 1.0);
        Y[c + (2 * d + c) * d] = 1.0;  // E0
        // -Z P E_last against R(s) = S(N - s)'.
        for (uint32_t a = 0; a < d; ++a) v[a] = 0.0;
        for (uint64_t i = d; i < n; ++i) v[i] = last[static_cast<uint64_t>(c) * n + i - d];
        put_column(X, d, r, N, 3 * d + c, v, -1.0);
        for (uint32_t s = 1; s < N; ++s)
            for (uint32_t a = 0; a < d; ++a)
                Y[static_cast<uint64_t>(s) * d * r + a + (3 * d + c) * d] = S[static_cast<uint64_t>(N - s) * dd + c + a * d];
    }
}

}  // namespace

StructuredStatus joint_fisher(JointModel &j, uint32_t k, double *F)
{
    const uint32_t d = j.d, N = j.N, p = j.p, dd = d * d, r = 4 * d;
    if (p == 0) return structured_ok();
    const uint64_t n = static_cast<uint64_t>(d) * N, factor = static_cast<uint64_t>(dd) * 4 * N;
    const uint64_t count = 2 * factor * p + 4 * n + n * d + 2 * static_cast<uint64_t>(dd) * p;
    double *work = core::scratch_alloc(count);
    if (!work) return structured_failed(StructuredError::out_of_memory, static_cast<double>(core::doubles_to_bytes(count)));
    double *X = work, *Y = X + factor * p, *v = Y + factor * p, *w = v + n, *u = w + n, *last = u + n;
    double *lower = last + n * d, *upper = lower + static_cast<uint64_t>(dd) * p;
    for (uint32_t c = 0; c < d; ++c) {
        for (uint64_t i = 0; i < n; ++i) v[i] = i == static_cast<uint64_t>(N - 1) * d + c ? 1.0 : 0.0;
        joint_apply_inverse(j, v, u, last + static_cast<uint64_t>(c) * n);
    }
    for (uint32_t i = 0; i < p; ++i)
        displacement_factors(j, j.dlags + static_cast<uint64_t>(i) * dd * N, last, X + i * factor, Y + i * factor, v,
                             w, u);
    for (uint64_t i = 0; i < static_cast<uint64_t>(p) * p; ++i) F[i] = 0.0;
    const uint64_t stride = static_cast<uint64_t>(d) * r;
    for (uint32_t diag = 0; diag < N; ++diag) {
        for (uint64_t i = 0; i < 2 * static_cast<uint64_t>(dd) * p; ++i) lower[i] = 0.0;
        for (uint32_t t = diag; t < N; ++t) {
            // lower_i = M_i(t, t - diag), upper_i = M_i(t - diag, t).
            for (uint32_t i = 0; i < p; ++i) {
                const double *Xi = X + i * factor, *Yi = Y + i * factor;
                add_product_bt(Xi + t * stride, Yi + (t - diag) * stride, lower + i * dd, d, r);
                if (diag > 0) add_product_bt(Xi + (t - diag) * stride, Yi + t * stride, upper + i * dd, d, r);
            }
            const double *up = diag > 0 ? upper : lower;
            for (uint32_t b = 0; b < p; ++b)
                for (uint32_t a = 0; a < p; ++a) {
                    double term = trace_of_product(lower + a * dd, up + b * dd, d);
                    if (diag > 0) term = term + trace_of_product(up + a * dd, lower + b * dd, d);
                    F[a + b * p] = F[a + b * p] + term;
                }
        }
    }
    for (uint32_t b = 0; b < p; ++b)
        for (uint32_t a = 0; a <= b; ++a) {
            const double v_ab = 0.25 * k * (F[a + b * p] + F[b + a * p]);
            F[a + b * p] = F[b + a * p] = v_ab;
        }
    core::scratch_free(work);
    return structured_ok();
}

}  // namespace stationary
