// toeplitz_terms: the results of gen_fastterms for a symmetric Toeplitz A =
// toeplitz(a) given by its first column, O(m log m) beyond the factorization:
//   r1 = ln|det A|      r2 = -v' A^-1 v     r3 = -trace(A^-1)
//   r4 = v' A^-2 v      r5 = -A^-1 v (m values)
//   r6 = number of negative pivots of A = L D L' (0: A positive definite)
//   r7 = [path; eta_x; eta_solve] (core/toeplitz_path.h)
// A^-1 v is refined by residuals; the factorization is Levinson-Durbin below
// core::toeplitz_superfast_from, the superfast engine from there, guarded.
#ifndef MEXSCHUR_MODULES_TOEPLITZ_TERMS_H
#define MEXSCHUR_MODULES_TOEPLITZ_TERMS_H

#include "../toeplitz_table.h"

namespace toeplitz_terms {

constexpr int refinement_steps = 4;

inline core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[],
                                  double *const r[])
{
    const uint32_t m = toeplitz_table::order(s);
    if (m == 0) {
        toeplitz_table::write_empty_info(r[6]);
        return core::scratch_ok();
    }
    const double *a = in[0], *v = in[1];
    double *y = r[4];
    double *x = nullptr;
    core::ToeplitzInverse t;
    core::ToeplitzFactor f;
    const core::ScratchStatus status = toeplitz_table::prepare(a, nullptr, m, x, t, f);
    if (!status.ok) return status;
    const double eta = core::refine_solve(t, v, y, refinement_steps);
    *r[2] = -core::trace_inverse(t);
    toeplitz_table::release(x, t);
    double quad = 0.0, quad2 = 0.0;
    for (uint32_t k = 0; k < m; ++k) {
        quad = quad + v[k] * y[k];
        quad2 = quad2 + y[k] * y[k];
        y[k] = -y[k];
    }
    *r[0] = f.logdet;
    *r[1] = -quad;
    *r[3] = quad2;
    *r[5] = static_cast<double>(f.neg_pivots);
    toeplitz_table::write_info(r[6], f.path, f.eta_x, eta);
    return core::scratch_ok();
}

inline void result_rows(const gateway::Sizes &s, uint32_t rows[])
{
    const uint32_t sizes[7] = {1, 1, 1, 1, toeplitz_table::order(s), 1, 3};
    for (int i = 0; i < 7; ++i) rows[i] = sizes[i];
}

constexpr gateway::ModuleEntry module_entry{
    2, 7, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    toeplitz_table::elements_read, toeplitz_table::sizes_valid, result_rows, kernel,
    toeplitz_table::is_complex};

}  // namespace toeplitz_terms

#endif
