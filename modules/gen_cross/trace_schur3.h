// Cross-trace kernel: the quadratic-trace recursion with a fourth block.
// 2*m0 Schur steps, m0 = floor(N/4), over a four-block T (the last three
// blocks of m0 rows each) give, with s = 1/z[0],
//   r3 = -trace(S)        r2 = -P*y*s  (m0 values)        r1 = -trace(P)*s
// where S = V*D^-1*V' and P = W*D^-1*V' are built by the last m0 steps (V unit
// upper triangular from block 4 of their pivot columns, W the whole block 3 of
// them, D their pivots). For N = 4*m0 and
//   T = [T11 T12 T13 0; T21 T22 T23 I; T31 T32 T33 0; 0 I 0 0],
// S = C^-1 and P = H'*C^-1 with C = T22 - T21*T11^-1*T12 and
// H = T23 - T21*T11^-1*T13. No log term.
// Cost O(m0*N*n) time, N*n + N + n doubles of scratch.
// r1 and r3 are cleared here; r2 is accumulated onto the zeros the caller
// passes and scaled with r1 at the end.
#ifndef MEXSCHUR_MODULES_GEN_CROSS_TRACE_SCHUR3_H
#define MEXSCHUR_MODULES_GEN_CROSS_TRACE_SCHUR3_H

#include <stdint.h>

#include "../../core/step_engine.h"
#include "../../gateway/mex_gateway.h"
#include "../gen_quad/two_phase_steps.h"

namespace gen_cross {

struct Results {
    double *r1, *r2, *r3;
};

// Phase-2 step k. Blocks 3 (w) and 4 (u) are counted from the bottom of the
// pivot column; the start of the cross sum, c[m0], from its top. The two
// agree when N = 4*m0 (c[m0] is then w_k); otherwise c[m0] is read all the
// same, and r1 is no longer -trace(P)*s.
struct CrossTerm {
    uint32_t m0;
    const double *y;
    Results out;

    void step(uint32_t k, uint32_t R, const double *c, double f)
    {
        const double *u = c + (R - m0);
        const double *w = c + (R - 2 * m0);
        double g = c[m0];
        for (uint32_t t = 0; t < k; ++t) g = g + w[t] * u[t];
        const gen_quad::TrailingSums sums = gen_quad::trailing_sums(u, y, k);
        *out.r1 = *out.r1 - g * f;
        *out.r3 = *out.r3 - sums.q * f;
        const double h = sums.p * f;
        for (uint32_t i = 0; i < m0; ++i) out.r2[i] = out.r2[i] - w[i] * h;
    }

    // Four steps at a time: their sums side by side, every r2[i] given their
    // four terms in one pass in step order (r2 - w*h is r2 + w*(-h) to the bit).
    void step_batch(uint32_t k0, uint32_t count, const core::StepColumn *steps)
    {
        uint32_t i = 0;
        for (; count - i >= 4; i += 4) {
            const uint32_t k = k0 + i;
            const double *u[4], *w[4];
            double g[4];
            for (uint32_t v = 0; v < 4; ++v) {
                u[v] = steps[i + v].c + (steps[i + v].R - m0);
                w[v] = steps[i + v].c + (steps[i + v].R - 2 * m0);
                g[v] = steps[i + v].c[m0];
            }
            for (uint32_t t = 0; t < k; ++t) {
#pragma GCC unroll 4
                for (uint32_t v = 0; v < 4; ++v) g[v] = g[v] + w[v][t] * u[v][t];
            }
            for (uint32_t v = 0; v < 4; ++v)
                for (uint32_t t = k; t < k + v; ++t) g[v] = g[v] + w[v][t] * u[v][t];
            gen_quad::TrailingSums sums[4];
            gen_quad::trailing_sums_of_four(u, y, k, sums);
            double minus_h[4];
            for (uint32_t v = 0; v < 4; ++v) {
                const double f = -steps[i + v].e;
                *out.r1 = *out.r1 - g[v] * f;
                *out.r3 = *out.r3 - sums[v].q * f;
                minus_h[v] = -(sums[v].p * f);
            }
            core::add_four_terms(out.r2, w, minus_h, m0);
        }
        for (; i < count; ++i) step(k0 + i, steps[i].R, steps[i].c, -steps[i].e);
    }
};

// y: at least floor(N/4) values; z: one value, read after the last step.
template <core::Variant variant>
core::ScratchStatus trace_schur3(uint32_t N, uint32_t n, const double *X, const double *y,
                                 const double *z, const Results &out)
{
    const uint32_t m0 = N >> 2;
    *out.r1 = 0.0;
    *out.r3 = 0.0;
    CrossTerm term{m0, y, out};
    const core::ScratchStatus status = gen_quad::run_two_phase<4, variant>(N, n, X, m0, term);
    if (!status.ok) return status;
    const double s = 1.0 / z[0];
    for (uint32_t i = 0; i < m0; ++i) out.r2[i] = s * out.r2[i];
    *out.r1 = s * *out.r1;
    return status;
}

// Module table entry of gen_cross (plain) and gen_cross_proper (proper).
namespace table {

inline uint64_t elements_read(int input, const gateway::Sizes &s)
{
    return input == gateway::IN_SCALAR ? 1 : s.N >> 2;
}

inline void result_rows(const gateway::Sizes &s, uint32_t rows[])
{
    rows[0] = 1;
    rows[1] = s.N >> 2;
    rows[2] = 1;
}

template <core::Variant variant>
core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[], double *const r[])
{
    return trace_schur3<variant>(s.N, s.n, in[gateway::IN_GENERATOR], in[gateway::IN_VECTOR],
                                 in[gateway::IN_SCALAR], Results{r[0], r[1], r[2]});
}

}  // namespace table

template <core::Variant variant>
constexpr gateway::ModuleEntry module_entry{
    3, 3, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    table::elements_read, nullptr, table::result_rows, table::kernel<variant>};

}  // namespace gen_cross

#endif
