// toeplitz_loglik: what a Gaussian log-likelihood needs of a symmetric Toeplitz
// A = toeplitz(a), and no more:
//   r1 = ln|det A|      r2 = -v' A^-1 v
//   r3 = number of negative pivots of A = L D L' (0: A positive definite)
//   r4 = [path; eta_x; eta_solve] (core/toeplitz_path.h)
// The factorization and its check are toeplitz_terms'. The quadratic form comes
// from one solve y by the Gohberg-Semencul form and its residual r = v - A y:
//   v' A^-1 v = v'y + y'r + r' A^-1 r,
// so v'y + y'r leaves an error of second order in r. y is refined by residuals
// (as toeplitz_terms does) only when its backward error is above the check's
// limit, so no second solve and no trace are paid for in the usual case.
#ifndef MEXSCHUR_MODULES_TOEPLITZ_LOGLIK_H
#define MEXSCHUR_MODULES_TOEPLITZ_LOGLIK_H

#include "../toeplitz_table.h"

namespace toeplitz_loglik {

constexpr int refinement_steps = 4;

inline core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[],
                                  double *const r[])
{
    const uint32_t m = toeplitz_table::order(s);
    if (m == 0) {
        toeplitz_table::write_info(r[3], core::toeplitz_levinson, 0.0, 0.0);
        return core::scratch_ok();
    }
    const double *a = in[0], *v = in[1];
    double *y = core::scratch_alloc(m);
    if (!y) return core::scratch_failed(core::doubles_to_bytes(m));
    double *x = nullptr;
    core::ToeplitzInverse t;
    core::ToeplitzFactor f;
    const core::ScratchStatus status = toeplitz_table::prepare(a, nullptr, m, x, t, f);
    if (!status.ok) {
        core::scratch_free(y);
        return status;
    }
    double eta = core::refine_solve(t, v, y, 0);
    if (eta > core::toeplitz_eta_limit(t.L)) eta = core::refine_solve(t, v, y, refinement_steps);
    // t.r holds the residual of y (refine_solve).
    double quad = 0.0, correction = 0.0;
    for (uint32_t k = 0; k < m; ++k) {
        quad = quad + v[k] * y[k];
        correction = correction + y[k] * t.r[k];
    }
    toeplitz_table::release(x, t);
    core::scratch_free(y);
    *r[0] = f.logdet;
    *r[1] = -(quad + correction);
    *r[2] = static_cast<double>(f.neg_pivots);
    toeplitz_table::write_info(r[3], f.path, f.eta_x, eta);
    return core::scratch_ok();
}

inline void result_rows(const gateway::Sizes &, uint32_t rows[])
{
    const uint32_t sizes[4] = {1, 1, 1, 3};
    for (int i = 0; i < 4; ++i) rows[i] = sizes[i];
}

constexpr gateway::ModuleEntry module_entry{
    2, 4, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    toeplitz_table::elements_read, toeplitz_table::sizes_valid, result_rows, kernel,
    toeplitz_table::is_complex};

}  // namespace toeplitz_loglik

#endif
