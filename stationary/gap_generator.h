// The displacement generator of the observed covariance of a series with
// gaps, built exactly from the autocovariance (no numerical compression).
//
// The observed values o_0 < .. < o_{m-1} fall into s segments (runs of
// consecutive grid points), starting at the o-indices sigma_1 = 0 < .. <
// sigma_s. A = Sigma_oo (A(a, b) = acf|o_a - o_b|) is an s x s block matrix of
// Toeplitz blocks, so D = A - Z A Z' (Z the plain m x m lower shift) vanishes
// outside the rows and columns sigma_j: A(a, b) = A(a-1, b-1) when neither a
// nor b starts a segment. So does B - Z B Z' for B = S_oo, S = toeplitz(dacf).
//
// The generator is that of the three-block matrix of the full-terms kernel
// (modules/gen_terms), T = [A, B', I; B, *, *; I, *, *] (3m rows, the shift
// cut at rows 0, m, 2m; the starred blocks are zero and enter no result):
//   D(T) = sum_j (e_sigma_j w_j' + w_j e_sigma_j') + sum_i (e_{m+sigma_i} r_i' + r_i e_{m+sigma_i}')
// with w_j the column sigma_j of D(T) below row 0 .. 3m-1 (its entries at
// the rows sigma_i halved, the rows m + sigma_i left to r_i) and r_i the row
// sigma_i of D(B) on the first block. A pair u v' + v u' is the two columns
// c u +- v/(2c), c a power of two near sqrt(max|v|/2); pairs with v = 0 are
// left out. Columns: 2s for A alone (B = 0), at most 4s with B.
#ifndef MEXSCHUR_STATIONARY_GAP_GENERATOR_H
#define MEXSCHUR_STATIONARY_GAP_GENERATOR_H

#include <stdint.h>

namespace stationary {

// The segment starts (o-indices) of the m positions at (increasing grid
// indices) into starts (at most m values); returns their count s.
uint32_t gap_segment_starts(const uint32_t *at, uint32_t m, uint32_t *starts);

// The most columns gap_generator writes: 2s without B, 4s with it.
inline uint32_t gap_generator_width(uint32_t s, bool with_b) { return with_b ? 4 * s : 2 * s; }

// Writes the generator (3m x n, column-major, leading dimension 3m; the n/2
// positive columns first) into G, whose room is 3m x gap_generator_width;
// returns n. acf: lags 0 .. at[m-1] - at[0]; dacf: the same lags of S, or
// null for B = 0; B is taken as b_scale S_oo (b_scale a power of two, see
// gap_balance). work: 3m doubles.
uint32_t gap_generator(const double *acf, const double *dacf, double b_scale, const uint32_t *at, uint32_t m,
                       const uint32_t *starts, uint32_t s, double *G, double *work);

// The power of two that brings the largest of |dacf[0 .. count-1]| to that
// of |acf|: B of the size of A keeps the rounding of the steps' mixed
// columns at the scale of A (1 when dacf is zero or out of range).
double gap_balance(const double *acf, const double *dacf, uint32_t count);

}  // namespace stationary

#endif
