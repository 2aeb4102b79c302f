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

#include <stdint.h>

#include "scratch.h"

namespace core {

// Squared Householder lengths at or below this are treated as zero (no reflection).
constexpr double householder_threshold = 1e-307;

// n: columns, R: current rows (>= 1), G: column-major, leading dimension R.
// For n < 2 the rotation is undefined and G is left unchanged.
// Fails only when its scratch cannot be allocated; G is then unchanged.
ScratchStatus hyper_rotate(uint32_t n, uint32_t R, double *G);

}  // namespace core

#endif
