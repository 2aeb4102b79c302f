// toeplitz_score: the results of gen_terms for symmetric Toeplitz A =
// toeplitz(a) and B = toeplitz(c), both given by their first columns, and a
// vector b, O(m log m) beyond the factorization:
//   r1 = -trace(A^-1 B)     r2 = b' A^-1 B A^-1 b   r3 = -B A^-1 b (m values)
//   r4 = -A^-1 b (m values) r5 = ln|det A|          r6 = -trace(A^-1)
//   r7 = -b' A^-1 b         r8 = b' A^-2 b
//   r9 = number of negative pivots of A    r10 = [path; eta_x; eta_solve]
// With B = dA/dtheta and data b, r1 and r2 are the two terms of the derivative
// of the Gaussian log-likelihood -(m log 2 pi + r5 - r7)/2: (r1 + r2)/2.
#ifndef MEXSCHUR_MODULES_TOEPLITZ_SCORE_H
#define MEXSCHUR_MODULES_TOEPLITZ_SCORE_H

#include "../toeplitz_table.h"

namespace toeplitz_score {

constexpr int refinement_steps = 4;

inline core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[],
                                  double *const r[])
{
    const uint32_t m = toeplitz_table::order(s);
    if (m == 0) {
        toeplitz_table::write_empty_info(r[9]);
        return core::scratch_ok();
    }
    const double *a = in[0], *c = in[1], *b = in[2];
    double *By = r[2], *y = r[3];
    double *x = nullptr;
    core::ToeplitzInverse t;
    core::ToeplitzFactor f;
    const core::ScratchStatus status = toeplitz_table::prepare(a, c, m, x, t, f);
    if (!status.ok) return status;
    const double eta = core::refine_solve(t, b, y, refinement_steps);
    core::toeplitz_times(t, core::Operand::B, y, By);
    *r[0] = -core::trace_inverse_times(t, c);
    *r[5] = -core::trace_inverse(t);
    toeplitz_table::release(x, t);
    double score2 = 0.0, quad = 0.0, quad2 = 0.0;
    for (uint32_t k = 0; k < m; ++k) {
        score2 = score2 + y[k] * By[k];
        quad = quad + b[k] * y[k];
        quad2 = quad2 + y[k] * y[k];
        y[k] = -y[k];
        By[k] = -By[k];
    }
    *r[1] = score2;
    *r[4] = f.logdet;
    *r[6] = -quad;
    *r[7] = quad2;
    *r[8] = static_cast<double>(f.neg_pivots);
    toeplitz_table::write_info(r[9], f.path, f.eta_x, eta);
    return core::scratch_ok();
}

inline void result_rows(const gateway::Sizes &s, uint32_t rows[])
{
    const uint32_t m = toeplitz_table::order(s);
    const uint32_t sizes[10] = {1, 1, m, m, 1, 1, 1, 1, 1, 3};
    for (int i = 0; i < 10; ++i) rows[i] = sizes[i];
}

constexpr gateway::ModuleEntry module_entry{
    3, 10, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    toeplitz_table::elements_read, toeplitz_table::sizes_valid, result_rows, kernel,
    toeplitz_table::is_complex};

}  // namespace toeplitz_score

#endif
