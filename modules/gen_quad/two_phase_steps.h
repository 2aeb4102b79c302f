// The recursion shared by the quadratic-trace kernel (three row blocks) and the
// cross-trace kernel (four row blocks).
//
// The last blocks-1 row blocks of T have m0 rows each and are counted from the
// bottom of the generator; block 1 takes the rows left at the top. 2*m0 Schur
// steps run: the first m0 only advance the recursion (they eliminate block 1
// when N = blocks*m0), each of the last m0 (phase 2, k = j - m0) hands its
// pivot column, before the shift, to the kernel's term together with f = 1/d.
//
// Input rows after N - m0 are loaded as zeros and the update keeps source rows
// below N - m0 + 2; both limits are formed once from the input row count. The
// term is an object with
//   void step(uint32_t k, uint32_t R, const double *c, double f);
//   void step_batch(uint32_t k0, uint32_t count, const core::StepColumn *steps);
// step_batch makes the steps k0 .. k0+count-1 at once, with f = -steps[i].e,
// to the same bits as step for each in order (core/step_batch.h).
#ifndef MEXSCHUR_MODULES_GEN_QUAD_TWO_PHASE_STEPS_H
#define MEXSCHUR_MODULES_GEN_QUAD_TWO_PHASE_STEPS_H

#include <stdint.h>

#include "../../core/step_engine.h"

namespace gen_quad {

template <uint32_t blocks, class Term>
struct TwoPhaseSteps {
    static_assert(blocks == 3 || blocks == 4, "three or four row blocks");

    uint32_t m0;
    Term &term;

    // Block starts R - m0, R - 2*m0 (, R - 3*m0), unsigned: a start that has
    // wrapped or reached 0 lies outside 1 .. R-1 and has no effect.
    core::Boundaries boundaries(uint32_t, uint32_t R) const
    {
        if constexpr (blocks == 3) return core::boundaries(R - m0, R - 2 * m0);
        else return core::boundaries(R - m0, R - 2 * m0, R - 3 * m0);
    }

    // -e = -(-1.0/d) is 1.0/d to the bit: IEEE division rounds symmetrically.
    void accumulate(uint32_t j, uint32_t R, const double *c, double, double e)
    {
        if (j >= m0) term.step(j - m0, R, c, -e);
    }

    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        const uint32_t phase_one = j0 >= m0 ? 0 : m0 - j0 < count ? m0 - j0 : count;
        if (phase_one < count) term.step_batch(j0 + phase_one - m0, count - phase_one, steps + phase_one);
    }
};

template <uint32_t blocks, core::Variant variant, class Term>
core::ScratchStatus run_two_phase(uint32_t N, uint32_t n, const double *X, uint32_t m0,
                                  Term &term)
{
    const core::StepPlan plan{2 * m0, N - m0, N - m0 + 2, nullptr};
    TwoPhaseSteps<blocks, Term> steps{m0, term};
    return core::run_schur_steps<variant>(plan, N, n, X, steps);
}

// Over the first k entries u[0 .. k-1] of the trailing block of a phase-2
// pivot column, in increasing t:
//   q = 1 + sum u_t^2            (column k of V, squared length)
//   p = y[k] + sum u_t * y[t]    (entry k of V' y)
// The entry at t = k, 1 for the block forms these kernels serve, is not read:
// it is the start of each sum.
struct TrailingSums {
    double q, p;
};

// The terms t = from .. to-1 of both sums.
inline void add_trailing_terms(const double *u, const double *y, uint32_t from, uint32_t to,
                               TrailingSums &s)
{
    for (uint32_t t = from; t < to; ++t) {
        s.q = s.q + u[t] * u[t];
        s.p = s.p + u[t] * y[t];
    }
}

inline TrailingSums trailing_sums(const double *u, const double *y, uint32_t k)
{
    TrailingSums s{1.0, y[k]};
    add_trailing_terms(u, y, 0, k, s);
    return s;
}

// The sums of phase-2 steps k .. k+3 (trailing blocks u[0..3]) side by side
// over the t < k that all four take, each in its own order (a sum is a chain
// of dependent additions), then the rest of each.
inline void trailing_sums_of_four(const double *const u[4], const double *y, uint32_t k,
                                  TrailingSums s[4])
{
    for (uint32_t v = 0; v < 4; ++v) s[v] = TrailingSums{1.0, y[k + v]};
    for (uint32_t t = 0; t < k; ++t) {
        const double yt = y[t];
#pragma GCC unroll 4
        for (uint32_t v = 0; v < 4; ++v) {
            s[v].q = s[v].q + u[v][t] * u[v][t];
            s[v].p = s[v].p + u[v][t] * yt;
        }
    }
    for (uint32_t v = 0; v < 4; ++v) add_trailing_terms(u[v], y, k, k + v, s[v]);
}

}  // namespace gen_quad

#endif
