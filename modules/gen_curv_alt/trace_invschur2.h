// Alternate curvature kernel: the curvature recursion of gen_curv (plain) with
// the zero-fill limit N - m0 and the update row limit N - m0 + 2, m0 =
// floor(N/3). Generator rows after row N - m0 are zero on load and kept zero,
// so of block 3 only its first row carries data, and rows N-m0+1 .. N-1 of the
// input never enter a result. With these limits r1 and r2 are results 1 and 3
// of gen_terms, bit for bit. For N = 3*m0, T31 = I and block row 3 with zero
// displacement below its first row (e.g. [I 0 0]):
//   r1 = -trace(T21 T11^-1)          r2 = -T21 T11^-1 v  (m0 values)
// Cost O(m0*N*n) time, N*n + N + n doubles of scratch.
#ifndef MEXSCHUR_MODULES_GEN_CURV_ALT_TRACE_INVSCHUR2_H
#define MEXSCHUR_MODULES_GEN_CURV_ALT_TRACE_INVSCHUR2_H

#include <stdint.h>

#include "../gen_curv/trace_invschur2.h"

namespace gen_curv_alt {

using gen_curv::Results;

// v: at least floor(N/3) values. For N < 3 nothing is zeroed and no step runs.
inline core::ScratchStatus trace_invschur2(uint32_t N, uint32_t n, const double *X,
                                           const double *v, const Results &out)
{
    const uint32_t m0 = N / 3;
    return gen_curv::run_curvature<core::Variant::plain>(gen_curv::Limits{N - m0, N - m0 + 2}, N,
                                                         n, X, v, out);
}

namespace table {

inline core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[],
                                  double *const r[])
{
    return trace_invschur2(s.N, s.n, in[gateway::IN_GENERATOR], in[gateway::IN_VECTOR],
                           Results{r[0], r[1]});
}

}  // namespace table

// Inputs, result sizes and checks are those of gen_curv.
constexpr gateway::ModuleEntry module_entry{
    2, 2, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    gen_curv::table::elements_read, nullptr, gen_curv::table::result_rows, table::kernel};

}  // namespace gen_curv_alt

#endif
