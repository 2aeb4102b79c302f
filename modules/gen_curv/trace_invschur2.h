// Curvature kernel: m0 = floor(N/3) Schur steps over a three-block T (the last
// two blocks of m0 rows each) give, for N = 3*m0 and T31 = I,
//   r1 = -trace(T21 T11^-1)          r2 = -T21 T11^-1 v  (m0 values)
// Generator rows after row N-3 are zero on load and kept zero by the update,
// so rows N-2 and N-1 of the input never enter a result. No log term, no
// final reduction. Cost O(m0*N*n) time, N*n + N + n doubles of scratch.
// r1 is cleared here; r2 is accumulated onto the zeros the caller passes.
//
// The per-step code is shared with gen_curv_alt, which differs only in the
// zero-fill and update row limits (run_curvature below).
#ifndef MEXSCHUR_MODULES_GEN_CURV_TRACE_INVSCHUR2_H
#define MEXSCHUR_MODULES_GEN_CURV_TRACE_INVSCHUR2_H

#include <stdint.h>

#include "../../core/step_engine.h"
#include "../../gateway/mex_gateway.h"

namespace gen_curv {

struct Results {
    double *r1, *r2;
};

// Both limits are formed from the input row count N, unsigned, and hold in
// every step.
struct Limits {
    uint32_t zero_fill;    // input rows r <= zero_fill are loaded, the others start as 0.0
    uint32_t update_rows;  // source rows m >= update_rows give 0.0 in the update
};

// Per-step accumulation. The products c[R - m0 + t] * c[R - 2*m0 + t] and
// c[R - m0 + t] * v[t] pair block 3 with block 2 and with v, counted from the
// bottom of the pivot column; c[m0] and c[m0 - j + s] count from its top. The
// two agree when N = 3*m0. The block-3 element of row 2*m0 + j (1 when
// T31 = I) is not read: the starts c[m0] and v[j] are its terms.
struct Steps {
    uint32_t m0;
    const double *v;
    Results out;

    core::Boundaries boundaries(uint32_t, uint32_t R) const
    {
        return core::boundaries(R - m0, R - 2 * m0);
    }

    // The sums of step j over t < j, in increasing t:
    // p = c[m0] + sum c[R - m0 + t]*c[R - 2*m0 + t], q = v[j] + sum c[R - m0 + t]*v[t].
    struct Sums {
        double p, q;
    };

    void add_terms(uint32_t R, const double *c, uint32_t from, uint32_t to, Sums &s) const
    {
        const double *block3 = c + (R - m0);
        const double *block2 = c + (R - 2 * m0);
        for (uint32_t t = from; t < to; ++t) {
            s.p = s.p + block3[t] * block2[t];
            s.q = s.q + block3[t] * v[t];
        }
    }

    void accumulate(uint32_t j, uint32_t R, const double *c, double, double e)
    {
        Sums s{c[m0], v[j]};
        add_terms(R, c, 0, j, s);
        *out.r1 = s.p * e + *out.r1;
        const double f = s.q * e;
        for (uint32_t k = 0; k < m0; ++k) out.r2[k] = c[m0 - j + k] * f + out.r2[k];
    }

    // Four steps at a time, with the sums and results accumulate makes for
    // each: the four steps' sums side by side over the t all of them take (a
    // sum is a chain of dependent additions), and every r2[k] given their four
    // terms in one pass, in step order.
    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        uint32_t i = 0;
        for (; count - i >= 4; i += 4) {
            const uint32_t j = j0 + i;
            const double *block3[4], *block2[4], *terms[4];
            Sums s[4];
            for (uint32_t u = 0; u < 4; ++u) {
                const core::StepColumn &step = steps[i + u];
                block3[u] = step.c + (step.R - m0);
                block2[u] = step.c + (step.R - 2 * m0);
                terms[u] = step.c + (m0 - (j + u));
                s[u] = Sums{step.c[m0], v[j + u]};
            }
            for (uint32_t t = 0; t < j; ++t) {
                const double vt = v[t];
#pragma GCC unroll 4
                for (uint32_t u = 0; u < 4; ++u) {
                    s[u].p = s[u].p + block3[u][t] * block2[u][t];
                    s[u].q = s[u].q + block3[u][t] * vt;
                }
            }
            double f[4];
            for (uint32_t u = 0; u < 4; ++u) {
                add_terms(steps[i + u].R, steps[i + u].c, j, j + u, s[u]);
                *out.r1 = s[u].p * steps[i + u].e + *out.r1;
                f[u] = s[u].q * steps[i + u].e;
            }
            core::add_four_terms(out.r2, terms, f, m0);
        }
        for (; i < count; ++i) accumulate(j0 + i, steps[i].R, steps[i].c, steps[i].d, steps[i].e);
    }
};

// The curvature recursion with the given limits. v: at least floor(N/3) values.
template <core::Variant variant>
core::ScratchStatus run_curvature(const Limits &limits, uint32_t N, uint32_t n, const double *X,
                                  const double *v, const Results &out)
{
    const uint32_t m0 = N / 3;
    *out.r1 = 0.0;
    const core::StepPlan plan{m0, limits.zero_fill, limits.update_rows, nullptr};
    Steps steps{m0, v, out};
    return core::run_schur_steps<variant>(plan, N, n, X, steps);
}

// Zero-fill limit N - 3 and update row limit N - 1: for N < 3 both wrap, every
// row is copied and no step runs.
template <core::Variant variant>
core::ScratchStatus trace_invschur2(uint32_t N, uint32_t n, const double *X, const double *v,
                                    const Results &out)
{
    return run_curvature<variant>(Limits{N - 3, N - 1}, N, n, X, v, out);
}

// Module table entry of gen_curv (plain) and gen_curv_proper (proper); the
// sizes are shared with gen_curv_alt.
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
    return trace_invschur2<variant>(s.N, s.n, in[gateway::IN_GENERATOR],
                                    in[gateway::IN_VECTOR], Results{r[0], r[1]});
}

}  // namespace table

template <core::Variant variant>
constexpr gateway::ModuleEntry module_entry{
    2, 2, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    table::elements_read, nullptr, table::result_rows, table::kernel<variant>};

}  // namespace gen_curv

#endif
