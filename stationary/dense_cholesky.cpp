#include "dense_cholesky.h"

#include "core/fast_sweep.h"  // cpu_has_avx2
#include "core/scratch.h"
#include "stationary/dense_update.h"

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

namespace {

// Below this order the unblocked code: no work to allocate, nothing to gain.
constexpr uint32_t blocked_from = 96;
// Columns of a leaf of the recursions.
constexpr uint32_t leaf = 16;
// Columns of the identity solved at a time for the inverse.
constexpr uint32_t inverse_block = 256;

using UpdateFunction = void (*)(const DenseUpdate &, double *);

UpdateFunction update_for(DenseIsa isa)
{
#if defined(__x86_64__)
    if (isa == DenseIsa::best && core::fast::cpu_has_avx2()) return dense_update_avx2;
#else
    (void)isa;  // i386: eight vector registers, the SSE2 tiles
#endif
    return dense_update_sse2;
}

// The blocked steps' product kernel and its packing work.
struct Blocked {
    UpdateFunction update;
    double *work;
};

bool blocked_begin(Blocked &b, DenseIsa isa)
{
    b.update = update_for(isa);
    b.work = core::scratch_alloc(dense_update_work);
    return b.work != nullptr;
}

// Left-looking Cholesky of the panel a (r x c, leading dimension lda, r >= c):
// the first c columns of the factor, rows 0 .. r-1. Returns c or the first bad pivot.
uint32_t panel_unblocked(double *a, uint64_t lda, uint32_t r, uint32_t c)
{
    for (uint32_t j = 0; j < c; ++j) {
        double *cj = a + j * lda;
        for (uint32_t k = 0; k < j; ++k) {
            const double *ck = a + k * lda;
            const double ljk = ck[j];
            for (uint32_t i = j; i < r; ++i) cj[i] = cj[i] - ck[i] * ljk;
        }
        const double pivot = cj[j];
        if (!(pivot > 0.0)) return j;
        const double root = sqrt(pivot);
        cj[j] = root;
        const double inv = 1.0 / root;
        for (uint32_t i = j + 1; i < r; ++i) cj[i] = cj[i] * inv;
    }
    return c;
}

// The same by halves: the left half, the right half's update by it (one
// product), the right half.
uint32_t panel_recursive(const Blocked &b, double *a, uint64_t lda, uint32_t r, uint32_t c)
{
    if (c <= leaf) return panel_unblocked(a, lda, r, c);
    const uint32_t c1 = (c / 2 + leaf - 1) / leaf * leaf, c2 = c - c1;
    const uint32_t left = panel_recursive(b, a, lda, r, c1);
    if (left != c1) return left;
    const DenseOperand L21{a + c1, 1, lda};
    b.update(DenseUpdate{a + c1 + c1 * lda, lda, r - c1, c2, c1, L21, L21, true}, b.work);
    return c1 + panel_recursive(b, a + c1 + c1 * lda, lda, r - c1, c2);
}

void forward_columns(const double *l, uint64_t ldl, uint32_t n, double *x, uint64_t ldx, uint32_t nrhs)
{
    for (uint32_t c = 0; c < nrhs; ++c) {
        double *v = x + c * ldx;
        for (uint32_t j = 0; j < n; ++j) {
            const double *cj = l + j * ldl;
            const double vj = v[j] / cj[j];
            v[j] = vj;
            for (uint32_t i = j + 1; i < n; ++i) v[i] = v[i] - cj[i] * vj;
        }
    }
}

// X := L^-1 X by halves of L: X1 := L11^-1 X1, X2 -= L21 X1, X2 := L22^-1 X2.
void solve_recursive(const Blocked &b, const double *l, uint64_t ldl, uint32_t n, double *x, uint64_t ldx,
                     uint32_t nrhs)
{
    if (n <= leaf) return forward_columns(l, ldl, n, x, ldx, nrhs);
    const uint32_t n1 = (n / 2 + leaf - 1) / leaf * leaf, n2 = n - n1;
    solve_recursive(b, l, ldl, n1, x, ldx, nrhs);
    b.update(DenseUpdate{x + n1, ldx, n2, nrhs, n1, DenseOperand{l + n1, 1, ldl}, DenseOperand{x, ldx, 1}, false},
             b.work);
    solve_recursive(b, l + n1 + n1 * ldl, ldl, n2, x + n1, ldx, nrhs);
}

}  // namespace

uint32_t cholesky_lower(double *a, uint32_t n, DenseIsa isa)
{
    Blocked b;
    if (n < blocked_from || !blocked_begin(b, isa)) return panel_unblocked(a, n, n, n);
    const uint32_t pivots = panel_recursive(b, a, n, n, n);
    core::scratch_free(b.work);
    return pivots;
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

void solve_lower_many(const double *l, uint32_t n, double *x, uint64_t ldx, uint32_t nrhs, DenseIsa isa)
{
    Blocked b;
    if (n < blocked_from || !blocked_begin(b, isa)) return forward_columns(l, n, n, x, ldx, nrhs);
    solve_recursive(b, l, n, n, x, ldx, nrhs);
    core::scratch_free(b.work);
}

bool cholesky_inverse(const double *l, uint32_t n, double *W, DenseIsa isa)
{
    const uint64_t nn = static_cast<uint64_t>(n) * n;
    double *X = core::scratch_alloc(nn ? nn : 1);
    Blocked b;
    if (!X || !blocked_begin(b, isa)) {
        core::scratch_free(X);
        return false;
    }
    // X = L^-1, lower: the columns of a block are 0 above it.
    for (uint64_t i = 0; i < nn; ++i) X[i] = 0.0;
    for (uint32_t j = 0; j < n; ++j) X[j + static_cast<uint64_t>(j) * n] = 1.0;
    for (uint32_t j0 = 0; j0 < n; j0 += inverse_block) {
        const uint32_t jb = n - j0 < inverse_block ? n - j0 : inverse_block;
        const uint64_t at = j0 + static_cast<uint64_t>(j0) * n;
        solve_recursive(b, l + at, n, n - j0, X + at, n, jb);
    }
    // W = X' X, lower triangle (W_ij = -sum_{k >= i} X_ki X_kj for the product's sign).
    for (uint64_t i = 0; i < nn; ++i) W[i] = 0.0;
    for (uint32_t j0 = 0; j0 < n; j0 += inverse_block) {
        const uint32_t jb = n - j0 < inverse_block ? n - j0 : inverse_block;
        const uint64_t at = j0 + static_cast<uint64_t>(j0) * n;
        const DenseOperand Xt{X + at, n, 1};
        b.update(DenseUpdate{W + at, n, n - j0, jb, n - j0, Xt, Xt, true}, b.work);
    }
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = j; i < n; ++i) {
            const double w = -W[i + static_cast<uint64_t>(j) * n];
            W[i + static_cast<uint64_t>(j) * n] = w;
            W[j + static_cast<uint64_t>(i) * n] = w;
        }
    core::scratch_free(b.work);
    core::scratch_free(X);
    return true;
}

void cholesky_inverse_diagonal(const double *l, uint32_t n, double *work, double *out)
{
    for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
    // Blocks of L^-1's columns when the work can be had, else one column at a time.
    const uint32_t width = n < inverse_block ? n : inverse_block;
    double *X = n >= blocked_from ? core::scratch_alloc(static_cast<uint64_t>(n) * width) : nullptr;
    Blocked b;
    if (X && blocked_begin(b, DenseIsa::best)) {
        for (uint32_t j0 = 0; j0 < n; j0 += width) {
            const uint32_t jb = n - j0 < width ? n - j0 : width, rows = n - j0;
            for (uint64_t i = 0; i < static_cast<uint64_t>(rows) * jb; ++i) X[i] = 0.0;
            for (uint32_t j = 0; j < jb; ++j) X[j + static_cast<uint64_t>(j) * rows] = 1.0;
            solve_recursive(b, l + j0 + static_cast<uint64_t>(j0) * n, n, rows, X, rows, jb);
            for (uint32_t j = 0; j < jb; ++j) {
                const double *col = X + static_cast<uint64_t>(j) * rows;
                double s = 0.0;
                for (uint32_t r = j; r < rows; ++r) s = s + col[r] * col[r];
                out[j0 + j] = s;
            }
        }
        core::scratch_free(b.work);
        core::scratch_free(X);
        return;
    }
    core::scratch_free(X);
    for (uint32_t i = 0; i < n; ++i) {
        // w = L^-1 e_i has zeros above i; its squares add to row i.. of diag(A^-1).
        for (uint32_t r = 0; r < n; ++r) work[r] = r == i ? 1.0 : 0.0;
        forward_substitute(l, n, work, 1);
        for (uint32_t r = i; r < n; ++r) out[i] = out[i] + work[r] * work[r];
    }
}

void dense_multiply_subtract(double *C, uint64_t ldc, uint32_t m, uint32_t n, uint32_t k, const double *A,
                             uint64_t lda, const double *B, uint64_t ldb, DenseIsa isa)
{
    Blocked b;
    const DenseUpdate u{C, ldc, m, n, k, DenseOperand{A, 1, lda}, DenseOperand{B, 1, ldb}, false};
    if (blocked_begin(b, isa)) {
        b.update(u, b.work);
        core::scratch_free(b.work);
        return;
    }
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < m; ++i) {
            double s = 0.0;
            for (uint32_t q = 0; q < k; ++q) s = s + A[i + q * lda] * B[j + q * ldb];
            C[i + j * ldc] = C[i + j * ldc] - s;
        }
}

}  // namespace stationary
