// Full-terms kernel: one pass of m0 = floor(N/3) Schur steps over a three-block
// T (blocks of m0 rows, T31 = I assumed) gives, with A = T11 and B = T21:
//   r1 = -tr(A^-1 B)        r2 = b' A^-1 B A^-1 b = x'y   r3 = y = B x (m0)
//   r4 = x = -A^-1 b (m0)   r5 = ln|det A|                r6 = -tr(A^-1)
//   r7 = -b' A^-1 b = b'x   r8 = b' A^-2 b = x'x
// Cost O(m0*N*n) time, N*n + N + n doubles of scratch.
// r3 and r6 are accumulated onto the zeros the caller passes.
#ifndef MEXSCHUR_MODULES_GEN_TERMS_TRACE_INVSCHUR2_H
#define MEXSCHUR_MODULES_GEN_TERMS_TRACE_INVSCHUR2_H

#include <stdint.h>

#include "../../core/step_engine.h"
#include "../../core/step_sums_avx2.h"
#include "../../gateway/mex_gateway.h"

namespace gen_terms {

struct Results {
    double *r1, *r2, *y, *x, *r5, *r6, *r7, *r8;
};

// Per-step accumulation. Positions p = R - m0 and q = R - 2*m0 count from the
// bottom of the pivot column (blocks 3 and 2), m0 - j + k and 2*m0 - j + k
// from its top; the two agree when N = 3*m0. The block-3 element of row
// 2*m0 + j (1 when T31 = I) is not read: the constant starts stand for it.
struct Steps {
    uint32_t m0;
    const double *b;
    Results out;

    core::Boundaries boundaries(uint32_t, uint32_t R) const
    {
        return core::boundaries(R - m0, R - 2 * m0);
    }

    // The sums of step j over k < j, in increasing k, with u_k = c[R - m0 + k]:
    // g = c[m0] + sum u_k*c[R - 2*m0 + k], a = b[j] + sum u_k*b[k],
    // s = 1 + sum u_k^2.
    struct Sums {
        double g, a, s;
    };

    Sums start(uint32_t j, const double *c) const { return Sums{c[m0], b[j], 1.0}; }

    void add_terms(uint32_t R, const double *c, uint32_t from, uint32_t to, Sums &s) const
    {
        const double *u = c + (R - m0);
        const double *w = c + (R - 2 * m0);
        for (uint32_t k = from; k < to; ++k) {
            s.g = s.g + u[k] * w[k];
            s.a = s.a + u[k] * b[k];
            s.s = s.s + u[k] * u[k];
        }
    }

    void accumulate(uint32_t j, uint32_t R, const double *c, double, double e)
    {
        Sums s = start(j, c);
        add_terms(R, c, 0, j, s);
        *out.r1 = *out.r1 + s.g * e;
        *out.r6 = *out.r6 + s.s * e;
        const double t = s.a * e;
        out.x[j] = t;
        for (uint32_t k = 0; k < m0; ++k) {
            out.y[k] = out.y[k] + c[m0 - j + k] * t;
            if (k < j) out.x[k] = out.x[k] + c[2 * m0 - j + k] * t;
        }
    }

    // Four steps at a time, with the sums and results accumulate makes for
    // each: the four steps' sums side by side over the k all of them take (a
    // sum is a chain of dependent additions), and every y[k] and x[k] given
    // their four terms in one pass, in step order. x[j+u] takes the terms of
    // the steps after j+u once that step has set it. With AVX2, the sums of
    // every group of four in the batch first run in the lanes of vector
    // registers over the k all of them take, and y and x take the terms of
    // all the batch's steps in one pass.
    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        for (uint32_t i = 0; i < count; i += 16) accumulate_sixteen(j0 + i, count - i < 16 ? count - i : 16, steps + i);
    }

    void accumulate_sixteen(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        const uint32_t groups = count / 4, grouped = 4 * groups;
        const double *u[16], *w[16], *y[16], *x[16];
        Sums s[16];
        for (uint32_t v = 0; v < grouped; ++v) {
            const core::StepColumn &step = steps[v];
            u[v] = step.c + (step.R - m0);
            w[v] = step.c + (step.R - 2 * m0);
            y[v] = step.c + (m0 - (j0 + v));
            x[v] = step.c + (2 * m0 - (j0 + v));
            s[v] = start(j0 + v, step.c);
        }
        uint32_t summed = 0;  // the k < summed are in s
        bool lanes = false;
#ifdef MEXSCHUR_HAVE_STEP_SUMS_AVX2
        lanes = groups > 0 && core::fast::cpu_has_avx2();
        if (lanes) {
            double g[16], a[16], q[16];
            for (uint32_t v = 0; v < grouped; ++v) {
                g[v] = s[v].g;
                a[v] = s[v].a;
                q[v] = s[v].s;
            }
            for (uint32_t k = 0; k < groups; k += 2)
                core::cross_dot_square_sums_avx2(u + 4 * k, w + 4 * k, groups - k < 2 ? groups - k : 2, b, j0,
                                                 g + 4 * k, a + 4 * k, q + 4 * k);
            for (uint32_t v = 0; v < grouped; ++v) s[v] = Sums{g[v], a[v], q[v]};
            summed = j0;
        }
#endif
        double t[16];
        for (uint32_t group = 0; group < groups; ++group) {
            const uint32_t i = 4 * group, j = j0 + i;
            for (uint32_t k = summed; k < j; ++k) {
                const double bk = b[k];
#pragma GCC unroll 4
                for (uint32_t v = i; v < i + 4; ++v) {
                    const double uk = u[v][k];
                    s[v].g = s[v].g + uk * w[v][k];
                    s[v].a = s[v].a + uk * bk;
                    s[v].s = s[v].s + uk * uk;
                }
            }
            for (uint32_t v = i; v < i + 4; ++v) {
                add_terms(steps[v].R, steps[v].c, j, j0 + v, s[v]);
                *out.r1 = *out.r1 + s[v].g * steps[v].e;
                *out.r6 = *out.r6 + s[v].s * steps[v].e;
                t[v] = s[v].a * steps[v].e;
            }
            if (lanes) continue;
            core::add_four_terms(out.y, y + i, t + i, m0);
            core::add_four_terms(out.x, x + i, t + i, j);
            for (uint32_t v = i; v < i + 4; ++v) {
                out.x[j0 + v] = t[v];
                for (uint32_t k = v + 1; k < i + 4; ++k) out.x[j0 + v] = out.x[j0 + v] + x[k][j0 + v] * t[k];
            }
        }
#ifdef MEXSCHUR_HAVE_STEP_SUMS_AVX2
        if (lanes) {
            core::add_terms_in_order_avx2(out.y, y, t, grouped, m0);
            core::add_terms_in_order_avx2(out.x, x, t, grouped, j0);
            for (uint32_t v = 0; v < grouped; ++v) {
                out.x[j0 + v] = t[v];
                for (uint32_t k = v + 1; k < grouped; ++k) out.x[j0 + v] = out.x[j0 + v] + x[k][j0 + v] * t[k];
            }
        }
#endif
        for (uint32_t i = grouped; i < count; ++i)
            accumulate(j0 + i, steps[i].R, steps[i].c, steps[i].d, steps[i].e);
    }
};

inline double dot(const double *u, const double *v, uint32_t count)
{
    double sum = 0.0;
    for (uint32_t k = 0; k < count; ++k) sum = sum + u[k] * v[k];
    return sum;
}

// b: at least floor(N/3) values.
template <core::Variant variant>
core::ScratchStatus trace_invschur2(uint32_t N, uint32_t n, const double *X, const double *b,
                                    const Results &out)
{
    const uint32_t m0 = N / 3;
    *out.r5 = 0.0;
    *out.r1 = 0.0;
    const core::StepPlan plan{m0, N - m0, N - m0 + 2, core::log_term_into(out.r5)};
    Steps steps{m0, b, out};
    const core::ScratchStatus status = core::run_schur_steps<variant>(plan, N, n, X, steps);
    if (!status.ok) return status;
    *out.r2 = dot(out.x, out.y, m0);
    *out.r7 = dot(out.x, b, m0);
    *out.r8 = dot(out.x, out.x, m0);
    return status;
}

// Module table entry of gen_terms (plain) and gen_terms_proper (proper).
namespace table {

inline uint64_t elements_read(int, const gateway::Sizes &s) { return s.N / 3; }

inline void result_rows(const gateway::Sizes &s, uint32_t rows[])
{
    const uint32_t m0 = s.N / 3;
    const uint32_t sizes[8] = {1, 1, m0, m0, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) rows[i] = sizes[i];
}

template <core::Variant variant>
core::ScratchStatus kernel(const gateway::Sizes &s, const double *const in[], double *const r[])
{
    const Results out{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]};
    return trace_invschur2<variant>(s.N, s.n, in[gateway::IN_GENERATOR],
                                    in[gateway::IN_VECTOR], out);
}

}  // namespace table

template <core::Variant variant>
constexpr gateway::ModuleEntry module_entry{
    2, 8, {gateway::InputUse::data, gateway::InputUse::data, gateway::InputUse::data},
    table::elements_read, nullptr, table::result_rows, table::kernel<variant>};

}  // namespace gen_terms

#endif
