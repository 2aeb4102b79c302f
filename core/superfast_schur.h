// Superfast Schur factorization of a symmetric Toeplitz matrix.
//
// A = toeplitz(a), of order m, given by its first column a[0 .. m-1]. With
// the generator of A - F*A*F' = (x*x' - y*y') / a0 (x = a, y = a with
// y[0] = 0) the Schur algorithm runs m steps; step k has the pivot
// d_k (A = L*D*L', D = diag(d_0 .. d_{m-1})) and, for k >= 1, the reflection
// coefficient rho_k, with d_k = d_{k-1}*(1 - rho_k^2). The steps are run by
// divide and conquer: the generator after s steps comes from the one before
// them through the 2x2 polynomial J-lossless transformation Theta(z) of those
// steps, Theta of a block is the product of its halves' Thetas, and every
// polynomial product is an FFT convolution of the length of the block; below
// the leaf size the steps run directly. Cost O(m log^2 m) time, O(m) memory.
//
// The first column of the inverse, x = A^-1 e_0, is the predictor polynomial
// of order m-1 over the last pivot, x = [1, alpha_1 .. alpha_{m-1}] / d_{m-1}
// (A*[1; alpha] = d_{m-1}*e_0): with the persymmetry of A^-1 it gives the
// Gohberg-Semencul form A^-1 = (L(x)*L(x)' - L(Zx~)*L(Zx~)') / x[0], where
// x~ is x reversed, so solves and traces with A^-1 cost O(m log m).
//
// Plain function over raw arrays; nothing is thrown, scratch is taken with
// fft_alloc once per call and freed before return (or lent by the caller,
// who may reuse its pages afterwards): one block of about 12*m doubles. The FFT plans (one per transform length, at most two per level of
// the recursion) come from fft.h, which keeps them for the process. Safe to
// call from several threads at once.
//
// Accuracy (measured; the tests hold it): ln det within 10x dense Cholesky's
// relative error, or 20*m*eps, on AR(1) (phi to 0.9999), fGn (H to 0.99) and
// a Gaussian kernel (condition to 7.5e11); x within about 10x Cholesky's
// error (up to 13x on the worst Gaussian kernel), i.e. eps*cond-sized: refine
// it with FFT Toeplitz products where that matters.
#ifndef MEXSCHUR_CORE_SUPERFAST_SCHUR_H
#define MEXSCHUR_CORE_SUPERFAST_SCHUR_H

#include <stdint.h>

#include "scratch.h"

namespace core {

// Block size below which the steps run directly (O(s^2) per leaf block).
constexpr uint32_t superfast_default_leaf = 64;

struct ToeplitzFactors {
    double logdet;        // sum over the m pivots of ln|d_j|; 0.0 for m = 0
    uint32_t neg_pivots;  // number of pivots d_j < 0
};

// Factors A = toeplitz(a[0 .. m-1]).
//   out:    ln|det A| and the count of negative pivots.
//   x:      m values, A^-1 e_0; nullptr when not wanted (saves one FFT
//           product at the top level, a few per cent).
//   pivots: m values d_0 .. d_{m-1}; nullptr when not wanted.
//   leaf:   leaf block size (>= 1); 0 takes superfast_default_leaf.
//   scratch: superfast_scratch_doubles(m, leaf) doubles from fft_alloc for
//           the steps to work in (the caller's, left allocated), or nullptr
//           to take and free a block of that size here.
// A zero pivot (A not strongly regular), NaN or Inf in a give non-finite
// results and a normal return, as for the step engines. Returns a failed
// status (with the bytes requested) only when scratch cannot be allocated;
// then out, x and pivots are unspecified. m = 0 takes no scratch.
ScratchStatus superfast_toeplitz(const double *a, uint32_t m, ToeplitzFactors *out, double *x,
                                 double *pivots, uint32_t leaf, double *scratch = nullptr);

// The scratch one factorization of order m works in (about 12 m doubles).
uint64_t superfast_scratch_doubles(uint32_t m, uint32_t leaf);

}  // namespace core

#endif
