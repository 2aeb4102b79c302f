#include "gaps.h"

#include "core/fft.h"
#include "stationary/dense_cholesky.h"
#include "stationary/gaps_dense.h"
#include "stationary/gaps_step.h"

namespace stationary {

namespace {

const double log_2pi = 1.8378770664093454836;
const double eps = 2.220446049250313e-16;

// Columns of one gap taken by the recurrence after an FFT solve: its rounding
// grows with the run, so a long gap takes a fresh solve every so often.
constexpr uint32_t recurrence_run = 16;
// Corrections of the conditional mean (each one solve with Sigma).
constexpr int mean_corrections = 3;

double abs_of(double v) { return v < 0 ? -v : v; }

StructuredStatus out_of_memory(uint64_t count)
{
    return structured_failed(StructuredError::out_of_memory,
                             static_cast<double>(core::doubles_to_bytes(count)));
}

uint32_t *alloc_indices(uint64_t count)
{
    const uint64_t bytes = (count ? count : 1) * sizeof(uint32_t);
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return nullptr;
    return static_cast<uint32_t *>(MEXSCHUR_SCRATCH_MALLOC(static_cast<size_t>(bytes)));
}

uint32_t transform_length(const GapModel &g) { return g.inverse.L; }

// ac[k] = sum_t v[t + k] v[t], k = 0 .. N-1, accumulated into power as the
// squared spectrum: power holds L/2 + 1 complex bins (imaginary parts zero).
void add_power(GapModel &g, const double *v, uint64_t stride, double *power)
{
    const uint32_t N = g.N, L = transform_length(g);
    for (uint32_t t = 0; t < N; ++t) g.real[t] = v[t * stride];
    for (uint32_t t = N; t < L; ++t) g.real[t] = 0.0;
    core::fft_forward(g.inverse.fft, g.real, g.bins);
    for (uint32_t k = 0; k <= L / 2; ++k)
        power[2 * k] = power[2 * k] + (g.bins[2 * k] * g.bins[2 * k] + g.bins[2 * k + 1] * g.bins[2 * k + 1]);
}

// The autocorrelation of the accumulated power, into g.real[0 .. N-1]
// (power is destroyed).
void correlation_of(GapModel &g, double *power)
{
    const uint32_t L = transform_length(g);
    core::fft_inverse(g.inverse.fft, power, g.real);
    const double scale = 1.0 / static_cast<double>(L);
    for (uint32_t k = 0; k < g.N; ++k) g.real[k] = g.real[k] * scale;
}

// sum over all lags of s(t - u) c(t - u) for the symmetric Toeplitz S =
// toeplitz(s) and a correlation c: s_0 c_0 + 2 sum_{k>0} s_k c_k.
double toeplitz_dot(const double *s, const double *c, uint32_t N)
{
    double off = 0.0;
    for (uint32_t k = 1; k < N; ++k) off = off + s[k] * c[k];
    return s[0] * c[0] + 2.0 * off;
}

void clear(double *v, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i) v[i] = 0.0;
}

// The columns Q e_j, j in m, into U (row-major N x M). The first column of a
// run of missing positions is an FFT solve; the next ones follow from the
// displacement of the inverse, Q - Z Q Z' = (x x' - y y') / x_0 with
// y = (0, x_{N-1}, .., x_1):
//   Q(0, j) = x_j,   Q(i, j) = Q(i-1, j-1) + (x_i x_j - y_i y_j) / x_0.
void missing_columns(GapModel &g, double *U, double *unit, double *column)
{
    const uint32_t N = g.N, M = g.M;
    const double *x = g.x;
    uint32_t run = 0;
    for (uint32_t c = 0; c < M; ++c) {
        const uint32_t j = g.missing[c];
        const bool follows = c > 0 && g.missing[c - 1] + 1 == j && run < recurrence_run;
        if (!follows) {
            clear(unit, N);
            unit[j] = 1.0;
            core::refine_solve(g.inverse, unit, column, 2);
            for (uint32_t t = 0; t < N; ++t) U[static_cast<uint64_t>(t) * M + c] = column[t];
            run = 1;
            continue;
        }
        const double yj = x[N - j];  // j >= 1 here
        U[c] = x[j];
        for (uint32_t i = 1; i < N; ++i) {
            const double update = (x[i] * x[j] - x[N - i] * yj) / x[0];
            U[static_cast<uint64_t>(i) * M + c] = U[static_cast<uint64_t>(i - 1) * M + c - 1] + update;
        }
        ++run;
    }
}

// The conditional mean of the missing values of one series e and z = W e:
// ehat is e with the missing positions filled by the mean, z = Q ehat, whose
// entries on m vanish; the mean is corrected from what is left of them,
// ehat_m -= Q_mm^-1 z_m, so that z_o = Sigma_oo^-1 e_o without the
// cancellation of e'Q e - |R'e|^2.
void condition(GapModel &g, const double *e, const unsigned char *is_missing, double *ehat,
               double *z, double *delta)
{
    const uint32_t N = g.N, M = g.M;
    for (uint32_t t = 0; t < N; ++t) ehat[t] = is_missing[t] ? 0.0 : e[t];
    core::refine_solve(g.inverse, ehat, z, 2);
    for (int round = 0; round < mean_corrections && M > 0; ++round) {
        double change = 0.0, size = 0.0;
        for (uint32_t c = 0; c < M; ++c) delta[c] = z[g.missing[c]];
        cholesky_solve(g.chol, M, delta);
        for (uint32_t c = 0; c < M; ++c) {
            double &v = ehat[g.missing[c]];
            v = v - delta[c];
            if (abs_of(delta[c]) > change) change = abs_of(delta[c]);
            if (abs_of(v) > size) size = abs_of(v);
        }
        core::refine_solve(g.inverse, ehat, z, 2);
        if (change <= 4.0 * eps * size) break;
    }
    for (uint32_t c = 0; c < M; ++c) z[g.missing[c]] = 0.0;
}

// Work buffers of one call on the model: a missing-position flag per grid
// point and three vectors.
struct CallScratch {
    double *block = nullptr;
    unsigned char *is_missing = nullptr;
    double *ehat = nullptr, *z = nullptr, *delta = nullptr, *power = nullptr;
};

bool call_scratch(GapModel &g, CallScratch &s, uint64_t &count)
{
    const uint64_t N = g.N, L = transform_length(g);
    count = 2 * N + g.M + (L + 2) + N / sizeof(double) + 1;
    s.block = core::scratch_alloc(count);
    if (!s.block) return false;
    s.ehat = s.block;
    s.z = s.ehat + N;
    s.power = s.z + N;
    s.delta = s.power + (L + 2);
    s.is_missing = reinterpret_cast<unsigned char *>(s.delta + g.M);
    for (uint64_t t = 0; t < N; ++t) s.is_missing[t] = 0;
    for (uint32_t c = 0; c < g.M; ++c) s.is_missing[g.missing[c]] = 1;
    return true;
}

}  // namespace

void gap_mask_from_nan(const double *e, uint32_t N, unsigned char *observed)
{
    for (uint32_t t = 0; t < N; ++t) observed[t] = e[t] == e[t] ? 1 : 0;
}

bool gap_dense_is_cheaper(uint32_t N, uint32_t M)
{
    return gap_dense_seconds(N, M) < gap_schur_seconds(N, M);
}

namespace {

// The Schur route's factorization, given g's copies: the full grid's
// inverse, Q_mm = L L', R, ln det Sigma_oo and the traces.
StructuredStatus schur_factor(GapModel &g)
{
    const uint32_t N = g.N, M = g.M, p = g.p;
    const core::ScratchStatus prepared = core::toeplitz_prepare(g.acf, nullptr, N, g.x, g.inverse, g.factor);
    if (!prepared.ok)
        return structured_failed(StructuredError::out_of_memory, static_cast<double>(prepared.requested_bytes));
    if (g.factor.neg_pivots != 0)
        return structured_failed(StructuredError::not_positive_definite, g.factor.neg_pivots);
    if (g.factor.path == core::toeplitz_unverified)
        return structured_failed(StructuredError::numerically_singular, g.factor.eta_x);
    const uint64_t L = g.inverse.L;
    // real (L), bins (L + 2), then a unit vector or the power spectrum
    // (L + 2) and one column (N).
    const uint64_t buffers = L + 2 * (L + 2) + static_cast<uint64_t>(N);
    g.fft_block = core::fft_alloc(buffers);
    if (!g.fft_block) return out_of_memory(buffers);
    g.real = g.fft_block;
    g.bins = g.real + L;
    double *unit = g.bins + (L + 2);
    double *column = unit + (L + 2);

    // U = Q E in R's place, then Q_mm = E' U (symmetrized) and R = U L'^-1.
    missing_columns(g, g.R, unit, column);
    for (uint32_t b = 0; b < M; ++b)
        for (uint32_t a = b; a < M; ++a) {
            const double qab = g.R[static_cast<uint64_t>(g.missing[a]) * M + b];
            const double qba = g.R[static_cast<uint64_t>(g.missing[b]) * M + a];
            g.chol[a + static_cast<uint64_t>(b) * M] = 0.5 * (qab + qba);
            g.chol[b + static_cast<uint64_t>(a) * M] = 0.5 * (qab + qba);
        }
    const uint32_t pivots = cholesky_lower(g.chol, M);
    if (pivots != M) return structured_failed(StructuredError::numerically_singular, pivots);
    g.logdet = g.factor.logdet + cholesky_logdet(g.chol, M);
    solve_lower_many(g.chol, M, g.R, M, N);  // the rows of R: R := U L'^-1

    // tr(W S) = tr(Q S) - tr(R' S R); the second from the diagonal sums of R R',
    // the autocorrelations of R's columns added up.
    double *power = unit;  // L + 2 doubles: the unit vector is free again
    if (M > 0 && p > 0) {
        clear(power, L + 2);
        for (uint32_t c = 0; c < M; ++c) add_power(g, g.R + c, M, power);
        correlation_of(g, power);
    } else {
        clear(g.real, N);
    }
    g.cancellation = 1.0;
    for (uint32_t i = 0; i < p; ++i) {
        const double *s = g.dacf + static_cast<uint64_t>(i) * N;
        const double full = core::trace_inverse_times(g.inverse, s), part = toeplitz_dot(s, g.real, N);
        g.trace[i] = full - part;
        const double lost = (abs_of(full) + abs_of(part)) / abs_of(g.trace[i]);
        if (!(lost <= g.cancellation)) g.cancellation = lost;  // NaN counts as lost
    }
    // ||Sigma|| tr(Sigma^-1) >= kappa(Sigma) of the full grid (at most N
    // times it), which the Schur route's traces and variances carry.
    g.condition = g.inverse.norm_a * core::trace_inverse(g.inverse);
    g.route = GapRoute::schur;
    return structured_ok();
}

void schur_free(GapModel &g)
{
    if (g.inverse.block) core::toeplitz_inverse_free(g.inverse);
    core::fft_free(g.fft_block);
    g.inverse = core::ToeplitzInverse{};
    g.fft_block = nullptr;
}

}  // namespace

StructuredStatus gap_model_create(GapModel &g, const double *acf, uint32_t N, const double *dacf,
                                  uint32_t p, const unsigned char *observed, GapRoute route)
{
    g = GapModel{};
    if (N == 0) return structured_failed(StructuredError::bad_size, 0.0);
    uint32_t M = 0, segments = 0;
    for (uint32_t t = 0; t < N; ++t) {
        if (!observed[t]) ++M;
        else if (t == 0 || !observed[t - 1]) ++segments;
    }
    if (M == N) return structured_failed(StructuredError::nothing_observed, 0.0);
    g.N = N;
    g.p = p;
    g.M = M;
    g.segments = segments;
    const bool chosen = route == GapRoute::automatic;
    if (chosen && gap_step_is_cheapest(N, M, segments, p)) route = GapRoute::step;
    if (route == GapRoute::automatic && gap_dense_is_cheaper(N, M)) route = GapRoute::dense;
    // The Schur route's arrays (Q_mm's factor, R) only when it is tried.
    const bool tabled = route == GapRoute::schur || route == GapRoute::automatic;
    const uint64_t schur = !tabled ? 0 : static_cast<uint64_t>(M) * M + static_cast<uint64_t>(N) * M;
    const uint64_t state = static_cast<uint64_t>(N) * (2 + p) + schur + p;
    g.acf = core::scratch_alloc(state);
    g.missing = alloc_indices(M);
    if (!g.acf || !g.missing) {
        gap_model_free(g);
        return out_of_memory(state);
    }
    g.dacf = g.acf + N;
    g.x = g.dacf + static_cast<uint64_t>(N) * p;
    g.trace = g.x + N;
    g.chol = g.trace + p;
    g.R = g.chol + (schur ? static_cast<uint64_t>(M) * M : 0);
    for (uint32_t t = 0; t < N; ++t) g.acf[t] = acf[t];
    for (uint64_t i = 0; i < static_cast<uint64_t>(N) * p; ++i) g.dacf[i] = dacf[i];
    for (uint32_t t = 0, c = 0; t < N; ++t)
        if (!observed[t]) g.missing[c++] = t;

    StructuredStatus status = structured_ok();
    if (route == GapRoute::step) {
        status = gap_step_create(g);
        if (status.error == StructuredError::none) return status;
        gap_dense_free(g);
        if (!chosen || status.error == StructuredError::out_of_memory) {
            gap_model_free(g);
            return status;
        }
    } else if (route != GapRoute::dense) {
        status = schur_factor(g);
        const bool retry = route == GapRoute::automatic &&
                           (status.error == StructuredError::numerically_singular ||
                            status.error == StructuredError::not_positive_definite ||
                            (status.error == StructuredError::none &&
                             (!(g.cancellation <= gap_cancellation_limit) ||
                              (!(g.condition <= gap_condition_limit) && N - M <= gap_dense_affordable))));
        if (status.error == StructuredError::none && !retry) return status;
        schur_free(g);
        if (!retry) {
            gap_model_free(g);
            return status;
        }
    }
    status = gap_dense_create(g, observed);
    if (status.error != StructuredError::none) gap_model_free(g);
    return status;
}

void gap_model_free(GapModel &g)
{
    schur_free(g);
    gap_dense_free(g);
    core::scratch_free(g.acf);
    if (g.missing) MEXSCHUR_SCRATCH_FREE(g.missing);
    g = GapModel{};
}

StructuredStatus gap_loglik(GapModel &g, const double *e, uint32_t k, double *ll, double *grad,
                            double *interp)
{
    if (g.route == GapRoute::dense) return gap_dense_loglik(g, e, k, ll, grad, interp);
    if (g.route == GapRoute::step) return gap_step_loglik(g, e, k, ll, grad, interp);
    CallScratch s;
    uint64_t count = 0;
    if (!call_scratch(g, s, count)) return out_of_memory(count);
    const uint32_t N = g.N, M = g.M, p = g.p;
    const double observed = static_cast<double>(N - M);
    double total = 0.0;
    for (uint32_t i = 0; i < p && grad; ++i) grad[i] = 0.0;
    for (uint32_t c = 0; c < k; ++c) {
        condition(g, e + static_cast<uint64_t>(c) * N, s.is_missing, s.ehat, s.z, s.delta);
        double quad = 0.0;
        for (uint32_t t = 0; t < N; ++t)
            if (!s.is_missing[t]) quad = quad + s.ehat[t] * s.z[t];
        total = total - 0.5 * (observed * log_2pi + g.logdet + quad);
        if (interp)
            for (uint32_t a = 0; a < M; ++a) interp[static_cast<uint64_t>(c) * M + a] = s.ehat[g.missing[a]];
        if (!grad) continue;
        clear(s.power, static_cast<uint64_t>(transform_length(g)) + 2);
        add_power(g, s.z, 1, s.power);
        correlation_of(g, s.power);
        for (uint32_t i = 0; i < p; ++i) {
            const double *si = g.dacf + static_cast<uint64_t>(i) * N;
            grad[i] = grad[i] + 0.5 * (toeplitz_dot(si, g.real, N) - g.trace[i]);
        }
    }
    *ll = total;
    core::scratch_free(s.block);
    return structured_ok();
}

StructuredStatus gap_interpolate(GapModel &g, const double *e, uint32_t k, double *mean, double *var)
{
    if (g.route == GapRoute::dense) return gap_dense_interpolate(g, e, k, mean, var);
    if (g.route == GapRoute::step) return gap_step_interpolate(g, e, k, mean, var);
    CallScratch s;
    uint64_t count = 0;
    if (!call_scratch(g, s, count)) return out_of_memory(count);
    const uint32_t N = g.N, M = g.M;
    for (uint32_t c = 0; c < k; ++c) {
        condition(g, e + static_cast<uint64_t>(c) * N, s.is_missing, s.ehat, s.z, s.delta);
        for (uint32_t a = 0; a < M; ++a) mean[static_cast<uint64_t>(c) * M + a] = s.ehat[g.missing[a]];
    }
    // diag(Q_mm^-1), with ehat as the work vector (N >= M).
    if (var) cholesky_inverse_diagonal(g.chol, M, s.ehat, var);
    core::scratch_free(s.block);
    return structured_ok();
}

StructuredStatus gap_solve(GapModel &g, const double *b, uint32_t k, double *out)
{
    const uint32_t N = g.N;
    if (g.route == GapRoute::step) return gap_step_solve(g, b, k, out);
    if (g.route == GapRoute::dense) {
        const uint32_t n = N - g.M;
        for (uint32_t c = 0; c < k; ++c) {
            const double *bc = b + static_cast<uint64_t>(c) * N;
            double *oc = out + static_cast<uint64_t>(c) * N;
            for (uint32_t t = 0; t < N; ++t) oc[t] = 0.0;
            // Solved in the first n entries of oc, then spread to the observed
            // rows (observed_at[a] >= a, so from the back nothing is overwritten).
            double *z = oc;
            for (uint32_t a = 0; a < n; ++a) z[a] = bc[g.observed_at[a]];
            cholesky_solve(g.dense_chol, n, z);
            for (uint32_t a = n; a-- > 0;) {
                const double v = z[a];
                z[a] = 0.0;
                oc[g.observed_at[a]] = v;
            }
        }
        return structured_ok();
    }
    CallScratch s;
    uint64_t count = 0;
    if (!call_scratch(g, s, count)) return out_of_memory(count);
    for (uint32_t c = 0; c < k; ++c) {
        condition(g, b + static_cast<uint64_t>(c) * N, s.is_missing, s.ehat, s.z, s.delta);
        double *oc = out + static_cast<uint64_t>(c) * N;
        for (uint32_t t = 0; t < N; ++t) oc[t] = s.z[t];
    }
    core::scratch_free(s.block);
    return structured_ok();
}

StructuredStatus gap_fisher(GapModel &g, const double *full, uint32_t k, double *F)
{
    if (g.route == GapRoute::dense) return gap_dense_fisher(g, k, F);
    if (g.route == GapRoute::step) return gap_step_fisher(g, k, F);
    const uint32_t N = g.N, M = g.M, p = g.p, L = transform_length(g);
    const uint64_t spectrum = static_cast<uint64_t>(L) + 2;
    // Spectra of S_i's circulant embeddings; per column r_c of R the vectors
    // v_i = S_i r_c (p x N); B_i = R' S_i R (M x M each); the pair sums
    // tr(R' S_i Q S_j R); one solve's vector.
    const uint64_t count = p * spectrum + static_cast<uint64_t>(p) * N + static_cast<uint64_t>(p) * M * M +
                           static_cast<uint64_t>(p) * p + N;
    double *block = core::scratch_alloc(count);
    if (!block) return out_of_memory(count);
    double *spectra = block;
    double *V = spectra + p * spectrum;
    double *B = V + static_cast<uint64_t>(p) * N;
    double *pair = B + static_cast<uint64_t>(p) * M * M;
    double *solved = pair + static_cast<uint64_t>(p) * p;
    for (uint32_t i = 0; i < p; ++i) {
        const double *si = g.dacf + static_cast<uint64_t>(i) * N;
        clear(g.real, L);
        for (uint32_t t = 0; t < N; ++t) g.real[t] = si[t];
        for (uint32_t t = 1; t < N; ++t) g.real[L - t] = si[t];
        core::fft_forward(g.inverse.fft, g.real, spectra + i * spectrum);
    }
    const double scale = 1.0 / static_cast<double>(L);
    clear(pair, static_cast<uint64_t>(p) * p);
    for (uint32_t c = 0; c < M; ++c) {
        for (uint32_t i = 0; i < p; ++i) {
            double *v = V + static_cast<uint64_t>(i) * N;
            for (uint32_t t = 0; t < N; ++t) g.real[t] = g.R[static_cast<uint64_t>(t) * M + c];
            for (uint32_t t = N; t < L; ++t) g.real[t] = 0.0;
            core::fft_forward(g.inverse.fft, g.real, g.bins);
            const double *h = spectra + i * spectrum;
            for (uint32_t q = 0; q <= L / 2; ++q) {
                const double br = g.bins[2 * q], bi = g.bins[2 * q + 1];
                g.bins[2 * q] = br * h[2 * q] - bi * h[2 * q + 1];
                g.bins[2 * q + 1] = br * h[2 * q + 1] + bi * h[2 * q];
            }
            core::fft_inverse(g.inverse.fft, g.bins, g.real);
            for (uint32_t t = 0; t < N; ++t) v[t] = g.real[t] * scale;
            // Column c of B_i: B_i(a, c) = r_a' S_i r_c.
            double *bic = B + (static_cast<uint64_t>(i) * M + c) * M;
            clear(bic, M);
            for (uint32_t t = 0; t < N; ++t) {
                const double *row = g.R + static_cast<uint64_t>(t) * M;
                const double vt = v[t];
                for (uint32_t a = 0; a < M; ++a) bic[a] = bic[a] + row[a] * vt;
            }
        }
        for (uint32_t j = 0; j < p; ++j) {
            core::refine_solve(g.inverse, V + static_cast<uint64_t>(j) * N, solved, 1);
            for (uint32_t i = 0; i < p; ++i) {
                const double *vi = V + static_cast<uint64_t>(i) * N;
                double sum = 0.0;
                for (uint32_t t = 0; t < N; ++t) sum = sum + vi[t] * solved[t];
                pair[i + static_cast<uint64_t>(j) * p] = pair[i + static_cast<uint64_t>(j) * p] + sum;
            }
        }
    }
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = i; j < p; ++j) {
            double product = 0.0;
            const double *bi = B + static_cast<uint64_t>(i) * M * M;
            const double *bj = B + static_cast<uint64_t>(j) * M * M;
            for (uint32_t c = 0; c < M; ++c)
                for (uint32_t a = 0; a < M; ++a)
                    product = product + bi[a + static_cast<uint64_t>(c) * M] * bj[c + static_cast<uint64_t>(a) * M];
            const double cross = 0.5 * (pair[i + static_cast<uint64_t>(j) * p] + pair[j + static_cast<uint64_t>(i) * p]);
            const double t = full[i + static_cast<uint64_t>(j) * p] - 2.0 * cross + product;
            F[i + static_cast<uint64_t>(j) * p] = 0.5 * k * t;
            F[j + static_cast<uint64_t>(i) * p] = 0.5 * k * t;
        }
    core::scratch_free(block);
    return structured_ok();
}

}  // namespace stationary
