// Prediction kernel: K Schur steps eliminate the first block of a T whose rows
// form three blocks (rows 0 .. K-1, K .. N-2 and N-1). For the L = N - K - 1
// rows of the middle block, t = 0 .. L-1, with A = T[0..K-1, 0..K-1]:
//   r2[t] =  T[K+t, 0..K-1] * A^-1 * T[0..K-1, K+t]   (drop of the diagonal)
//   r1[t] = -T[N-1, 0..K-1] * A^-1 * T[0..K-1, K+t]   (term against the last row)
// i.e. for a Gaussian vector with covariance T, T[K+t,K+t] - r2[t] is the
// conditional variance of variable K+t given the first K, and -r1[t] its
// conditional mean when the last row holds their values.
// The whole generator is loaded and every row is updated; no log term, no
// final reduction. Cost O(K*N*n) time, N*n + N + n doubles of scratch.
// Both results are accumulated onto the zeros the caller passes.
#ifndef MEXSCHUR_MODULES_GEN_PREDICT_PRED_SCHUR_H
#define MEXSCHUR_MODULES_GEN_PREDICT_PRED_SCHUR_H

#include <stdint.h>

#include "../../core/step_engine.h"
#include "../../core/step_sums_avx2.h"
#include "../../gateway/mex_gateway.h"

namespace gen_predict {

struct Results {
    double *r1, *r2;
};

// Entry k of the pivot column of step j belongs to row j + k of T: the
// middle block starts at K - j (counted from the top), the last row is R - 1.
struct Steps {
    uint32_t K;
    uint32_t L;
    Results out;

    core::Boundaries boundaries(uint32_t j, uint32_t R) const
    {
        return core::boundaries(K - j, R - 1);
    }

    void accumulate(uint32_t j, uint32_t R, const double *c, double, double e)
    {
        const double *x = c + (K - j);
        const double y = c[R - 1];
        for (uint32_t t = 0; t < L; ++t) {
            out.r2[t] = out.r2[t] - (x[t] * x[t]) * e;
            out.r1[t] = out.r1[t] + (x[t] * y) * e;
        }
    }

    // Four steps at a time: every r1[t] and r2[t] given their four terms in
    // one pass, in step order.
    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        uint32_t i = 0;
#ifdef MEXSCHUR_HAVE_STEP_SUMS_AVX2
        // With AVX2: every r1[t] and r2[t] given the terms of up to sixteen
        // steps in one pass, in step order.
        if (count >= 4 && core::fast::cpu_has_avx2()) {
            for (; i < count; i += 16) {
                const uint32_t terms = count - i < 16 ? count - i : 16;
                const double *x[16];
                double y[16], e[16];
                for (uint32_t v = 0; v < terms; ++v) {
                    const core::StepColumn &step = steps[i + v];
                    x[v] = step.c + (K - (j0 + i + v));
                    y[v] = step.c[step.R - 1];
                    e[v] = step.e;
                }
                core::square_and_cross_terms_avx2(out.r1, out.r2, x, y, e, terms, L);
            }
            return;
        }
#endif
        for (; count - i >= 4; i += 4) {
            const double *x[4];
            double y[4], e[4];
            for (uint32_t v = 0; v < 4; ++v) {
                const core::StepColumn &step = steps[i + v];
                x[v] = step.c + (K - (j0 + i + v));
                y[v] = step.c[step.R - 1];
                e[v] = step.e;
            }
            add_four_steps(out.r1, out.r2, x, y, e, L);
        }
        for (; i < count; ++i) accumulate(j0 + i, steps[i].R, steps[i].c, steps[i].d, steps[i].e);
    }

    static void add_four_steps(double *__restrict r1, double *__restrict r2, const double *const x[4],
                               const double y[4], const double e[4], uint32_t count)
    {
        const double *__restrict x0 = x[0];
        const double *__restrict x1 = x[1];
        const double *__restrict x2 = x[2];
        const double *__restrict x3 = x[3];
        for (uint32_t t = 0; t < count; ++t) {
            r2[t] = (((r2[t] - (x0[t] * x0[t]) * e[0]) - (x1[t] * x1[t]) * e[1]) - (x2[t] * x2[t]) * e[2]) -
                    (x3[t] * x3[t]) * e[3];
            r1[t] = (((r1[t] + (x0[t] * y[0]) * e[0]) + (x1[t] * y[1]) * e[1]) + (x2[t] * y[2]) * e[2]) +
                    (x3[t] * y[3]) * e[3];
        }
    }
};

// Requires K < N (the gateway rejects other calls); r1, r2: N - K - 1 values.
template <core::Variant variant>
core::ScratchStatus pred_schur(uint32_t N, uint32_t n, uint32_t K, const double *X,
                               const Results &out)
{
    const uint32_t no_limit = UINT32_MAX;  // every row loaded, every row updated
    const core::StepPlan plan{K, no_limit, no_limit, nullptr};
    Steps steps{K, N - K - 1, out};
    return core::run_schur_steps<variant>(plan, N, n, X, steps);
}

// Module table entry of gen_predict (plain) and gen_predict_proper (proper).
// Input 2 gives only its row count K.
namespace table {

inline uint64_t elements_read(int, const gateway::Sizes &) { return 0; }

inline bool sizes_valid(const gateway::Sizes &s, gateway::Message &why)
{
    if (s.K < s.N) return true;
    why << "Input 2 must have fewer rows than input 1 (it has " << static_cast<uint64_t>(s.K)
        << ", input 1 has " << static_cast<uint64_t>(s.N) << ").";
    return false;
}

inline void result_rows(const gateway::Sizes &s, uint32_t rows[])
{
    rows[0] = s.N - s.K - 1;
    rows[1] = s.N - s.K - 1;
}

template <core::Variant variant>
core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[], double *const r[])
{
    return pred_schur<variant>(s.N, s.n, s.K, in[gateway::IN_GENERATOR], Results{r[0], r[1]});
}

}  // namespace table

template <core::Variant variant>
constexpr gateway::ModuleEntry module_entry{
    2, 2, {gateway::InputUse::data, gateway::InputUse::rows_only, gateway::InputUse::data},
    table::elements_read, table::sizes_valid, table::result_rows, table::kernel<variant>};

}  // namespace gen_predict

#endif
