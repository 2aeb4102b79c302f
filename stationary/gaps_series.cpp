/*
 * Handles many series on one grid whose missing positions may differ. Columns are grouped by the
 * mask they share, so that one gap model serves a whole group: for_each_mask finds the groups and
 * checks their values, and for_each_group adds the cached model for the mask. The likelihood,
 * Fisher and solve functions pass their work to for_each_group as a visitor. The cache keeps a
 * single model, that of the last group built, so repeated calls with one common mask factor once.
 * Forecasting uses for_each_mask and builds its own models on a longer grid.
 */
#include "stationary/gaps_series.h"

#include "core/scratch.h"

namespace stationary {

namespace {

StructuredStatus out_of_memory(uint64_t count)
{
    return structured_failed(StructuredError::out_of_memory,
                             static_cast<double>(core::doubles_to_bytes(count)));
}

// Infinity minus infinity and NaN minus NaN are NaN, which equals nothing, so both fail the test.
bool is_finite(double v) { return v - v == 0.0; }

// observed[t] for column c.
void mask_of(uint32_t N, const GapSeries &s, uint32_t c, unsigned char *observed)
{
    if (s.mask) {
        const double *m = s.mask + (s.mask_columns > 1 ? static_cast<uint64_t>(c) * N : 0);
        for (uint32_t t = 0; t < N; ++t) observed[t] = m[t] != 0 ? 1 : 0;
    } else {
        const double *e = s.e + static_cast<uint64_t>(c) * N;
        // A value is missing when it is NaN. Infinity counts as observed here and is rejected
        // later by check_observed.
        for (uint32_t t = 0; t < N; ++t) observed[t] = e[t] == e[t] ? 1 : 0;
    }
}

bool same(const unsigned char *a, const unsigned char *b, uint32_t N)
{
    for (uint32_t t = 0; t < N; ++t)
        if (a[t] != b[t]) return false;
    return true;
}

// The cache's model for `observed`, made unless it is held already.
StructuredStatus model_for(GapCache &c, const GapCovariance &cov, const unsigned char *observed)
{
    // Only the flags are compared, not the covariance, so a cache must be freed before it is used
    // with another acf, dacf or N.
    if (c.held && same(c.observed, observed, cov.N)) return structured_ok();
    if (c.held) gap_model_free(c.model);
    // Cleared before the steps that can fail, so that an early return does not leave a freed model
    // marked as held.
    c.held = false;
    if (!c.observed) {
        c.observed = static_cast<unsigned char *>(MEXSCHUR_SCRATCH_MALLOC(cov.N ? cov.N : 1));
        if (!c.observed) return structured_failed(StructuredError::out_of_memory, cov.N);
    }
    const StructuredStatus made = gap_model_create(c.model, cov.acf, cov.N, cov.dacf, cov.p, observed);
    if (made.error != StructuredError::none) return made;
    for (uint32_t t = 0; t < cov.N; ++t) c.observed[t] = observed[t];
    c.held = true;
    return made;
}

// The grouping of the columns by mask: a mask's flags, the next column's,
// whether each column is done and the columns of the current group.
struct Groups {
    unsigned char *block = nullptr;
    unsigned char *observed = nullptr, *candidate = nullptr, *done = nullptr;
    uint32_t *members = nullptr;
    uint32_t count = 0;
};

bool groups_alloc(Groups &g, uint32_t N, uint32_t k)
{
    // members comes first so that its uint32_t entries are aligned; the byte arrays follow. For k
    // = 3 and N = 10 the offsets are 0, 12, 22 and 32, and 36 bytes are requested, the last of
    // them keeping the size above zero.
    const uint64_t bytes = static_cast<uint64_t>(k) * sizeof(uint32_t) + 2 * static_cast<uint64_t>(N) + k + 1;
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return false;
    g.block = static_cast<unsigned char *>(MEXSCHUR_SCRATCH_MALLOC(static_cast<size_t>(bytes)));
    if (!g.block) return false;
    g.members = reinterpret_cast<uint32_t *>(g.block);
    g.observed = g.block + static_cast<uint64_t>(k) * sizeof(uint32_t);
    g.candidate = g.observed + N;
    g.done = g.candidate + N;
    for (uint32_t c = 0; c < k; ++c) g.done[c] = 0;
    return true;
}

void groups_free(Groups &g)
{
    if (g.block) MEXSCHUR_SCRATCH_FREE(g.block);
    g = Groups{};
}

// The next group: the first column not done and every later one that
// misses the same positions; false when all are done.
bool next_group(Groups &g, uint32_t N, const GapSeries &s)
{
    // Groups come out in the order of their first column. With masks A, B, A, B the first call
    // collects columns 0 and 2, the second 1 and 3, and the third returns false.
    uint32_t first = 0;
    while (first < s.k && g.done[first]) ++first;
    if (first == s.k) return false;
    mask_of(N, s, first, g.observed);
    g.count = 0;
    for (uint32_t c = first; c < s.k; ++c) {
        if (g.done[c]) continue;
        if (c > first) {
            mask_of(N, s, c, g.candidate);
            if (!same(g.observed, g.candidate, N)) continue;
        }
        g.done[c] = 1;
        g.members[g.count++] = c;
    }
    return true;
}

// Every observed value of the group's columns finite.
StructuredStatus check_observed(const Groups &g, uint32_t N, const GapSeries &s)
{
    if (!s.e) return structured_ok();
    for (uint32_t q = 0; q < g.count; ++q) {
        const double *e = s.e + static_cast<uint64_t>(g.members[q]) * N;
        // The detail is the value's zero-based index in the whole N x k array: row 3 of column 2
        // with N = 10 gives 23.
        for (uint32_t t = 0; t < N; ++t)
            if (g.observed[t] && !is_finite(e[t]))
                return structured_failed(StructuredError::nonfinite_observed,
                                         static_cast<double>(static_cast<uint64_t>(g.members[q]) * N + t));
    }
    return structured_ok();
}

// Runs visit(groups) for each group of columns that miss the same positions.
template <class Visit>
StructuredStatus for_each_mask(uint32_t N, const GapSeries &s, Visit visit)
{
    Groups g;
    if (!groups_alloc(g, N, s.k)) return out_of_memory(s.k + N);
    StructuredStatus st = structured_ok();
    // The first error ends the loop, but groups visited earlier have already had their effect on
    // the caller's output.
    while (st.error == StructuredError::none && next_group(g, N, s)) {
        st = check_observed(g, N, s);
        if (st.error == StructuredError::none) st = visit(g);
    }
    groups_free(g);
    return st;
}

// The same with the cache's model of each group's mask: visit(model, groups).
template <class Visit>
StructuredStatus for_each_group(GapCache &c, const GapCovariance &cov, const GapSeries &s, Visit visit)
{
    return for_each_mask(cov.N, s, [&](const Groups &g) {
        const StructuredStatus made = model_for(c, cov, g.observed);
        return made.error == StructuredError::none ? visit(c.model, g) : made;
    });
}

}  // namespace

void gap_cache_free(GapCache &c)
{
    if (c.held) gap_model_free(c.model);
    if (c.observed) MEXSCHUR_SCRATCH_FREE(c.observed);
    c = GapCache{};
}

bool gap_series_has_gaps(uint32_t N, const GapSeries &s)
{
    const uint64_t n = static_cast<uint64_t>(N) * (s.mask ? s.mask_columns : s.k);
    const double *v = s.mask ? s.mask : s.e;
    for (uint64_t i = 0; i < n; ++i)
        if (s.mask ? v[i] == 0 : v[i] != v[i]) return true;
    return false;
}

bool gap_series_same_mask(uint32_t N, const GapSeries &s)
{
    if (s.mask && s.mask_columns <= 1) return true;
    for (uint32_t c = 1; c < s.k; ++c) {
        const double *a = s.mask ? s.mask : s.e;
        const double *b = a + static_cast<uint64_t>(c) * N;
        for (uint32_t t = 0; t < N; ++t) {
            const bool oa = s.mask ? a[t] != 0 : a[t] == a[t];
            const bool ob = s.mask ? b[t] != 0 : b[t] == b[t];
            if (oa != ob) return false;
        }
    }
    return true;
}

StructuredStatus gap_series_loglik(GapCache &c, const GapCovariance &cov, const GapSeries &s,
                                   const double *dmu, double *ll, double *grad)
{
    const uint32_t N = cov.N, p = cov.p;
    double *work = core::scratch_alloc(2 * static_cast<uint64_t>(N) + p);
    if (!work) return out_of_memory(2 * static_cast<uint64_t>(N) + p);
    double *sum = work, *r = sum + N, *part = r + N;
    double total = 0.0;
    for (uint32_t i = 0; grad && i < p; ++i) grad[i] = 0.0;
    const StructuredStatus st = for_each_group(c, cov, s, [&](GapModel &g, const Groups &group) {
        for (uint32_t t = 0; t < N; ++t) sum[t] = 0.0;
        for (uint32_t q = 0; q < group.count; ++q) {
            const double *e = s.e + static_cast<uint64_t>(group.members[q]) * N;
            double value = 0.0;
            // The columns of a group need not be adjacent, so they are passed one at a time; part
            // receives this column's gradient before it is added.
            const StructuredStatus one = gap_loglik(g, e, 1, &value, grad ? part : nullptr, nullptr);
            if (one.error != StructuredError::none) return one;
            total = total + value;
            for (uint32_t i = 0; grad && i < p; ++i) grad[i] = grad[i] + part[i];
            // Missing entries are left out, as they may be NaN, and stay 0 in sum.
            for (uint32_t t = 0; t < N; ++t)
                if (group.observed[t]) sum[t] = sum[t] + e[t];
        }
        if (!grad || !dmu) return structured_ok();
        // sum_c dmu_i,o' W e_c,o = dmu_i' W (sum_c e_c): one solve per group.
        const StructuredStatus solved = gap_solve(g, sum, 1, r);
        if (solved.error != StructuredError::none) return solved;
        // The same p parameters drive mean and covariance, so the mean's term is added to the
        // gradient already accumulated.
        for (uint32_t i = 0; i < p; ++i) {
            const double *d = dmu + static_cast<uint64_t>(i) * N;
            double dot = 0.0;
            for (uint32_t t = 0; t < N; ++t)
                if (group.observed[t]) dot = dot + d[t] * r[t];
            grad[i] = grad[i] + dot;
        }
        return structured_ok();
    });
    core::scratch_free(work);
    // ll is written on success alone, whereas grad may hold a partial sum after an error.
    if (st.error == StructuredError::none) *ll = total;
    return st;
}

StructuredStatus gap_series_fisher(GapCache &c, const GapCovariance &cov, const GapSeries &s,
                                   const double *dmu, double *F)
{
    const uint32_t N = cov.N, p = cov.p;
    const uint64_t pp = static_cast<uint64_t>(p) * p;
    const uint64_t count = pp + (dmu ? static_cast<uint64_t>(N) * p : 0);
    double *work = core::scratch_alloc(count ? count : 1);
    if (!work) return out_of_memory(count);
    double *part = work, *solved = part + pp;
    for (uint64_t i = 0; i < pp; ++i) F[i] = 0.0;
    const StructuredStatus st = for_each_group(c, cov, s, [&](GapModel &g, const Groups &group) {
        // The information scales with the number of series, so one call with the group's count
        // covers them all.
        StructuredStatus one = gap_fisher_with_model(g, group.count, part);
        if (one.error != StructuredError::none) return one;
        for (uint64_t i = 0; i < pp; ++i) F[i] = F[i] + part[i];
        if (!dmu) return structured_ok();
        one = gap_solve(g, dmu, p, solved);
        if (one.error != StructuredError::none) return one;
        for (uint32_t j = 0; j < p; ++j)
            for (uint32_t i = 0; i <= j; ++i) {
                const double *di = dmu + static_cast<uint64_t>(i) * N, *wj = solved + static_cast<uint64_t>(j) * N;
                const double *dj = dmu + static_cast<uint64_t>(j) * N, *wi = solved + static_cast<uint64_t>(i) * N;
                // a and b are dmu_i' W dmu_j and dmu_j' W dmu_i, equal in exact arithmetic;
                // averaging them treats i and j alike under rounding. With a = b = 2 and three
                // series the term is 6.
                double a = 0.0, b = 0.0;
                for (uint32_t t = 0; t < N; ++t)
                    if (group.observed[t]) a = a + di[t] * wj[t], b = b + dj[t] * wi[t];
                const double term = 0.5 * (a + b) * group.count;
                F[i + static_cast<uint64_t>(j) * p] = F[i + static_cast<uint64_t>(j) * p] + term;
                if (i != j) F[j + static_cast<uint64_t>(i) * p] = F[j + static_cast<uint64_t>(i) * p] + term;
            }
        return structured_ok();
    });
    core::scratch_free(work);
    return st;
}

StructuredStatus gap_series_solve(GapCache &c, const GapCovariance &cov, const GapSeries &s, double *out)
{
    const uint32_t N = cov.N;
    return for_each_group(c, cov, s, [&](GapModel &g, const Groups &group) {
        for (uint32_t q = 0; q < group.count; ++q) {
            const uint64_t at = static_cast<uint64_t>(group.members[q]) * N;
            const StructuredStatus one = gap_solve(g, s.e + at, 1, out + at);
            if (one.error != StructuredError::none) return one;
        }
        return structured_ok();
    });
}

// Forecasting is treated as filling a gap: the h future steps are appended to the grid as missing
// positions, and their conditional means and variances are the forecast. With N = 100 and h = 5
// the model has 105 positions, and position 100 goes to the first row of f and v.
StructuredStatus gap_series_forecast(const GapCovariance &cov, const GapSeries &s, const double *acf_ahead,
                                     uint32_t h, double *f, double *v, double *filled, double *filled_var)
{
    const uint32_t N = cov.N;
    // The sum is taken in 64 bits so that L cannot wrap.
    if (static_cast<uint64_t>(N) + h > UINT32_MAX) return structured_failed(StructuredError::bad_size, 0.0);
    const uint32_t L = N + h;
    // The extended grid's autocovariance and, per column, its mask, the
    // conditional means and variances of its missing values.
    const uint64_t count = 3 * static_cast<uint64_t>(L) + L / sizeof(double) + 1;
    // The last L / sizeof(double) + 1 doubles hold the L flag bytes: for L = 20 that is 3 doubles,
    // 24 bytes.
    double *work = core::scratch_alloc(count);
    if (!work) return out_of_memory(count);
    double *acf = work, *mean = acf + L, *var = mean + L;
    unsigned char *observed = reinterpret_cast<unsigned char *>(var + L);
    for (uint32_t t = 0; t < N; ++t) acf[t] = cov.acf[t];
    for (uint32_t l = 0; l < h; ++l) acf[N + l] = acf_ahead[l];
    const StructuredStatus st = for_each_mask(N, s, [&](const Groups &group) {
        for (uint32_t t = 0; t < N; ++t) observed[t] = group.observed[t];
        for (uint32_t l = 0; l < h; ++l) observed[N + l] = 0;
        GapModel g;
        // The cache is not used, as its models cover N positions and not L. No derivatives are
        // needed, hence p = 0.
        StructuredStatus one = gap_model_create(g, acf, L, nullptr, 0, observed);
        for (uint32_t q = 0; q < group.count && one.error == StructuredError::none; ++q) {
            const uint32_t column = group.members[q];
            const double *e = s.e + static_cast<uint64_t>(column) * N;
            // Variances depend on the mask and not on the values, so the group's first column
            // computes them for all. One column per call is required: e has N rows while the
            // model's column stride is L, and rows from N on are missing and not read.
            one = gap_interpolate(g, e, 1, mean, q == 0 ? var : nullptr);
            if (one.error != StructuredError::none) break;
            double *fc = f + static_cast<uint64_t>(column) * h, *vc = v + static_cast<uint64_t>(column) * h;
            double *xc = filled + static_cast<uint64_t>(column) * N;
            double *wc = filled_var + static_cast<uint64_t>(column) * N;
            // a walks g.missing, which is increasing, in step with t. From t = N on each position
            // is missing, so mean[a] and var[a] belong to t.
            for (uint32_t a = 0, t = 0; t < L; ++t) {
                const bool missing = a < g.M && g.missing[a] == t;
                // Written as a negation so that a NaN variance is rejected too.
                if (missing && !(var[a] > 0)) {
                    one = structured_failed(StructuredError::forecast_not_positive, t);
                    break;
                }
                if (t < N) {
                    xc[t] = missing ? mean[a] : e[t];
                    wc[t] = missing ? var[a] : 0.0;
                } else {
                    fc[t - N] = mean[a];
                    vc[t - N] = var[a];
                }
                if (missing) ++a;
            }
        }
        gap_model_free(g);
        return one;
    });
    core::scratch_free(work);
    return st;
}

}  // namespace stationary
