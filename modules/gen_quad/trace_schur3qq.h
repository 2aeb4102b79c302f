// Quadratic-trace kernel: 2*m0 Schur steps, m0 = floor(N/3), over a
// three-block T (the last two blocks of m0 rows each) give
//   r1 = -trace(S)        r2 = -S*y  (m0 values)
// with S = V*D^-1*V' built in factored form by the last m0 steps (V unit upper
// triangular from the trailing block of their pivot columns, D their pivots).
// For N = 3*m0 and T = [T11 T12 0; T21 T22 I; 0 I 0], S = C^-1 with
// C = T22 - T21*T11^-1*T12. No log term, no final reduction.
// Cost O(m0*N*n) time, N*n + N + n doubles of scratch.
// r1 is cleared here; r2[k] is assigned in step m0 + k before anything reads
// it, so r2 need not be zero on entry.
#ifndef MEXSCHUR_MODULES_GEN_QUAD_TRACE_SCHUR3QQ_H
#define MEXSCHUR_MODULES_GEN_QUAD_TRACE_SCHUR3QQ_H

#include <stdint.h>

#include "../../core/step_engine.h"
#include "../../gateway/mex_gateway.h"
#include "two_phase_steps.h"

namespace gen_quad {

struct Results {
    double *r1, *r2;
};

// Phase-2 step k: one term of the trace, and column k of V folded into
// r2 = -V*D^-1*V'*y by back substitution: r2[k] = -(V'y)[k]/d'_k, then
// r2[t] += u_t*r2[k] for t < k.
struct QuadTerm {
    uint32_t m0;
    const double *y;
    Results out;

    void step(uint32_t k, uint32_t R, const double *c, double f)
    {
        const double *u = c + (R - m0);
        const TrailingSums sums = trailing_sums(u, y, k);
        *out.r1 = *out.r1 - sums.q * f;
        out.r2[k] = -(sums.p * f);
        for (uint32_t t = 0; t < k; ++t) out.r2[t] = out.r2[t] + u[t] * out.r2[k];
    }

    // Four steps at a time: their sums side by side, every r2[t] given their
    // four terms in one pass in step order; r2[k+v] takes the terms of the
    // steps after k+v once that step has set it.
    void step_batch(uint32_t k0, uint32_t count, const core::StepColumn *steps)
    {
        uint32_t i = 0;
        for (; count - i >= 4; i += 4) {
            const uint32_t k = k0 + i;
            const double *u[4];
            for (uint32_t v = 0; v < 4; ++v) u[v] = steps[i + v].c + (steps[i + v].R - m0);
            TrailingSums sums[4];
            trailing_sums_of_four(u, y, k, sums);
            double a[4];
            for (uint32_t v = 0; v < 4; ++v) {
                const double f = -steps[i + v].e;
                *out.r1 = *out.r1 - sums[v].q * f;
                a[v] = -(sums[v].p * f);
            }
            core::add_four_terms(out.r2, u, a, k);
            for (uint32_t v = 0; v < 4; ++v) {
                out.r2[k + v] = a[v];
                for (uint32_t w = v + 1; w < 4; ++w) out.r2[k + v] = out.r2[k + v] + u[w][k + v] * a[w];
            }
        }
        for (; i < count; ++i) step(k0 + i, steps[i].R, steps[i].c, -steps[i].e);
    }
};

// y: at least floor(N/3) values.
template <core::Variant variant>
core::ScratchStatus trace_schur3qq(uint32_t N, uint32_t n, const double *X, const double *y,
                                   const Results &out)
{
    const uint32_t m0 = N / 3;
    *out.r1 = 0.0;
    QuadTerm term{m0, y, out};
    return run_two_phase<3, variant>(N, n, X, m0, term);
}

// Module table entry of gen_quad (plain) and gen_quad_proper (proper).
namespace table {

inline uint64_t elements_read(int, const gateway::Sizes &s) { return s.N / 3; }

inline void result_rows(const gateway::Sizes &s, uint32_t rows[])
{
    rows[0] = 1;
    rows[1] = s.N / 3;
}

template <core::Variant variant>
core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[], double *const r[])
{
    return trace_schur3qq<variant>(s.N, s.n, in[gateway::IN_GENERATOR], in[gateway::IN_VECTOR],
                                   Results{r[0], r[1]});
}

}  // namespace table

template <core::Variant variant>
constexpr gateway::ModuleEntry module_entry{
    2, 2, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    table::elements_read, nullptr, table::result_rows, table::kernel<variant>};

}  // namespace gen_quad

#endif
