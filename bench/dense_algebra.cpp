/*
 * Computes reference results for each family of matrix functions by dense Cholesky algebra on
 * blocks cut from a full symmetric matrix. compute picks the routine for a family; it copies the
 * blocks it needs, factors them in place and builds traces, log determinants and solutions from
 * the factors. Matrices are column-major and, once factored or inverted, valid only in their lower
 * triangle, which every later step has to respect. A block that is not positive definite ends the
 * computation with an exception. random_problem makes inputs for which this cannot happen in exact
 * arithmetic.
 */
#include "dense_algebra.h"

#include <cmath>
#include <cstddef>
#include <random>
#include <stdexcept>

// Fortran BLAS and LAPACK as OpenBLAS exports them (character arguments with
// their hidden lengths), and OpenBLAS's own controls.
extern "C" {
// Each character argument adds one trailing size_t, in order, and callers pass 1 for each: one
// here, four for dtrsm_.
void dpotrf_(const char *uplo, const int *n, double *a, const int *lda, int *info, size_t);
void dpotri_(const char *uplo, const int *n, double *a, const int *lda, int *info, size_t);
void dtrtri_(const char *uplo, const char *diag, const int *n, double *a, const int *lda, int *info,
             size_t, size_t);
void dtrsm_(const char *side, const char *uplo, const char *trans, const char *diag, const int *m,
            const int *n, const double *alpha, const double *a, const int *lda, double *b,
            const int *ldb, size_t, size_t, size_t, size_t);
void dsyrk_(const char *uplo, const char *trans, const int *n, const int *k, const double *alpha,
            const double *a, const int *lda, const double *beta, double *c, const int *ldc, size_t,
            size_t);
void dgemm_(const char *ta, const char *tb, const int *m, const int *n, const int *k,
            const double *alpha, const double *a, const int *lda, const double *b, const int *ldb,
            const double *beta, double *c, const int *ldc, size_t, size_t);
void dgemv_(const char *trans, const int *m, const int *n, const double *alpha, const double *a,
            const int *lda, const double *x, const int *incx, const double *beta, double *y,
            const int *incy, size_t);
void dsymv_(const char *uplo, const int *n, const double *alpha, const double *a, const int *lda,
            const double *x, const int *incx, const double *beta, double *y, const int *incy, size_t);
void dtrmv_(const char *uplo, const char *trans, const char *diag, const int *n, const double *a,
            const int *lda, double *x, const int *incx, size_t, size_t, size_t);
void dtrsv_(const char *uplo, const char *trans, const char *diag, const int *n, const double *a,
            const int *lda, double *x, const int *incx, size_t, size_t, size_t);
void openblas_set_num_threads(int);
char *openblas_get_config(void);
char *openblas_get_corename(void);
}

namespace dense {

namespace {

// Fortran takes every scalar by address, so the constants need named storage.
const int one = 1;
const double d_one = 1.0, d_zero = 0.0, d_minus_one = -1.0;

// Block (i, k) of order m (rows, cols) of T, copied out.
std::vector<double> block(const Problem &p, int row0, int col0, int rows, int cols)
{
    // T has leading dimension N, the copy has leading dimension rows. The size_t casts keep index
    // products from overflowing int, which would happen from N = 46341 on.
    std::vector<double> B(static_cast<size_t>(rows) * cols);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            B[r + static_cast<size_t>(c) * rows] = p.T[(row0 + r) + static_cast<size_t>(col0 + c) * p.N];
    return B;
}

// Overwrites the lower triangle with the factor; the strict upper triangle keeps A's old entries.
// An empty block is skipped because LAPACK rejects a leading dimension of 0.
void cholesky(std::vector<double> &A, int m, const char *what)
{
    int info = 0;
    if (m > 0) dpotrf_("L", &m, A.data(), &m, &info, 1);
    if (info != 0) throw std::runtime_error(std::string(what) + " is not positive definite");
}

// The lower triangle of A^-1 from A's Cholesky factor in A.
void inverse_from_cholesky(std::vector<double> &A, int m)
{
    int info = 0;
    if (m > 0) dpotri_("L", &m, A.data(), &m, &info, 1);
}

// det A is the squared product of the factor's diagonal: for diagonal 2, 3 the result is 2 * (ln 2
// + ln 3) = ln 36. An empty factor gives 0.
double log_det_from_cholesky(const std::vector<double> &L, int m)
{
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += std::log(L[i + static_cast<size_t>(i) * m]);
    return 2.0 * sum;
}

// sum_ij S_ij * M_ji for S symmetric given by its lower triangle.
double trace_of_product(const std::vector<double> &S_lower, const std::vector<double> &M, int m)
{
    double sum = 0.0;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
            // Above the diagonal the mirrored entry is read, because that half of S still holds
            // values from before the inversion.
            const double s = i >= j ? S_lower[i + static_cast<size_t>(j) * m] : S_lower[j + static_cast<size_t>(i) * m];
            sum += s * M[j + static_cast<size_t>(i) * m];
        }
    return sum;
}

double dot(const std::vector<double> &a, const std::vector<double> &b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
    return sum;
}

// A is a private copy that becomes its factor and then its inverse, so ln det has to be taken
// between the two steps. x = -A^-1 b and y = B x carry the minus sign into the results. For m = 1,
// A = 4, B = 2, b = 8: r1 = -0.5, x = -2, y = -4, x'y = 8, b'x = -16 and x'x = 4.
Results terms_or_curv_of_blocks(std::vector<double> A, const std::vector<double> &B,
                                const std::vector<double> &b, int m, bool all)
{
    cholesky(A, m, "T11");
    const double log_det = log_det_from_cholesky(A, m);
    inverse_from_cholesky(A, m);
    double trace = 0.0;
    for (int i = 0; i < m; ++i) trace += A[i + static_cast<size_t>(i) * m];
    const double r1 = -trace_of_product(A, B, m);  // -tr(A^-1 B)
    std::vector<double> x(m), y(m);
    if (m > 0) {
        dsymv_("L", &m, &d_minus_one, A.data(), &m, b.data(), &one, &d_zero, x.data(), &one, 1);
        dgemv_("N", &m, &m, &d_one, B.data(), &m, x.data(), &one, &d_zero, y.data(), &one, 1);
    }
    // The short form puts y at index 1, the full form at index 2.
    if (!all) return {{r1}, y};
    return {{r1}, {dot(x, y)}, y, x, {log_det}, {-trace}, {dot(b, x)}, {dot(x, x)}};
}

// L^-1 * T1k for the Cholesky factor L of T11 (m x m).
std::vector<double> solved_block(const Problem &p, const std::vector<double> &L, int m, int col0,
                                 int cols)
{
    std::vector<double> W = block(p, 0, col0, m, cols);
    if (m > 0 && cols > 0)
        dtrsm_("L", "L", "N", "N", &m, &cols, &d_one, L.data(), &m, W.data(), &m, 1, 1, 1, 1);
    return W;
}

// The lower triangle of C^-1, C = T22 - W'W (W = L^-1 T12), and W.
std::vector<double> schur_inverse(const Problem &p, int m, std::vector<double> &W)
{
    // With L the factor of T11, W'W equals T21 T11^-1 T12, so C is the Schur complement of T11.
    // For scalars T11 = 4, T12 = 2, T22 = 3: W = 1, C = 2, and the result is 0.5.
    std::vector<double> L = block(p, 0, 0, m, m);
    cholesky(L, m, "T11");
    W = solved_block(p, L, m, m, m);
    std::vector<double> C = block(p, m, m, m, m);
    if (m > 0) dsyrk_("L", "T", &m, &m, &d_minus_one, W.data(), &m, &d_one, C.data(), &m, 1, 1);
    cholesky(C, m, "C");
    inverse_from_cholesky(C, m);
    return C;
}

// Returns -tr(C^-1) and -C^-1 v, using the first m entries of v. Only the leading 2m rows and
// columns of T are read.
Results quad(const Problem &p)
{
    const int m = p.N / 3;
    std::vector<double> W;
    const std::vector<double> Cinv = schur_inverse(p, m, W);
    double trace = 0.0;
    for (int i = 0; i < m; ++i) trace += Cinv[i + static_cast<size_t>(i) * m];
    std::vector<double> r2(m);
    if (m > 0) dsymv_("L", &m, &d_minus_one, Cinv.data(), &m, p.v.data(), &one, &d_zero, r2.data(), &one, 1);
    return {{-trace}, r2};
}

// One factor of T11 serves both eliminations: C = T22 - W2'W2 and H = T23 - W2'W3. The results are
// -tr(H' C^-1)/z, -H' C^-1 v / z and -tr(C^-1), so z must not be 0. The last quarter of T is not
// read.
Results cross(const Problem &p)
{
    const int m = p.N / 4;
    std::vector<double> L = block(p, 0, 0, m, m);
    cholesky(L, m, "T11");
    const std::vector<double> W2 = solved_block(p, L, m, m, m);
    const std::vector<double> W3 = solved_block(p, L, m, 2 * m, m);
    std::vector<double> C = block(p, m, m, m, m), H = block(p, m, 2 * m, m, m);
    if (m > 0) {
        dsyrk_("L", "T", &m, &m, &d_minus_one, W2.data(), &m, &d_one, C.data(), &m, 1, 1);
        // H is not symmetric in general, so all of it is updated, unlike C, where the lower
        // triangle is enough.
        dgemm_("T", "N", &m, &m, &m, &d_minus_one, W2.data(), &m, W3.data(), &m, &d_one, H.data(), &m,
               1, 1);
    }
    cholesky(C, m, "C");
    inverse_from_cholesky(C, m);
    double trace = 0.0;
    for (int i = 0; i < m; ++i) trace += C[i + static_cast<size_t>(i) * m];
    // tr(H' C^-1) = sum_ij H_ij (C^-1)_ij
    double cross_trace = 0.0;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i)
            cross_trace += H[i + static_cast<size_t>(j) * m] *
                           (i >= j ? C[i + static_cast<size_t>(j) * m] : C[j + static_cast<size_t>(i) * m]);
    std::vector<double> u(m), r2(m);
    const double scale = -1.0 / p.z;
    if (m > 0) {
        dsymv_("L", &m, &d_one, C.data(), &m, p.v.data(), &one, &d_zero, u.data(), &one, 1);
        dgemv_("T", &m, &m, &scale, H.data(), &m, u.data(), &one, &d_zero, r2.data(), &one, 1);
    }
    return {{-cross_trace / p.z}, r2, {-trace}};
}

Results terms_or_curv(const Problem &p, bool all)
{
    // A is T11 and B is T21, the block below it; the last third of T and v plays no part.
    const int m = p.N / 3;
    return terms_or_curv_of_blocks(block(p, 0, 0, m, m), block(p, m, 0, m, m),
                                   std::vector<double>(p.v.begin(), p.v.begin() + m), m, all);
}

// Works with L^-1 instead of A^-1: tr(A^-1) is the sum of squares of L^-1, and v'A^-1 v is u'u
// with u = L^-1 v. For A = 4, v = 8: L^-1 = 0.5, u = 4, giving ln 4, -16, -0.25, 4 and w = -2.
Results fastterms_route(std::vector<double> L, const std::vector<double> &v, int m)
{
    cholesky(L, m, "A");
    const double log_det = log_det_from_cholesky(L, m);
    int info = 0;
    if (m > 0) dtrtri_("L", "N", &m, L.data(), &m, &info, 1, 1);  // L^-1
    double frobenius = 0.0;
    for (int j = 0; j < m; ++j)
        for (int i = j; i < m; ++i) frobenius += L[i + static_cast<size_t>(j) * m] * L[i + static_cast<size_t>(j) * m];
    std::vector<double> u(v.begin(), v.begin() + m);
    if (m > 0) dtrmv_("L", "N", "N", &m, L.data(), &m, u.data(), &one, 1, 1, 1);  // L^-1 v
    std::vector<double> w = u;
    if (m > 0) dtrmv_("L", "T", "N", &m, L.data(), &m, w.data(), &one, 1, 1, 1);  // A^-1 v
    for (double &x : w) x = -x;
    return {{log_det}, {-dot(u, u)}, {-frobenius}, {dot(w, w)}, w};
}

Results fastterms(const Problem &p)
{
    const int m = p.N / 2;
    return fastterms_route(block(p, 0, 0, m, m), p.v, m);
}

// The first K columns are the known part, the next L = N - K - 1 are the targets, and the last
// column is the right-hand side, so K must be below N. N = 9, K = 3 gives targets 3 to 7 and
// right-hand side 8. With K = 0 both results are zeros.
Results predict(const Problem &p)
{
    const int K = p.K, L = p.N - p.K - 1;
    std::vector<double> F = block(p, 0, 0, K, K);
    cholesky(F, K, "T11");
    std::vector<double> Z = block(p, 0, K, K, L);
    std::vector<double> z = block(p, 0, p.N - 1, K, 1);
    if (K > 0 && L > 0) dtrsm_("L", "L", "N", "N", &K, &L, &d_one, F.data(), &K, Z.data(), &K, 1, 1, 1, 1);
    if (K > 0) dtrsv_("L", "N", "N", &K, F.data(), &K, z.data(), &one, 1, 1, 1);
    std::vector<double> r1(L), r2(L);
    for (int t = 0; t < L; ++t) {
        double s = 0.0;
        for (int i = 0; i < K; ++i) s += Z[i + static_cast<size_t>(t) * K] * Z[i + static_cast<size_t>(t) * K];
        r2[t] = s;
    }
    // Both sides were already multiplied by the inverse factor, so -Z'z is minus the product
    // through T11^-1, and r2 holds the same form for each target with itself.
    if (K > 0 && L > 0) dgemv_("T", &K, &L, &d_minus_one, Z.data(), &K, z.data(), &one, &d_zero, r1.data(), &one, 1);
    return {r1, r2};
}

}  // namespace

// A is copied on the way in, so the in-place factorization leaves the caller's block unchanged.
Results terms_of_blocks(const std::vector<double> &A, const std::vector<double> &B,
                        const std::vector<double> &b, int m)
{
    return terms_or_curv_of_blocks(A, B, b, m, true);
}

Results fastterms_of_block(const std::vector<double> &A, const std::vector<double> &v, int m)
{
    return fastterms_route(A, v, m);
}

// Has to match the divisions in the routines themselves. A remainder is dropped: cross with N = 10
// gives 2, leaving the last two rows unused.
int block_size(Family f, const Problem &p)
{
    switch (f) {
    case Family::cross: return p.N / 4;
    case Family::fastterms: return p.N / 2;
    case Family::predict: return p.K;
    default: return p.N / 3;
    }
}

Results compute(Family f, const Problem &p)
{
    switch (f) {
    case Family::terms: return terms_or_curv(p, true);
    case Family::curv: return terms_or_curv(p, false);
    case Family::quad: return quad(p);
    case Family::cross: return cross(p);
    case Family::fastterms: return fastterms(p);
    case Family::predict: return predict(p);
    }
    // Reached only for a value outside the enumeration; the result is then empty.
    return {};
}

Problem random_problem(Family f, int N, unsigned seed)
{
    // Symmetric, strictly diagonally dominant with a positive diagonal: every
    // principal block and every Schur complement is positive definite.
    Problem p;
    p.N = N;
    // K uses no random draw, so for one seed and N all families get the same T and v.
    p.K = f == Family::predict ? N / 3 : 0;
    p.T.assign(static_cast<size_t>(N) * N, 0.0);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int j = 0; j < N; ++j) {
        for (int i = j + 1; i < N; ++i) {
            const double x = u(rng);
            // Both triangles are filled, since the routines also cut blocks from above the
            // diagonal.
            p.T[i + static_cast<size_t>(j) * N] = x;
            p.T[j + static_cast<size_t>(i) * N] = x;
        }
        // A row's other entries add up to at most N - 1 in magnitude, below N + 1; for N = 4, at
        // most 3 against 5.
        p.T[j + static_cast<size_t>(j) * N] = N + 1.0;
    }
    p.v.resize(N);
    for (double &x : p.v) x = u(rng);
    p.z = 0.9;
    return p;
}

std::string blas_description()
{
    return std::string(openblas_get_config()) + " (core " + openblas_get_corename() + ")";
}

// The setting belongs to the whole process, so it has to be made before the calls that are to run
// on one thread.
void use_one_thread() { openblas_set_num_threads(1); }

}  // namespace dense
