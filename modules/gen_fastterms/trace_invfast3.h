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
#include "../../core/step_sums_avx2.h"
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

    // The only rows accumulate reads: the block of T12.
    core::RowRange column_rows(uint32_t j, uint32_t R) const { return core::RowRange{R - m, R - m + j}; }

    // The sums of step j over the entries g[q] = c[R - m + q], q < j, in
    // increasing q: t = 1 + sum g_q^2 and f = v[j] + sum v[q]*g_q.
    struct Sums {
        double t, f;
    };

    void add_terms(const double *g, uint32_t from, uint32_t to, Sums &s) const
    {
        for (uint32_t q = from; q < to; ++q) {
            s.t = s.t + g[q] * g[q];
            s.f = s.f + v[q] * g[q];
        }
    }

    void accumulate(uint32_t j, uint32_t R, const double *c, double, double e)
    {
        const double *g = c + (R - m);
        Sums s{1.0, v[j]};
        add_terms(g, 0, j, s);
        *out.r3 = *out.r3 + s.t * e;
        out.w[j] = s.f * e;
        for (uint32_t q = 0; q < j; ++q) out.w[q] = out.w[q] + g[q] * out.w[j];
    }

    // Four steps at a time, with the sums and results accumulate makes for
    // each: the four steps' sums side by side over the q all of them take (a
    // sum is a chain of dependent additions), and every w[q] given their four
    // terms in one pass, in step order. w[j+u] enters the terms of step j+u as
    // that step sets it; the steps before it do not change it. With AVX2, the
    // sums of every group of four in the batch first run in the lanes of
    // vector registers over the q all of them take.
    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        for (uint32_t i = 0; i < count; i += 16) accumulate_sixteen(j0 + i, count - i < 16 ? count - i : 16, steps + i);
    }

    void accumulate_sixteen(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        const uint32_t groups = count / 4;
        const double *g[16];
        Sums s[16];
        for (uint32_t u = 0; u < 4 * groups; ++u) {
            g[u] = steps[u].c + (steps[u].R - m);
            s[u] = Sums{1.0, v[j0 + u]};
        }
        uint32_t summed = 0;  // the q < summed are in s
#ifdef MEXSCHUR_HAVE_STEP_SUMS_AVX2
        if (groups > 0 && core::fast::cpu_has_avx2()) {
            double t[16], f[16];
            for (uint32_t u = 0; u < 4 * groups; ++u) {
                t[u] = s[u].t;
                f[u] = s[u].f;
            }
            core::square_and_dot_sums_avx2(g, groups, v, j0, t, f);
            for (uint32_t u = 0; u < 4 * groups; ++u) s[u] = Sums{t[u], f[u]};
            summed = j0;
        }
#endif
        for (uint32_t k = 0; k < groups; ++k) {
            const uint32_t i = 4 * k, j = j0 + i;
            Sums *const sk = s + i;
            const double *const *gk = g + i;
            for (uint32_t q = summed; q < j; ++q) {
                const double vq = v[q];
#pragma GCC unroll 4
                for (uint32_t u = 0; u < 4; ++u) {
                    const double x = gk[u][q];
                    sk[u].t = sk[u].t + x * x;
                    sk[u].f = sk[u].f + vq * x;
                }
            }
            double a[4];
            for (uint32_t u = 0; u < 4; ++u) {
                add_terms(gk[u], j, j + u, sk[u]);
                *out.r3 = *out.r3 + sk[u].t * steps[i + u].e;
                a[u] = sk[u].f * steps[i + u].e;
            }
            core::add_four_terms(out.w, gk, a, j);
            for (uint32_t u = 0; u < 4; ++u) {
                out.w[j + u] = a[u];
                for (uint32_t l = u + 1; l < 4; ++l) out.w[j + u] = out.w[j + u] + gk[l][j + u] * a[l];
            }
        }
        for (uint32_t i = 4 * groups; i < count; ++i)
            accumulate(j0 + i, steps[i].R, steps[i].c, steps[i].d, steps[i].e);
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
