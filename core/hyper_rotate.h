// Proper form of a generator: G := G*Theta with Theta J-unitary, so G*J*G'
// (and with it T and every pivot) is unchanged in exact arithmetic, while
// row 0 becomes (-sqrt(|x|^2 - |y|^2), 0, ..., 0) or (0, ..., 0, -sqrt(|y|^2 - |x|^2))
// for even n (x, y: the positive and negative parts of row 0).
//
// Three transformations in order: a Householder reflection of the positive
// block onto column 0, one of the negative block onto column 2h-1, and a
// hyperbolic rotation of columns 0 and n-1. Cost O(R*n); scratch v, w, z (h
// values each) and t (R values) is taken and given back on every call.
#ifndef MEXSCHUR_CORE_HYPER_ROTATE_H
#define MEXSCHUR_CORE_HYPER_ROTATE_H

#include <stddef.h>
#include <stdint.h>

#include "scratch.h"

namespace core {

// Squared Householder lengths at or below this are treated as zero (no reflection).
constexpr double householder_threshold = 1e-307;

// n: columns, R: current rows (>= 1), G: column-major, leading dimension R.
// For n < 2 the rotation is undefined and G is left unchanged.
// Fails only when its scratch cannot be allocated; G is then unchanged.
ScratchStatus hyper_rotate(uint32_t n, uint32_t R, double *G);

// The pieces of the rotation that the fast engine shares, so that both
// engines take the same scratch in the same order and form the same numbers.
struct RotationScratch {
    double *v, *w, *z, *t;  // h, h, h and R values
};
// Takes v, w, z, t in this order; on failure gives back what was taken.
ScratchStatus take_rotation_scratch(uint32_t h, uint32_t R, RotationScratch &s);
// Gives back v, w, z, t in this order.
void give_back_rotation_scratch(RotationScratch &s);
// The Householder vectors of row 0 (element l at row[l * stride]), no choice
// of sign, and their squared lengths.
void householder_vectors(const double *row, size_t stride, uint32_t h, double *v, double *w,
                         double &nu_x, double &nu_y);
// x if x > 0, else -x.
inline double positive_part(double x) { return x > 0 ? x : -x; }

}  // namespace core

#endif
