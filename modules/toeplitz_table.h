// What the Toeplitz functions share in their module tables: input 1 is the
// first column a of A = toeplitz(a), a vector of m elements in either shape.
#ifndef MEXSCHUR_MODULES_TOEPLITZ_TABLE_H
#define MEXSCHUR_MODULES_TOEPLITZ_TABLE_H

#include <stdint.h>

#include "../gateway/mex_gateway.h"

namespace toeplitz_table {

inline bool is_vector(const gateway::Sizes &s) { return s.N <= 1 || s.n <= 1; }

// m = numel(a); 0 for a matrix (rejected by sizes_valid before anything is read).
inline uint32_t order(const gateway::Sizes &s) { return is_vector(s) ? s.N * s.n : 0; }

inline uint64_t elements_read(int, const gateway::Sizes &s) { return order(s); }

inline bool sizes_valid(const gateway::Sizes &s, gateway::Message &why)
{
    if (is_vector(s)) return true;
    why << "Input 1 must be a vector (the first column of A); it is "
        << static_cast<uint64_t>(s.N) << "-by-" << static_cast<uint64_t>(s.n) << ".";
    return false;
}

// The accuracy record: the path taken, the backward errors of x = A^-1 e_0 and
// of the refined solve.
inline void write_info(double *info, int path, double eta_x, double eta_solve)
{
    info[0] = static_cast<double>(path);
    info[1] = eta_x;
    info[2] = eta_solve;
}

}  // namespace toeplitz_table

#endif
