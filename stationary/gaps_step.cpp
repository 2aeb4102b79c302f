#include "stationary/gaps_step.h"

#include "modules/gen_terms/trace_invschur2.h"
#include "stationary/gap_generator.h"
#include "stationary/gaps_dense.h"

namespace stationary {

namespace {

const double log_2pi = 1.8378770664093454836;

// The engine's variant: the generator brought to proper form at every step.
// On the dense comparisons of test_gaps_step the traces came out 40 times
// closer than on the generator as built (0.08 against 3.5 N_o eps kappa), for
// 5-15 % more time (N = 20000, one gap of 5000).
constexpr core::Variant variant = core::Variant::proper;

StructuredStatus out_of_memory(uint64_t count)
{
    return structured_failed(StructuredError::out_of_memory,
                             static_cast<double>(core::doubles_to_bytes(count)));
}

// The full-terms kernel's steps, also finding the first pivot that is not
// positive (A = Sigma_oo not positive definite in rounding).
struct CheckedSteps : gen_terms::Steps {
    uint32_t first_bad = UINT32_MAX;

    void check(uint32_t j, double d)
    {
        if (!(d > 0.0) && first_bad == UINT32_MAX) first_bad = j;
    }
    void accumulate(uint32_t j, uint32_t R, const double *c, double d, double e)
    {
        check(j, d);
        gen_terms::Steps::accumulate(j, R, c, d, e);
    }
    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        for (uint32_t i = 0; i < count; ++i) check(j0 + i, steps[i].d);
        gen_terms::Steps::accumulate_batch(j0, count, steps);
    }
};

// What one run of the kernel gives, with A = Sigma_oo, B and b = e_o:
// x = -A^-1 b (m values, the caller's), and
struct Terms {
    double trace;   // -tr(A^-1 B)
    double logdet;  // ln det A
    double quad;    // -b' A^-1 b
};

// The buffers of the runs: the generator (3m x width), the kernel's y (m),
// a work column (3m), b (m), x (m) and the segment starts (m indices).
struct RunScratch {
    double *block = nullptr, *G = nullptr, *y = nullptr, *work = nullptr, *b = nullptr, *x = nullptr;
    uint32_t *starts = nullptr;
    uint32_t s = 0;
};

bool run_scratch(const GapModel &g, bool with_b, RunScratch &r, uint64_t &count)
{
    const uint64_t m = g.N - g.M;
    const uint64_t width = gap_generator_width(g.segments, with_b);
    count = 3 * m * width + m + 3 * m + 2 * m + m * sizeof(uint32_t) / sizeof(double) + 1;
    r.block = core::scratch_alloc(count);
    if (!r.block) return false;
    r.G = r.block;
    r.y = r.G + 3 * m * width;
    r.work = r.y + m;
    r.b = r.work + 3 * m;
    r.x = r.b + m;
    r.starts = reinterpret_cast<uint32_t *>(r.x + m);
    r.s = gap_segment_starts(g.observed_at, static_cast<uint32_t>(m), r.starts);
    return true;
}

// One run on the generator G (n columns) with b; x into r.x.
StructuredStatus run(const GapModel &g, RunScratch &r, uint32_t n, Terms &t)
{
    const uint32_t m = g.N - g.M, rows = 3 * m;
    double r1 = 0.0, r2 = 0.0, r5 = 0.0, r6 = 0.0, r7 = 0.0, r8 = 0.0;
    for (uint32_t a = 0; a < m; ++a) r.y[a] = 0.0;
    const gen_terms::Results out{&r1, &r2, r.y, r.x, &r5, &r6, &r7, &r8};
    const core::StepPlan plan{m, rows - m, rows - m + 2, core::log_term_into(&r5)};
    CheckedSteps steps{{m, r.b, out}};
    const core::ScratchStatus status = core::run_schur_steps<variant>(plan, rows, n, r.G, steps);
    if (!status.ok) return structured_failed(StructuredError::out_of_memory, static_cast<double>(status.requested_bytes));
    if (steps.first_bad != UINT32_MAX)
        return structured_failed(StructuredError::not_positive_definite, g.observed_at[steps.first_bad]);
    t.trace = r1;
    t.logdet = r5;
    t.quad = gen_terms::dot(r.x, r.b, m);
    return structured_ok();
}

// The dense factor of Sigma_oo beside the step route's state, for the
// variances and the Fisher information.
StructuredStatus ensure_dense(GapModel &g)
{
    if (g.dense_chol) return structured_ok();
    unsigned char *observed = static_cast<unsigned char *>(MEXSCHUR_SCRATCH_MALLOC(g.N));
    if (!observed) return out_of_memory(g.N / sizeof(double) + 1);
    for (uint32_t t = 0; t < g.N; ++t) observed[t] = 1;
    for (uint32_t c = 0; c < g.M; ++c) observed[g.missing[c]] = 0;
    uint32_t *positions = g.observed_at;  // the dense route makes its own copy
    g.observed_at = nullptr;
    const StructuredStatus status = gap_dense_create(g, observed);
    MEXSCHUR_SCRATCH_FREE(observed);
    if (status.error == StructuredError::none) MEXSCHUR_SCRATCH_FREE(positions);
    else g.observed_at = positions;
    g.route = GapRoute::step;
    return status;
}

// One run with B = 0 for each column of b (N x k): the column's observed
// values into r.b, the steps, then done(c, r, t) with r.x = -Sigma_oo^-1 b_o
// and t the run's terms. Stops at the first failed run.
template <class Done>
StructuredStatus solve_each_column(const GapModel &g, const double *b, uint32_t k, Done done)
{
    const uint32_t m = g.N - g.M;
    RunScratch r;
    uint64_t count = 0;
    if (!run_scratch(g, false, r, count)) return out_of_memory(count);
    StructuredStatus status = structured_ok();
    // The engine works on a copy of G: every column takes the same generator.
    const uint32_t n = gap_generator(g.acf, nullptr, 1.0, g.observed_at, m, r.starts, r.s, r.G, r.work);
    for (uint32_t c = 0; c < k && status.error == StructuredError::none; ++c) {
        const double *bc = b + static_cast<uint64_t>(c) * g.N;
        for (uint32_t a = 0; a < m; ++a) r.b[a] = bc[g.observed_at[a]];
        Terms t{};
        status = run(g, r, n, t);
        if (status.error == StructuredError::none) done(c, r, t);
    }
    core::scratch_free(r.block);
    return status;
}

}  // namespace

StructuredStatus gap_step_create(GapModel &g)
{
    const uint32_t m = g.N - g.M;
    g.observed_at = static_cast<uint32_t *>(MEXSCHUR_SCRATCH_MALLOC(static_cast<size_t>(m) * sizeof(uint32_t)));
    if (!g.observed_at) return out_of_memory(m / 2 + 1);
    for (uint32_t t = 0, a = 0, c = 0; t < g.N; ++t)
        if (c < g.M && g.missing[c] == t) ++c;
        else g.observed_at[a++] = t;
    RunScratch r;
    uint64_t count = 0;
    if (!run_scratch(g, g.p > 0, r, count)) return out_of_memory(count);
    for (uint32_t a = 0; a < m; ++a) r.b[a] = 0.0;
    StructuredStatus status = structured_ok();
    Terms t{};
    for (uint32_t i = 0; status.error == StructuredError::none && i < (g.p ? g.p : 1); ++i) {
        const double *s = g.p ? g.dacf + static_cast<uint64_t>(i) * g.N : nullptr;
        const uint32_t lags = g.observed_at[m - 1] - g.observed_at[0] + 1;
        const double scale = s ? gap_balance(g.acf, s, lags) : 1.0;
        const uint32_t n = gap_generator(g.acf, s, scale, g.observed_at, m, r.starts, r.s, r.G, r.work);
        status = run(g, r, n, t);
        if (g.p) g.trace[i] = -t.trace / scale;
        if (i == 0) g.logdet = t.logdet;
    }
    core::scratch_free(r.block);
    if (status.error == StructuredError::none) g.route = GapRoute::step;
    return status;
}

StructuredStatus gap_step_loglik(GapModel &g, const double *e, uint32_t k, double *ll, double *grad,
                                 double *interp)
{
    const uint32_t m = g.N - g.M, M = g.M;
    double total = 0.0;
    for (uint32_t i = 0; i < g.p && grad; ++i) grad[i] = 0.0;
    const StructuredStatus status = solve_each_column(g, e, k, [&](uint32_t c, RunScratch &r, const Terms &t) {
        total = total - 0.5 * (static_cast<double>(m) * log_2pi + g.logdet - t.quad);
        for (uint32_t i = 0; i < g.p && grad; ++i)
            grad[i] = grad[i] + 0.5 * (gap_observed_quadratic(g, g.dacf + static_cast<uint64_t>(i) * g.N, r.x) - g.trace[i]);
        if (interp) {
            for (uint32_t a = 0; a < m; ++a) r.x[a] = -r.x[a];
            gap_observed_mean(g, r.x, interp + static_cast<uint64_t>(c) * M);
        }
    });
    if (status.error == StructuredError::none) *ll = total;
    return status;
}

StructuredStatus gap_step_solve(GapModel &g, const double *b, uint32_t k, double *out)
{
    const uint32_t m = g.N - g.M;
    return solve_each_column(g, b, k, [&](uint32_t c, RunScratch &r, const Terms &) {
        // The kernel's x is -Sigma_oo^-1 b_o; zero at the missing positions.
        double *oc = out + static_cast<uint64_t>(c) * g.N;
        for (uint32_t i = 0; i < g.N; ++i) oc[i] = 0.0;
        for (uint32_t a = 0; a < m; ++a) oc[g.observed_at[a]] = -r.x[a];
    });
}

StructuredStatus gap_step_interpolate(GapModel &g, const double *e, uint32_t k, double *mean, double *var)
{
    double ll = 0.0;
    StructuredStatus status = gap_step_loglik(g, e, k, &ll, nullptr, mean);
    if (status.error != StructuredError::none || !var) return status;
    status = ensure_dense(g);
    if (status.error != StructuredError::none) return status;
    // The dense route's variances; its means (of the first series) are dropped.
    double *dropped = core::scratch_alloc(g.M);
    if (!dropped) return out_of_memory(g.M);
    status = gap_dense_interpolate(g, e, 1, dropped, var);
    core::scratch_free(dropped);
    return status;
}

StructuredStatus gap_step_fisher(GapModel &g, uint32_t k, double *F)
{
    const StructuredStatus status = ensure_dense(g);
    if (status.error != StructuredError::none) return status;
    return gap_dense_fisher(g, k, F);
}

// Seconds per unit of each route's leading term, fitted to the runs of
// bench_structured (bench/results/gaps.md).
double gap_step_seconds(uint32_t N, uint32_t M, uint32_t s, uint32_t p)
{
    const double m = static_cast<double>(N - M);
    // p runs of <= 4s columns (one of 2s when p = 0) and one of 2s per series.
    const double columns = p ? 4.0 * s * p + 2.0 * s : 4.0 * s;
    return 1.3e-9 * m * m * columns;
}

double gap_schur_seconds(uint32_t N, uint32_t M)
{
    // The superfast factorization, one FFT per column of R for the traces
    // (M N log N, taken as M N at these sizes), R = Q E L'^-1 (M^2 N, the
    // blocked triangular solve) and the Cholesky factor of Q_mm (M^3 / 3).
    const double m = M, n = N;
    return 1.0e-6 * n + 3.1e-8 * m * n + 3.1e-11 * m * m * n + 1.2e-11 * m * m * m;
}

double gap_dense_seconds(uint32_t N, uint32_t M)
{
    // The blocked Cholesky factor of Sigma_oo and its inverse for the traces,
    // N_o^3 flops at about 20-30 GFlop/s; and the passes over its N_o^2
    // entries (forming it, the inverse's fresh arrays, the traces), which
    // dominate below N_o of about 1000.
    const double m = static_cast<double>(N - M);
    return 4.5e-11 * m * m * m + 3.4e-8 * m * m;
}

bool gap_step_is_cheapest(uint32_t N, uint32_t M, uint32_t s, uint32_t p)
{
    const double step = gap_step_seconds(N, M, s, p);
    return step < gap_schur_seconds(N, M) && step < gap_dense_seconds(N, M);
}

}  // namespace stationary
