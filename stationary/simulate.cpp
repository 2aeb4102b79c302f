/*
 * Draws K Gaussian series of N values with a prescribed autocovariance, one per column of out. The
 * simulate helper embeds the lags in a circulant, takes its eigenvalues by FFT and, if they are
 * nonnegative up to rounding, colours random normals with their square roots. Otherwise it tries a
 * longer embedding where a covariance family can supply more lags, and at last hands over to the
 * O(N^2) sequential recursion. Both routes seed one stream per column from the seed and the column
 * number, so a column does not depend on how many others are drawn.
 */
#include "stationary/simulate.h"

#include "core/fft.h"
#include "core/scratch.h"
#include "stationary/predictor_step.h"
#include "stationary/family_math.h"

namespace stationary {

namespace {

// Advances x in place, so successive calls give successive words. The step is odd and the mixing
// invertible, so no word recurs within 2^64 calls.
uint64_t splitmix64(uint64_t &x)
{
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Buffers handed to the FFT within one fft_alloc block start at multiples of
// 8 doubles (64 bytes, the alignment the plans assume).
uint64_t aligned(uint64_t doubles) { return (doubles + 7) & ~static_cast<uint64_t>(7); }

// k must lie in 1 .. 63: a shift by 64 would be undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

SimulationStatus sim_status(SimulationError e, double detail = 0)
{
    return SimulationStatus{e, detail, family_ok()};
}

SimulationStatus no_memory(uint64_t doubles)
{
    return sim_status(SimulationError::out_of_memory, static_cast<double>(core::doubles_to_bytes(doubles)));
}

// Circulant embedding of acf_ext (lags 0 .. L/2): eigenvalues into lambda
// (L/2 + 1 of them, real). Returns the smallest over the largest.
double embedding_eigenvalues(const core::FftPlan *plan, uint32_t L, const double *acf_ext, double *row,
                             double *covname, double *lambda)
{
    const uint32_t M = L / 2;
    for (uint32_t j = 0; j <= M; ++j) row[j] = acf_ext[j];
    // The mirror makes the row even, and lag M enters once: for L = 8 it is r0 r1 r2 r3 r4 r3 r2
    // r1.
    for (uint32_t j = 1; j < M; ++j) row[L - j] = acf_ext[j];
    core::fft_forward(plan, row, covname);
    double lo = covname[0], hi = covname[0];
    for (uint32_t k = 0; k <= M; ++k) {
        // An even real row has a real spectrum, so the imaginary part holds only rounding and is
        // dropped.
        lambda[k] = covname[2 * k];
        if (lambda[k] < lo) lo = lambda[k];
        if (lambda[k] > hi) hi = lambda[k];
    }
    // With no positive eigenvalue the ratio means nothing; -1 makes simulate reject the embedding.
    return hi > 0 ? lo / hi : -1.0;
}

// The series from the eigenvalues: scale[k] = sqrt(lambda_k / L) at k = 0 and
// L/2, sqrt(lambda_k / (2L)) between.
SimulationStatus draw_circulant(const core::FftPlan *plan, uint32_t L, const double *lambda, uint32_t N,
                                uint32_t K, uint64_t seed, double *out)
{
    const uint32_t M = L / 2;
    const uint64_t ns = aligned(core::fft_spectrum_doubles(L)), nm = aligned(M + 1);
    double *buf = core::fft_alloc(ns + nm + L);
    if (!buf) return no_memory(ns + nm + L);
    double *covname = buf, *scale = buf + ns, *real = scale + nm;
    for (uint32_t k = 0; k <= M; ++k) {
        // Eigenvalues let through as slightly negative count as 0, which keeps the square root
        // real.
        const double lam = lambda[k] > 0 ? lambda[k] : 0.0;
        // The inverse FFT is unnormalized and counts the inner bins twice, for their conjugates,
        // so the variance of a value is (lambda_0 + 2 sum lambda_k + lambda_M) / L = acf[0]. Lags
        // 1, 0.5, 0.25 with L = 4 give lambda = 2.25, 0.75, 0.25 and (2.25 + 1.5 + 0.25) / 4 = 1.
        scale[k] = fmath::sqrt(lam / ((k == 0 || k == M) ? L : 2.0 * L));
    }
    for (uint32_t c = 0; c < K; ++c) {
        NormalStream g;
        normal_stream_seed(g, seed, c);
        covname[0] = scale[0] * normal_stream_normal(g);
        // Bins 0 and M of a real series have no imaginary part, so they take one normal and the
        // others two, L in all. The order of the draws fixes the series a seed gives.
        covname[1] = 0.0;
        for (uint32_t k = 1; k < M; ++k) {
            covname[2 * k] = scale[k] * normal_stream_normal(g);
            covname[2 * k + 1] = scale[k] * normal_stream_normal(g);
        }
        covname[2 * M] = scale[M] * normal_stream_normal(g);
        covname[2 * M + 1] = 0.0;
        core::fft_inverse(plan, covname, real);
        double *x = out + static_cast<uint64_t>(N) * c;
        // Of the period's L values only N are kept: their lags must not pass M, where the
        // circulant's covariance turns back.
        for (uint32_t t = 0; t < N; ++t) x[t] = real[t];
    }
    core::fft_free(buf);
    return sim_status(SimulationError::none);
}

bool acf_usable(const double *acf, uint32_t N)
{
    // Written as a negated comparison so that a NaN is refused too. Positive definiteness is not
    // tested here; the recursion discovers it.
    if (!(acf[0] > 0) || !fmath::is_finite(acf[0])) return false;
    for (uint32_t k = 0; k < N; ++k)
        if (!fmath::is_finite(acf[k])) return false;
    return true;
}

// Relative to the largest eigenvalue: a ratio of -5e-14 passes as rounding, -1e-12 does not.
const double rounding_tolerance = 1e-13;

// Embeddings of orders L0, 2 L0, ... (tries of them), with the acf at lags
// 0 .. L/2 from covname (or acf padded by zeros when covname is null).
SimulationStatus simulate(const CovarianceTerms *covname, const double *theta, const double *acf, uint32_t N,
                          uint32_t K, uint64_t seed, double *out, SimulationReport *report)
{
    SimulationReport rep{SimulationMethod::circulant, 0, 0.0};
    const uint32_t base = N > 1 ? core::fft_size(N - 1) : 1;
    if (base == 0 || base > (1u << 29)) return sim_status(SimulationError::bad_input);
    // Given lags end at N-1, so a longer embedding would only add zeros; a family is evaluated
    // afresh at each length.
    const int tries = covname ? 3 : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const uint32_t L = (2 * base) << attempt, M = L / 2;
        const uint64_t ns = aligned(core::fft_spectrum_doubles(L)), nm = aligned(M + 1);
        double *buf = core::fft_alloc(2 * nm + aligned(L) + ns);
        if (!buf) return no_memory(2 * nm + aligned(L) + ns);
        double *ext = buf, *lambda = buf + nm, *row = lambda + nm, *sp = row + aligned(L);
        if (covname) {
            const FamilyStatus fs = covariance_acf(*covname, theta, M + 1, ext, nullptr, nullptr);
            if (fs.error != FamilyError::none) {
                core::fft_free(buf);
                if (fs.error == FamilyError::out_of_memory) return sim_status(SimulationError::out_of_memory, fs.detail);
                return SimulationStatus{SimulationError::family, 0, fs};
            }
        } else {
            for (uint32_t j = 0; j <= M; ++j) ext[j] = j < N ? acf[j] : 0.0;
        }
        core::FftPlan *plan = nullptr;
        if (!core::fft_plan_create(L, &plan).ok) {
            core::fft_free(buf);
            return no_memory(ns);
        }
        rep.embedding = L;
        rep.min_eigenvalue = embedding_eigenvalues(plan, L, ext, row, sp, lambda);
        if (rep.min_eigenvalue >= -rounding_tolerance) {
            const SimulationStatus st = draw_circulant(plan, L, lambda, N, K, seed, out);
            core::fft_plan_destroy(plan);
            core::fft_free(buf);
            if (report) *report = rep;
            return st;
        }
        core::fft_plan_destroy(plan);
        core::fft_free(buf);
    }
    // No nonnegative embedding: the exact sequential method on lags 0 .. N-1.
    rep.method = SimulationMethod::levinson;
    if (report) *report = rep;
    if (!covname) return simulate_levinson(acf, N, K, seed, out);
    double *lags = core::scratch_alloc(N);
    if (!lags) return no_memory(N);
    const FamilyStatus fs = covariance_acf(*covname, theta, N, lags, nullptr, nullptr);
    SimulationStatus st = fs.error == FamilyError::none ? simulate_levinson(lags, N, K, seed, out)
                                                        : SimulationStatus{SimulationError::family, 0, fs};
    core::scratch_free(lags);
    return st;
}

}  // namespace

void normal_stream_seed(NormalStream &g, uint64_t seed, uint64_t series)
{
    // Using series + 1 keeps series 0 from starting at the bare seed, and the odd multiplier gives
    // distinct starts to distinct series.
    uint64_t x = seed ^ (0xD1B54A32D192ED03ULL * (series + 1));
    // The four words differ from one another, so the state cannot be all zero, which the generator
    // could never leave.
    for (int i = 0; i < 4; ++i) g.s[i] = splitmix64(x);
    // A spare left from earlier use would otherwise come out first after reseeding.
    g.has_spare = false;
    g.spare = 0.0;
}

uint64_t normal_stream_bits(NormalStream &g)
{
    uint64_t *s = g.s;
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    // Taken before s[1] changes below; the updates depend on their order.
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

double normal_stream_uniform(NormalStream &g)
{
    // The top 53 bits times 2^-53: multiples of 2^-53 in [0, 1), exact in a double.
    return static_cast<double>(normal_stream_bits(g) >> 11) * (1.0 / 9007199254740992.0);
}

double normal_stream_normal(NormalStream &g)
{
    if (g.has_spare) {
        g.has_spare = false;
        return g.spare;
    }
    double u, v, s;
    do {
        u = 2.0 * normal_stream_uniform(g) - 1.0;
        v = 2.0 * normal_stream_uniform(g) - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double f = fmath::sqrt(-2.0 * fmath::log(s) / s);
    g.spare = v * f;
    g.has_spare = true;
    return u * f;
}

SimulationStatus simulate_acf(const double *acf, uint32_t N, uint32_t K, uint64_t seed, double *out,
                              SimulationReport *report)
{
    if (N == 0 || K == 0 || !acf_usable(acf, N)) return sim_status(SimulationError::bad_input);
    return simulate(nullptr, nullptr, acf, N, K, seed, out, report);
}

SimulationStatus simulate_family(const CovarianceTerms &covname, const double *theta, uint32_t N, uint32_t K,
                                 uint64_t seed, double *out, SimulationReport *report)
{
    if (N == 0 || K == 0) return sim_status(SimulationError::bad_input);
    // Family lags are not checked here; the sequential route checks them itself.
    return simulate(&covname, theta, nullptr, N, K, seed, out, report);
}

// Durbin-Levinson on all K series at once: at step t the predictor phi_t
// (O(t)) and then each series' new value (O(t) each).
SimulationStatus simulate_levinson(const double *acf, uint32_t N, uint32_t K, uint64_t seed, double *out)
{
    if (N == 0 || K == 0 || !acf_usable(acf, N)) return sim_status(SimulationError::bad_input);
    double *phi = core::scratch_alloc(2ull * N);
    // The series advance together in time, so each needs a stream that keeps its own position.
    NormalStream *g = static_cast<NormalStream *>(MEXSCHUR_SCRATCH_MALLOC(sizeof(NormalStream) * K));
    if (!phi || !g) {
        core::scratch_free(phi);
        MEXSCHUR_SCRATCH_FREE(g);
        return no_memory(2ull * N + K * sizeof(NormalStream) / sizeof(double));
    }
    double *prev = phi + N;
    for (uint32_t c = 0; c < K; ++c) normal_stream_seed(g[c], seed, c);
    double v = acf[0];
    SimulationStatus st = sim_status(SimulationError::none);
    for (uint32_t t = 0; t < N; ++t) {
        // Orders must come as 1, 2, ... because phi and v are updated in place. Lags 1, 0.5, 0.25
        // give v = 1, then 0.75 with phi_1 = 0.5, then kappa = 0 and v stays 0.75. On failure the
        // detail is the zero-based step, and out already holds the values before it.
        if ((t > 0 && !predictor_step(acf, t, phi, prev, &v)) || !(v > 0)) {
            st = sim_status(SimulationError::not_positive_definite, t);
            break;
        }
        const double sd = fmath::sqrt(v);
        for (uint32_t c = 0; c < K; ++c) {
            double *x = out + static_cast<uint64_t>(N) * c;
            double m = 0.0;
            // The conditional mean given the series' own past; at t = 0 the sum is empty and the
            // value has variance acf[0].
            for (uint32_t j = 1; j <= t; ++j) m += phi[j] * x[t - j];
            x[t] = m + sd * normal_stream_normal(g[c]);
        }
    }
    core::scratch_free(phi);
    MEXSCHUR_SCRATCH_FREE(g);
    return st;
}

}  // namespace stationary
