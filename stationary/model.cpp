// The model's life: create (factor, refine x, generators and traces),
// restore from a stored state, free, checksum.
#include <string.h>

#include "core/levinson_durbin.h"
#include "core/superfast_schur.h"
#include "core/toeplitz_path.h"
#include "math_functions.h"
#include "model_internal.h"

namespace stationary {

namespace {

constexpr double eps = 2.220446049250313e-16;

bool finite(double v) { return v - v == 0.0; }

bool all_finite(const double *v, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (!finite(v[i])) return false;
    return true;
}

// The state arrays, one block starting at m.acf.
ModelStatus take_state(Model &m, uint32_t N, uint32_t p, bool second)
{
    const uint64_t n = N, pp = static_cast<uint64_t>(p) * p;
    const uint64_t count = n + n * p + (second ? n * pp : 0) + n + p + (second ? pp : 0);
    double *block = core::scratch_alloc(count);
    if (!block) return out_of_memory(core::doubles_to_bytes(count));
    m.N = N;
    m.p = p;
    m.has_second = second;
    m.acf = block;
    m.dacf = m.acf + n;
    m.d2acf = second ? m.dacf + n * p : nullptr;
    m.x = m.dacf + n * p + (second ? n * pp : 0);
    m.trace = m.x + n;
    m.trace_second = second ? m.trace + p : nullptr;
    return model_ok();
}

void copy(double *to, const double *from, uint64_t n)
{
    if (n) memcpy(to, from, n * sizeof(double));
}

constexpr uint32_t max_sliced = sizeof(Model::st_top) / sizeof(int);

// s0 - alpha a0, exactly up to its own rounding: S = alpha Sigma + St
// + (that) I, and S's trace terms gain it times tr(Sigma^-1), r'r.
double lag0_remainder(double s0, double alpha, double a0)
{
    double p, pe;
    exact_product(alpha, a0, p, pe);
    return (s0 - p) - pe;
}

// The derived block: alpha, the columns of S_i - alpha_i Sigma and their
// spectra, and (create) the traces: from the diagonal sums of Sigma^-1
// where Sigma is well conditioned (by_diagonals; the spectra then wait for
// the first product with St_i), else from the generators. The generators
// are otherwise left to the first Fisher traces (ensure_generators), as by
// model_restore, whose traces are stored: a log-likelihood needs none.
ModelStatus build_derived(Model &m, bool create)
{
    const uint32_t N = m.N, p = m.p;
    const uint64_t n = N;
    const bool spectra = N > core::direct_product_upto;
    // The spectra first, each on 64 bytes as the plans expect (fft_alloc):
    // one for each S_i - alpha_i Sigma that is not 0.
    const uint64_t spectrum = (core::fft_spectrum_doubles(m.inverse.L) + 7) / 8 * 8;
    uint64_t nonzero = 0;
    for (uint32_t i = 0; i < p; ++i)
        nonzero += difference_is_zero(m, m.dacf + n * i, m.dacf[n * i] / m.acf[0]) ? 0 : 1;
    const uint64_t count = (spectra ? spectrum * nonzero : 0) + 4 * static_cast<uint64_t>(p) +
                           5 * n * nonzero + 2 * n;
    m.derived = core::fft_alloc(count);
    if (!m.derived) return out_of_memory(core::doubles_to_bytes(count));
    m.st_hat = spectra ? m.derived : nullptr;
    m.alpha = m.derived + (spectra ? spectrum * nonzero : 0);
    m.trace_rest = m.alpha + p;
    m.lag0_rest = m.trace_rest + p;
    m.st_zero = m.lag0_rest + p;
    m.gen_u = m.st_zero + p;
    m.gen_v = m.gen_u + n * nonzero;
    m.st = m.gen_v + 3 * n * nonzero;
    m.weights = m.st + n * nonzero;
    m.y = m.weights + n;
    m.trace_inverse = core::trace_inverse(m.inverse);
    // The slices of every St_i (exact products in the gradient and the
    // generators) where the residuals are exact too.
    const uint64_t slice_block = m.slices ? slice_spectrum_doubles(m) * m.slice_levels : 0;
    const uint32_t sliced = p < max_sliced ? p : max_sliced;
    if (m.slices && sliced > 0) {
        m.st_slices = core::fft_alloc(slice_block * sliced);
        if (!m.st_slices) return out_of_memory(core::doubles_to_bytes(slice_block * sliced));
    }
    // Well conditioned: the traces from one correlation of x, St_i's
    // spectra left to the first product with St_i.
    m.by_diagonals = traces_by_diagonals(m);
    for (uint32_t i = 0, r = 0; i < p; ++i) {
        const double *s = m.dacf + n * i;
        m.alpha[i] = s[0] / m.acf[0];
        const bool zero = difference_is_zero(m, s, m.alpha[i]);
        m.st_zero[i] = zero ? 1.0 : 0.0;
        m.lag0_rest[i] = lag0_remainder(s[0], m.alpha[i], m.acf[0]);
        m.trace_rest[i] = 0.0;
        if (!zero) {
            double *st = m.st + n * r;
            double *slices = m.st_slices && i < max_sliced ? m.st_slices + slice_block * i : nullptr;
            double *st_spectrum = spectra ? m.st_hat + spectrum * r : nullptr;
            if (m.by_diagonals) {
                difference_column(m, s, m.alpha[i], st);
            } else {
                take_difference(m, s, m.alpha[i], st, slices, slices ? &m.st_top[i] : nullptr,
                                st_spectrum);
                if (spectra && slices) circulant_spectrum(m.inverse, st, st_spectrum);
            }
            ++r;
        }
    }
    m.st_spectra_ready = !m.by_diagonals;
    m.generators_ready = false;
    if (!create) return model_ok();
    if (m.by_diagonals) {
        // Every trace from one correlation of x; the generators are left
        // to the Fisher traces, which alone use them.
        const double scale = inverse_diagonal_sums(m);
        const double *d = m.inverse.real;
        for (uint32_t i = 0, r = 0; i < p; ++i) {
            if (m.st_zero[i] != 0.0) continue;
            const double *st = m.st + n * r++;
            m.trace_rest[i] = 2.0 * dot_accurate(st + 1, d + 1, N - 1) * scale;
        }
    } else {
        ensure_generators(m);
    }
    for (uint32_t i = 0; i < p; ++i)
        m.trace[i] = m.alpha[i] * static_cast<double>(N) +
                     (m.trace_rest[i] + m.lag0_rest[i] * m.trace_inverse);
    return model_ok();
}

}  // namespace

bool traces_by_diagonals(const Model &m)
{
    return m.N > core::direct_product_upto && !m.slices &&
           condition_estimate(m) <= exact_residual_condition;
}

void ensure_st_spectra(Model &m)
{
    if (m.st_spectra_ready) return;
    const uint64_t spectrum = (core::fft_spectrum_doubles(m.inverse.L) + 7) / 8 * 8;
    for (uint32_t i = 0, r = 0; i < m.p && m.st_hat; ++i) {
        if (m.st_zero[i] != 0.0) continue;
        circulant_spectrum(m.inverse, m.st + m.N * static_cast<uint64_t>(r), m.st_hat + spectrum * r);
        ++r;
    }
    m.st_spectra_ready = true;
}

void take_generator_inputs(Model &m)
{
    const uint32_t N = m.N;
    for (uint32_t i = 0; i < N; ++i) m.y[i] = i == 0 ? 0.0 : m.x[N - i];
    fill_weights(m.weights, N);
}

void ensure_generators(Model &m)
{
    if (m.generators_ready) return;
    take_generator_inputs(m);
    ensure_st_spectra(m);
    const uint64_t n = m.N;
    const uint64_t spectrum = (core::fft_spectrum_doubles(m.inverse.L) + 7) / 8 * 8;
    const uint64_t slice_block = m.slices ? slice_spectrum_doubles(m) * m.slice_levels : 0;
    for (uint32_t i = 0, r = 0; i < m.p; ++i) {
        if (m.st_zero[i] != 0.0) continue;
        const double *slices = m.st_slices && i < max_sliced ? m.st_slices + slice_block * i : nullptr;
        const double *st_hat = !slices && m.st_hat ? m.st_hat + spectrum * r : nullptr;
        m.trace_rest[i] = generator_of_difference(m, m.st + n * r, slices, slices ? m.st_top[i] : 0,
                                                  st_hat, m.gen_u + n * r, m.gen_v + 3 * n * r,
                                                  m.weights);
        ++r;
    }
    m.generators_ready = true;
}

namespace {

// tr(Sigma^-1 S_ij), S_ij = toeplitz((d2acf_ij + d2acf_ji) / 2), by the
// generators of each pair (scratch 6N).
ModelStatus second_traces(Model &m)
{
    const uint32_t N = m.N, p = m.p;
    const uint64_t n = N;
    double *work = core::scratch_alloc(6 * n);
    if (!work) return out_of_memory(core::doubles_to_bytes(6 * n));
    double *s = work, *st = s + n, *u = st + n, *v = u + n;
    take_generator_inputs(m);
    const double *weights = m.weights;
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = i; j < p; ++j) {
            const double *a = m.d2acf + n * (i + static_cast<uint64_t>(p) * j);
            const double *b = m.d2acf + n * (j + static_cast<uint64_t>(p) * i);
            for (uint32_t t = 0; t < N; ++t) s[t] = (a[t] + b[t]) / 2;
            const double alpha = s[0] / m.acf[0];
            const double rest = product_generator(m, s, alpha, st, nullptr, nullptr, nullptr, u, v, weights) +
                                lag0_remainder(s[0], alpha, m.acf[0]) * m.trace_inverse;
            const double tr = alpha * static_cast<double>(N) + rest;
            m.trace_second[i + p * j] = tr;
            m.trace_second[j + p * i] = tr;
        }
    core::scratch_free(work);
    return model_ok();
}

// ln det Sigma from x = Sigma^-1 e_0 by the Levinson step-down: x / x_0 is
// the predictor of order N-1 and 1 / x_0 its error variance v_{N-1}; with
// the reflection coefficient k = a_j of order j, a := (a - k J a) / (1 - k^2)
// over 0 .. j-1 and v_{j-1} = v_j / (1 - k^2). Sigma is positive definite
// exactly when every v_j > 0. a, b: N doubles of scratch each. Returns 0 when
// positive definite, else the order j + 1 >= 1 whose variance is not.
uint32_t step_down(const double *x, uint32_t N, double *a, double *b, double *logdet)
{
    double variance = 1.0 / x[0];
    if (!(variance > 0) || !finite(variance)) return N;
    double total = log(variance);
    const double inv = 1.0 / x[0];
    for (uint32_t i = 0; i < N; ++i) a[i] = x[i] * inv;
    for (uint32_t j = N - 1; j >= 1; --j) {
        const double k = a[j];
        const double shrink = (1.0 - k) * (1.0 + k);
        if (!(shrink > 0)) return j;
        // From the old a alone into b, which then becomes a: one pass in
        // index order, which the compiler takes in vector lanes.
        const double *__restrict from = a;
        double *__restrict to = b;
        for (uint32_t i = 1; i < j; ++i) to[i] = (from[i] - k * from[j - i]) / shrink;
        double *const t = a;
        a = b;
        b = t;
        variance = variance / shrink;
        total = total + log(variance);
    }
    *logdet = total;
    return 0;
}

// The normwise backward error of y as a solution of Sigma y = v, with the
// residual of toeplitz_product (t.r is overwritten). y_hat: y's spectrum,
// or null.
double backward_error_of(Model &m, const double *v, const double *y, const double *y_hat = nullptr)
{
    core::ToeplitzInverse &t = m.inverse;
    double r = 0.0;
    if (y_hat && !m.slices) {
        toeplitz_product(t, m.acf, t.a_hat, y, v, nullptr, t.r, y_hat);
        r = norm_inf(t.r, m.N);
    } else {
        r = residual(m, v, y, t.r);
    }
    const double scale = t.norm_a * norm_inf(y, m.N) + norm_inf(v, m.N);
    return scale > 0 ? r / scale : r;
}

// x := x + Sigma^-1 (e_0 - Sigma x), up to three steps, each kept when it
// lowers x's backward error, and the last once the correction is below x's
// rounding or the backward error is below 2^-6 eps (x then solves a matrix
// within a small part of its own rounding: a further step could only move
// x by less than that rounding, and is rejected in practice); returns the
// backward error. The candidate's spectrum, which the inverse takes anyway,
// serves its residual (a step taken back takes the old one again). e0,
// old: N doubles of scratch.
double refine_first_column(Model &m, double *e0, double *old)
{
    core::ToeplitzInverse &t = m.inverse;
    const uint32_t N = m.N;
    for (uint32_t i = 0; i < N; ++i) e0[i] = i == 0 ? 1.0 : 0.0;
    double eta = backward_error_of(m, e0, m.x, t.x_hat);  // its residual in t.r
    for (int step = 0; step < 3; ++step) {
        core::apply_inverse(t, t.r, t.d);
        copy(old, m.x, N);
        for (uint32_t i = 0; i < N; ++i) m.x[i] = old[i] + t.d[i];
        core::toeplitz_inverse_update_x(t);
        const double refined = backward_error_of(m, e0, m.x, t.x_hat);  // its residual in t.r
        if (!(refined < eta)) {
            copy(m.x, old, N);
            core::toeplitz_inverse_update_x(t);
            break;
        }
        eta = refined;
        if (norm_inf(t.d, N) <= eps * norm_inf(m.x, N) || eta <= eps / 64) break;
    }
    return eta;
}

// The Gohberg-Semencul products on acf and x, and the slices of acf for
// exact residuals.
ModelStatus plan_inverse(Model &m)
{
    const core::ScratchStatus s = core::toeplitz_inverse_init(m.inverse, m.acf, m.x, nullptr, m.N);
    if (!s.ok) return out_of_memory(s.requested_bytes);
    return exact_residual_init(m);
}

void release_inverse(Model &m)
{
    if (m.inverse.block || m.inverse.fft) core::toeplitz_inverse_free(m.inverse);
    m.inverse = core::ToeplitzInverse{};
    core::fft_free(m.slices);
    m.slices = nullptr;
}

ModelStatus not_positive_definite(double detail)
{
    return model_failed(ModelError::not_positive_definite, detail);
}

// The schur route: Levinson-Durbin, x refined, ln det from the step-down.
ModelStatus factor_schur(Model &m, double *scratch)
{
    const uint32_t N = m.N;
    uint32_t negative = 0;
    double logdet = 0.0;
    core::levinson_durbin(m.acf, N, &logdet, &negative, m.x);
    if (negative > 0) return not_positive_definite(negative);
    if (!all_finite(m.x, N) || !(m.x[0] > 0)) return not_positive_definite(-1);
    const ModelStatus s = plan_inverse(m);
    if (s.error != ModelError::none) return s;
    const double eta = refine_first_column(m, scratch, scratch + N);
    m.record = ModelRecord{model_path_schur, eta};
    if (step_down(m.x, N, scratch, scratch + N, &m.logdet) != 0) return not_positive_definite(-1);
    // Ill-conditioned: the step-down of the refined x is limited by x's own
    // rounding (AR(1) near the unit root: ln det 10 times Cholesky's error);
    // ln det from the recursion in double-double instead.
    if (condition_estimate(m) > exact_residual_condition) {
        const ModelStatus s2 = levinson_double_double(m.acf, N, &m.logdet, &negative);
        if (s2.error != ModelError::none) return s2;
        if (negative > 0) return not_positive_definite(negative);
    }
    return model_ok();
}

// The superfast route: the superfast engine (Levinson-Durbin below
// core::toeplitz_superfast_from, as the Toeplitz functions), x refined, ln det
// from the engine's pivots, with the guard of core/toeplitz_path.h: when x's
// backward error stays above core::toeplitz_eta_limit, neither x nor the
// pivots are trusted. *fallback: then (or when the order is too large for the
// schur route, path 3) the caller decides.
ModelStatus factor_superfast(Model &m, double *scratch, bool *fallback)
{
    const uint32_t N = m.N;
    *fallback = false;
    core::ToeplitzFactors f{0.0, 0};
    int path = core::toeplitz_levinson;
    if (N >= core::toeplitz_superfast_from) {
        const core::ScratchStatus s = core::superfast_toeplitz(m.acf, N, &f, m.x, nullptr, 0);
        if (!s.ok) return out_of_memory(s.requested_bytes);
        path = core::toeplitz_superfast;
    } else {
        core::levinson_durbin(m.acf, N, &f.logdet, &f.neg_pivots, m.x);
    }
    const bool usable = all_finite(m.x, N) && m.x[0] != 0.0;
    if (usable) {
        const ModelStatus s = plan_inverse(m);
        if (s.error != ModelError::none) return s;
        const double eta = refine_first_column(m, scratch, scratch + N);
        m.record = ModelRecord{path, eta};
        if (eta <= core::toeplitz_eta_limit(m.inverse.L)) {
            if (f.neg_pivots > 0) return not_positive_definite(f.neg_pivots);
            if (!(m.x[0] > 0) || !finite(f.logdet)) return not_positive_definite(-1);
            m.logdet = f.logdet;
            return model_ok();
        }
    }
    *fallback = true;
    if (N > core::toeplitz_fallback_upto) m.record.path = core::toeplitz_unverified;
    return model_failed(ModelError::unverified, m.record.eta_x);
}

ModelStatus factor(Model &m)
{
    double *scratch = core::scratch_alloc(2 * static_cast<uint64_t>(m.N));
    if (!scratch) return out_of_memory(core::doubles_to_bytes(2 * static_cast<uint64_t>(m.N)));
    const ModelRoute route = m.options.route;
    const bool superfast = route == ModelRoute::superfast ||
                           (route == ModelRoute::automatic && m.N > m.options.crossover);
    ModelStatus status = model_ok();
    if (superfast) {
        bool fallback = false;
        status = factor_superfast(m, scratch, &fallback);
        // Not bounded: redone by the schur route (O(N^2)), which also tells
        // an indefinite Sigma (its pivots) from a numerically singular one;
        // forced, that is done up to core::toeplitz_fallback_upto.
        if (fallback && (route == ModelRoute::automatic || m.N <= core::toeplitz_fallback_upto)) {
            release_inverse(m);
            status = factor_schur(m, scratch);
        }
    } else {
        status = factor_schur(m, scratch);
    }
    // A solve with x that does not meet a loose residual bound: Sigma is
    // numerically singular (or the refinement diverged).
    if (status.error == ModelError::none && !(m.record.eta_x <= 1e-6))
        status = model_failed(ModelError::numerically_singular, m.record.eta_x);
    core::scratch_free(scratch);
    return status;
}

// A fresh m with its state block and copies of the inputs (N >= 1).
ModelStatus take_inputs(Model &m, const double *acf, uint32_t N, const double *dacf, uint32_t p,
                        const double *d2acf, const ModelOptions &options)
{
    m = Model{};
    m.options = options;
    if (N == 0) return not_positive_definite(-1);
    const bool second = d2acf != nullptr && p > 0;
    ModelStatus status = take_state(m, N, p, second);
    if (status.error != ModelError::none) return status;
    const uint64_t n = N;
    copy(m.acf, acf, n);
    copy(m.dacf, dacf, n * p);
    if (second) copy(m.d2acf, d2acf, n * p * p);
    return model_ok();
}

}  // namespace

ModelStatus model_create_with(Model &m, const double *acf, uint32_t N, const double *dacf,
                              uint32_t p, const double *d2acf, const ModelOptions &options)
{
    if (N > 0 && !(acf[0] > 0)) {
        m = Model{};
        return not_positive_definite(-1);
    }
    ModelStatus status = take_inputs(m, acf, N, dacf, p, d2acf, options);
    if (status.error != ModelError::none) return status;
    status = factor(m);
    // The residuals' kind again from the refined x, as model_restore decides it.
    if (status.error == ModelError::none) status = exact_residual_init(m);
    if (status.error == ModelError::none) status = build_derived(m, true);
    if (status.error == ModelError::none && m.has_second) status = second_traces(m);
    if (status.error != ModelError::none) model_free(m);
    return status;
}

ModelStatus model_create(Model &m, const double *acf, uint32_t N, const double *dacf, uint32_t p,
                         const double *d2acf)
{
    return model_create_with(m, acf, N, dacf, p, d2acf, model_default_options());
}

ModelStatus model_restore_with(Model &m, const double *acf, uint32_t N, const double *dacf,
                               uint32_t p, const double *d2acf, const double *x, double logdet,
                               const double *trace, const double *trace_second,
                               ModelRecord record, const ModelOptions &options)
{
    ModelStatus status = take_inputs(m, acf, N, dacf, p, d2acf, options);
    if (status.error != ModelError::none) return status;
    const uint64_t n = N;
    if (m.has_second) copy(m.trace_second, trace_second, static_cast<uint64_t>(p) * p);
    copy(m.x, x, n);
    copy(m.trace, trace, p);
    m.logdet = logdet;
    m.record = record;
    status = plan_inverse(m);
    if (status.error == ModelError::none) status = build_derived(m, false);
    if (status.error != ModelError::none) model_free(m);
    return status;
}

ModelStatus model_restore(Model &m, const double *acf, uint32_t N, const double *dacf, uint32_t p,
                          const double *d2acf, const double *x, double logdet,
                          const double *trace, const double *trace_second, ModelRecord record)
{
    return model_restore_with(m, acf, N, dacf, p, d2acf, x, logdet, trace, trace_second, record,
                              model_default_options());
}

void model_free(Model &m)
{
    release_inverse(m);
    core::fft_free(m.derived);
    core::fft_free(m.st_slices);
    core::scratch_free(m.acf);
    m = Model{};
}

namespace {

// FNV-1a over 8-byte words (then the bytes left): each step a bijection of
// h, so that any one changed word changes the sum; a word at a time, since a
// host checks the state at every call (byte by byte: 0.16 ms at N = 4000,
// 39 ms at 10^6; by words 0.02 and 5.7 ms).
void mix(uint64_t &h, const void *data, uint64_t bytes)
{
    const unsigned char *c = static_cast<const unsigned char *>(data);
    uint64_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        memcpy(&w, c + i, 8);
        h ^= w;
        h *= 1099511628211ull;
    }
    for (; i < bytes; ++i) {
        h ^= c[i];
        h *= 1099511628211ull;
    }
}

}  // namespace

uint64_t model_checksum(const Model &m)
{
    uint64_t h = 14695981039346656037ull;
    const uint64_t n = m.N, p = m.p;
    mix(h, &m.N, sizeof m.N);
    mix(h, &m.p, sizeof m.p);
    const unsigned char second = m.has_second ? 1 : 0;
    mix(h, &second, 1);
    if (!m.acf) return h;
    mix(h, m.acf, n * sizeof(double));
    mix(h, m.dacf, n * p * sizeof(double));
    if (m.has_second) mix(h, m.d2acf, n * p * p * sizeof(double));
    mix(h, m.x, n * sizeof(double));
    mix(h, &m.logdet, sizeof m.logdet);
    mix(h, m.trace, p * sizeof(double));
    if (m.has_second) mix(h, m.trace_second, p * p * sizeof(double));
    mix(h, &m.record.path, sizeof m.record.path);
    mix(h, &m.record.eta_x, sizeof m.record.eta_x);
    const int convolution = static_cast<int>(m.options.convolution);
    mix(h, &convolution, sizeof convolution);
    return h;
}

}  // namespace stationary
