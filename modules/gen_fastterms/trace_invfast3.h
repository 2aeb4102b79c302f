// Fast-terms kernel: m = floor(N/2) Schur steps eliminate the leading m x m
// block A of T and give, when T12 = T[0..m-1, N-m..N-1] = I,
//   r1 = ln|det A|      r2 = -v' A^-1 v     r3 = -trace(A^-1)
//   r4 = v' A^-2 v      r5 = w = -A^-1 v  (m values)
// without forming A^-1. Row N-1 of the input is zero on load and never enters
// a result. Cost O(m*N*n) time, N*n + N + n doubles of scratch.
// r1 is cleared before the steps, r2 and r4 after them; r3 is accumulated onto
// the zero the caller passes; w[j] is set in step j, then added to.
#ifndef MEXSCHUR_MODULES_GEN_FASTTERMS_TRACE_INVFAST3_H
#define MEXSCHUR_MODULES_GEN_FASTTERMS_TRACE_INVFAST3_H

#include <stdint.h>

#include "../../core/step_engine.h"
#include "../../gateway/mex_gateway.h"

namespace gen_fastterms {

struct Results {
    double *r1, *r2, *r3, *r4, *w;
};

// Per-step accumulation. c[R - m + q] is the entry of row N - m + q of T
// (the block of T12), counted from the bottom of the pivot column; the entry of
// row N - m + j (1 when T12 = I) is not read: the starts 1.0 and v[j] stand
// for it. R - 2*m is a block start only for odd N in step 0.
struct Steps {
    uint32_t m;
    const double *v;
    Results out;

    core::Boundaries boundaries(uint32_t, uint32_t R) const
    {
        return core::boundaries(R - m, R - 2 * m);
    }

    void accumulate(uint32_t j, uint32_t R, const double *c, double, double e)
    {
        const uint32_t block = R - m;
        double t = 1.0;
        double f = v[j];
        for (uint32_t q = 0; q < j; ++q) {
            const double g = c[block + q];
            t = t + g * g;
            f = f + v[q] * g;
        }
        *out.r3 = *out.r3 + t * e;
        out.w[j] = f * e;
        for (uint32_t q = 0; q < j; ++q) out.w[q] = out.w[q] + c[block + q] * out.w[j];
    }
};

// Zero-fill limit N - 2 (wraps for N = 1: the single row is copied); update
// row limit N, so the update zeroes no row. v: at least floor(N/2) values.
inline core::ScratchStatus trace_invfast3(uint32_t N, uint32_t n, const double *X,
                                          const double *v, const Results &out)
{
    const uint32_t m = N >> 1;
    *out.r1 = 0.0;
    const core::StepPlan plan{m, N - 2, N, core::log_term_into(out.r1)};
    Steps steps{m, v, out};
    const core::ScratchStatus status =
        core::run_schur_steps<core::Variant::plain>(plan, N, n, X, steps);
    if (!status.ok) return status;
    *out.r2 = 0.0;
    *out.r4 = 0.0;
    for (uint32_t k = 0; k < m; ++k) {
        *out.r2 = *out.r2 + v[k] * out.w[k];
        *out.r4 = *out.r4 + out.w[k] * out.w[k];
    }
    return status;
}

// Module table entry of gen_fastterms.
namespace table {

inline uint64_t elements_read(int, const gateway::Sizes &s) { return s.N >> 1; }

inline void result_rows(const gateway::Sizes &s, uint32_t rows[])
{
    const uint32_t sizes[5] = {1, 1, 1, 1, s.N >> 1};
    for (int i = 0; i < 5; ++i) rows[i] = sizes[i];
}

inline core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[],
                                  double *const r[])
{
    return trace_invfast3(s.N, s.n, in[gateway::IN_GENERATOR], in[gateway::IN_VECTOR],
                          Results{r[0], r[1], r[2], r[3], r[4]});
}

}  // namespace table

constexpr gateway::ModuleEntry module_entry{
    2, 5, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    table::elements_read, nullptr, table::result_rows, table::kernel};

}  // namespace gen_fastterms

#endif
