// Products with the inverse of a symmetric Toeplitz matrix A = toeplitz(a) of
// order m, from x = A^-1 e_0 alone (its Gohberg-Semencul form):
//   A^-1 = (L(x) L(x)' - L(y) L(y)') / x_0,   y = Z x~ = (0, x_{m-1}, ..., x_1),
// L(s) the lower triangular Toeplitz matrix with first column s. Every product
// is a linear convolution, done by real FFTs of one length L >= 2m - 1 planned
// once: a solve A^-1 v in 6 transforms, A*v (circulant embedding) in 2, so
// O(m log m) each, with 7 L + 5 m doubles of scratch (8 L + 5 m with B).
//
// Accuracy: the products carry rounding of eps * log2(L) relative to the
// norms of x and v; a solve is refined with residuals v - A y (refine_solve),
// which brings its normwise backward error
//   eta = ||v - A y||_inf / (||A||_inf ||y||_inf + ||v||_inf)
// down to that of the FFT products, as for a stable factorization.
#ifndef MEXSCHUR_CORE_TOEPLITZ_INVERSE_H
#define MEXSCHUR_CORE_TOEPLITZ_INVERSE_H

#include <stdint.h>

#include "fft.h"
#include "scratch.h"

namespace core {

struct ToeplitzInverse {
    uint32_t m, L;
    const double *a;  // first column of A (the caller's)
    const double *x;  // A^-1 e_0 (the caller's), x[0] != 0
    const double *b;  // first column of B (the caller's), or null
    double norm_a;    // |a_0| + 2 sum_{k>0} |a_k| >= ||A||_inf
    FftPlan *fft;
    double *block;    // all of the scratch below, one allocation (fft_alloc)
    double *x_hat, *y_hat, *a_hat, *b_hat;  // spectra (L + 2 doubles each; b_hat with B only)
    double *real, *bins, *bins2, *bins3;    // transform buffers
    double *u, *w;                          // apply_inverse's, m doubles each
    double *r, *d, *c;                      // refine_solve's, m doubles each
};

// Plans the transforms and takes the spectra of x, y, A and (when b is not
// null) of the symmetric Toeplitz B = toeplitz(b). m >= 1. block: null, or
// toeplitz_inverse_doubles(m, b) doubles from fft_alloc that t takes over
// (freed by toeplitz_inverse_free, or here on failure). On failure nothing
// is held.
ScratchStatus toeplitz_inverse_init(ToeplitzInverse &t, const double *a, const double *x,
                                    const double *b, uint32_t m, double *block = nullptr);
// The doubles of t's scratch block (0 when no transform length fits).
uint64_t toeplitz_inverse_doubles(uint32_t m, bool with_b);
void toeplitz_inverse_free(ToeplitzInverse &t);

// fft_release_planner in sanitizer builds only (see fft.h); called by
// toeplitz_inverse_free and by a kernel that fails before it.
inline void release_planner()
{
#ifdef MEXSCHUR_RELEASE_FFT_PLANNER
    fft_release_planner();
#endif
}

// Takes the spectrum of x again after the caller changed x (same m).
void toeplitz_inverse_update_x(ToeplitzInverse &t);

// out = A^-1 v by the Gohberg-Semencul form, no refinement (out != v).
void apply_inverse(ToeplitzInverse &t, const double *v, double *out);
// out = A v or B v (out != v). Up to direct_product_upto term by term, O(m^2),
// so that each entry is rounded relative to its own terms (a componentwise
// residual: near singular A the transforms' rounding relative to ||A|| ||v||
// limits what refinement reaches); above it by the circulant embedding.
enum class Operand { A, B };
constexpr uint32_t direct_product_upto = 512;
void toeplitz_times(ToeplitzInverse &t, Operand which, const double *v, double *out);

// y = A^-1 v refined by residuals until they stop falling (at most
// max_steps corrections; 0: the plain solve). Returns the normwise backward
// error eta of y, and leaves y's residual v - A y in t.r.
double refine_solve(ToeplitzInverse &t, const double *v, double *y, int max_steps);

// The residual a refinement measures with: r = v - A y (r != y), returning
// ||r||_inf; context is the caller's.
struct SolveResidual {
    double (*compute)(void *context, const double *v, const double *y, double *r);
    void *context;
};
// refine_solve with the caller's residual: y = A^-1 v, then each candidate
// y + A^-1 r kept while its residual falls, until a step gains less than a
// factor of two, max_steps corrections, or ||r||_inf <= settle
// (norm_a ||y||_inf + ||v||_inf) (settle = 0: no such stop). Leaves y's
// residual in t.r and returns its ||.||_inf.
double refine_solve(ToeplitzInverse &t, const double *v, double *y, int max_steps,
                    const SolveResidual &residual, double settle);

// Normwise backward error eta of y as a solution of A y = v.
double backward_error(ToeplitzInverse &t, const double *v, const double *y);

// trace(A^-1) = sum_p (m - 2p) x_p^2 / x_0, O(m).
double trace_inverse(const ToeplitzInverse &t);
// trace(A^-1 B), B = toeplitz(b): b_0 d_0 + 2 sum_{k>0} b_k d_k with d_k the
// sum of the k-th diagonal of A^-1, from two correlations by FFT.
double trace_inverse_times(ToeplitzInverse &t, const double *b);

}  // namespace core

#endif
