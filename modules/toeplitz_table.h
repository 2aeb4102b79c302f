// What the Toeplitz functions share in their module tables: input 1 is the
// first column a of A = toeplitz(a), a vector of m elements in either shape.
#ifndef MEXSCHUR_MODULES_TOEPLITZ_TABLE_H
#define MEXSCHUR_MODULES_TOEPLITZ_TABLE_H

#include <stdint.h>

#include "../core/toeplitz_path.h"
#include "../gateway/mex_gateway.h"

namespace toeplitz_table {

inline bool is_vector(const gateway::Sizes &s) { return s.N <= 1 || s.n <= 1; }

// m = numel(a); 0 for a matrix (rejected by sizes_valid before anything is read).
inline uint32_t order(const gateway::Sizes &s) { return is_vector(s) ? s.N * s.n : 0; }

inline uint64_t elements_read(int, const gateway::Sizes &s) { return order(s); }

// Complex inputs are refused: their imaginary parts would be dropped. A build
// without the host API (the Python binding, which checks its arrays' dtype
// itself) asks nothing of the host.
#ifdef MEXSCHUR_WITHOUT_HOST_API
constexpr bool (*is_complex)(const mxArray *) = nullptr;
#else
inline bool is_complex(const mxArray *input) { return mxIsComplex(input); }
#endif

inline bool sizes_valid(const gateway::Sizes &s, gateway::Message &why)
{
    if (is_vector(s)) return true;
    why << "Input 1 must be a vector (the first column of A); it is "
        << static_cast<uint64_t>(s.N) << "-by-" << static_cast<uint64_t>(s.n) << ".";
    return false;
}

// The factorization both functions start from, for m > 0: x = A^-1 e_0 in
// scratch of its own, the Gohberg-Semencul products t (with B = toeplitz(c)
// when c is given) and the factor record f. On a failure nothing is left
// allocated, the FFT plans made before it released too; otherwise release()
// frees x and t once the products are done.
inline core::ScratchStatus prepare(const double *a, const double *c, uint32_t m, double *&x,
                                   core::ToeplitzInverse &t, core::ToeplitzFactor &f)
{
    x = core::scratch_alloc(m);
    if (!x) return core::scratch_failed(core::doubles_to_bytes(m));
    const core::ScratchStatus status = core::toeplitz_prepare(a, c, m, x, t, f);
    if (!status.ok) {
        core::scratch_free(x);
        core::release_planner();
    }
    return status;
}

inline void release(double *x, core::ToeplitzInverse &t)
{
    core::toeplitz_inverse_free(t);
    core::scratch_free(x);
}

// The accuracy record: the path taken, the backward errors of x = A^-1 e_0 and
// of the refined solve.
inline void write_info(double *info, int path, double eta_x, double eta_solve)
{
    info[0] = static_cast<double>(path);
    info[1] = eta_x;
    info[2] = eta_solve;
}

// The record of m = 0: nothing to factor, the Levinson-Durbin path (2) with
// exact (zero) backward errors, as for any small order.
inline void write_empty_info(double *info) { write_info(info, core::toeplitz_levinson, 0.0, 0.0); }

}  // namespace toeplitz_table

#endif
