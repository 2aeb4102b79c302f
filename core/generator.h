// The working copy of a displacement generator.
//
// T - F*T*F' = G*J*G', with J = diag(+1 x h, -1 x (n-h)), h = floor(n/2).
// G is N x n, column-major and compact: element (r, l) of the current
// generator of R rows lies at r + l*R. Each Schur step rewrites it in place
// as the generator of the next Schur complement, one row shorter.
#ifndef MEXSCHUR_CORE_GENERATOR_H
#define MEXSCHUR_CORE_GENERATOR_H

#include <stddef.h>
#include <stdint.h>

namespace core {

struct Generator {
    double *data;  // N*n values, leading dimension = current row count
    uint32_t n;    // column count
};

// Columns 0 .. h-1 carry signature +1, columns h .. n-1 carry -1.
inline uint32_t positive_columns(uint32_t n) { return n >> 1; }

// Index of element (r, l) in a compact column-major block of leading dimension ld.
inline size_t at(uint32_t r, uint32_t l, uint32_t ld)
{
    return static_cast<size_t>(r) + static_cast<size_t>(l) * ld;
}

}  // namespace core

#endif
