// The operations out of which every Schur step is built.
//
// One step removes the leading row and column of the current Schur complement:
// c = G*J*g0' is its first column, d = c[0] the pivot, and
//   G' = G - (F*c - c) * (e*g0),  e = -1/d,
// with row 0 dropped, is the generator of T - c*c'/d. All sizes and limits are
// unsigned 32-bit and compared unsigned; every sum starts at 0.0 and takes its
// terms in the order written, so that results are reproducible to the bit.
#ifndef MEXSCHUR_CORE_SCHUR_PRIMITIVES_H
#define MEXSCHUR_CORE_SCHUR_PRIMITIVES_H

#include <stdint.h>

namespace core {

// Block starts of the shift F inside the current pivot column. Positions
// outside 1 .. R-1 are ignored by shift_difference.
struct Boundaries {
    uint32_t position[3];
    uint32_t count;
};

inline Boundaries boundaries(uint32_t a, uint32_t b) { return Boundaries{{a, b, 0}, 2}; }
inline Boundaries boundaries(uint32_t a, uint32_t b, uint32_t c) { return Boundaries{{a, b, c}, 3}; }

// G[r + l*N] = X[r + l*N] for r <= Z, else 0.0 (Z >= N-1 copies everything).
void load_generator(const double *X, uint32_t N, uint32_t n, uint32_t Z, double *G);

// g0[l] = G[0 + l*R].
void first_row(const double *G, uint32_t R, uint32_t n, double *g0);

// c[k] = sum_l s_l * (g0[l] * G[k + l*R]) for k < R, from 0.0, increasing l,
// adding for l < h and subtracting for l >= h.
void pivot_column(const double *G, uint32_t R, uint32_t n, const double *g0, double *c);

// acc += ln|d|  (d = +-0 adds -Inf).
void add_log_pivot(double d, double &acc);

// For k = R-1 down to 1: c[k] = -c[k] at a block start, else c[k-1] - c[k].
// On positions 1 .. R-1 this is F*c - c.
void shift_difference(double *c, uint32_t R, const Boundaries &B);

// For each column l: f = g0[l]*e, then for m = 1 .. R-1:
// G[(m-1) + l*(R-1)] = m < U ? G[m + l*R] - c[m]*f : 0.0.
// Leaves the next generator, R-1 rows, compact with leading dimension R-1.
void update_generator(double *G, uint32_t R, uint32_t n, const double *g0, const double *c,
                      double e, uint32_t U);

}  // namespace core

#endif
