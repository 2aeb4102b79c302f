// The stationary Gaussian model: one covariance Sigma = toeplitz(acf) of N
// values with its derivatives in p parameters theta, factored once, then asked
// for log-likelihoods, gradients, Fisher information, Hessians, forecasts and
// solves. Called by the ts_* MEX functions and by the Python binding alike.
//
//   S_i  = toeplitz(dacf[:, i])       d Sigma / d theta_i         (N x p, column-major)
//   S_ij = toeplitz(d2acf[:, i, j])   d^2 Sigma / d theta_i d theta_j (N x p x p, optional)
//
// Built like core/: plain structs over raw arrays, scratch from core/scratch.h,
// no exceptions, no C++ runtime (a MEX module links none). Every function that
// can fail returns a ModelStatus; nothing is thrown, nothing printed.
//
// State: a Model owns copies of acf, dacf, d2acf, the refined first column of
// the inverse x = Sigma^-1 e_0, ln det Sigma and the traces tr(Sigma^-1 S_i)
// (and tr(Sigma^-1 S_ij)). That state is all a later call needs: a host that
// keeps no C++ object between calls (MATLAB/Octave) stores it as arrays and
// rebuilds the Model with model_restore, which refactors nothing (only the
// FFT spectra of x are taken again, O(N log N)); a host that keeps objects
// (Python) keeps the Model. Both give the same bits.
//
// Determinism: single-threaded FFTs with plans chosen without measurement, so
// every call gives the same bits on every run and whatever the thread settings.
#ifndef MEXSCHUR_STATIONARY_MODEL_H
#define MEXSCHUR_STATIONARY_MODEL_H

#include <stdint.h>

#include "core/scratch.h"
#include "core/toeplitz_inverse.h"

namespace stationary {

enum class ModelError {
    none = 0,
    out_of_memory,           // detail: the bytes that could not be had
    not_positive_definite,   // detail: negative pivot count, or -1 for a zero/negative leading minor
    numerically_singular,    // the refined x does not meet its residual bound (detail: eta_x)
    overflow,                // a quadratic form overflows: log-likelihood -Inf (a warning, not a failure)
    no_second_derivatives,   // a Hessian asked of a model built without d2acf
    unverified,              // 'superfast' forced where its error is not bounded (detail: eta_x)
    forecast_not_positive,   // an error variance <= 0 (detail: its 1-based step)
};

// How x, ln det and the definiteness check are obtained.
//   automatic  superfast for N > crossover, else schur; a superfast
//              factorization whose error is not bounded falls back to schur
//   schur      Levinson-Durbin, x refined, ln det and the definiteness from
//              the Levinson step-down of the refined x, or from
//              Levinson-Durbin in double-double where Sigma is
//              ill-conditioned (O(N^2))
//   superfast  the superfast engine (Levinson-Durbin below
//              core::toeplitz_superfast_from), x refined, ln det and the
//              negative pivots from its pivots, with the guard of
//              core/toeplitz_path.h: not bounded, it is redone by schur up to
//              core::toeplitz_fallback_upto, else unverified
enum class ModelRoute { automatic = 0, schur, superfast };
// How the Fisher traces convolve the product generators' columns: by FFT
// with the large entries split off (O(N log N) per pair; term by term all
// the same up to N = 512), or term by term (O(N^2) per pair).
enum class FisherConvolution { fft = 0, direct };

struct ModelOptions {
    ModelRoute route;
    uint32_t crossover;             // automatic: superfast for N > crossover
    FisherConvolution convolution;
};

inline ModelOptions model_default_options()
{
    return ModelOptions{ModelRoute::automatic, 512, FisherConvolution::fft};
}

struct ModelStatus {
    ModelError error;
    double detail;
};

inline ModelStatus model_ok() { return ModelStatus{ModelError::none, 0.0}; }

// The record of how x, ln det and the definiteness check were obtained:
// path 1 the superfast engine, 2 Levinson-Durbin (the superfast route below
// its crossover), 3 not bounded (core::ToeplitzPath), 4 the schur route; the
// normwise backward error of x after refinement.
struct ModelRecord {
    int path;
    double eta_x;
};
constexpr int model_path_schur = 4;

struct Model {
    uint32_t N = 0, p = 0;
    bool has_second = false;
    double *acf = nullptr;           // N
    double *dacf = nullptr;          // N x p
    double *d2acf = nullptr;         // N x p x p, or null
    double *x = nullptr;             // N: Sigma^-1 e_0, refined
    double logdet = 0.0;             // ln det Sigma
    double *trace = nullptr;         // p: tr(Sigma^-1 S_i)
    double *trace_second = nullptr;  // p x p: tr(Sigma^-1 S_ij), or null
    ModelRecord record{};
    core::ToeplitzInverse inverse{}; // the Gohberg-Semencul products on acf and x
    ModelOptions options = model_default_options();
    // Derived state, rebuilt from the above by model_restore (one block):
    double *derived = nullptr;
    double *alpha = nullptr;         // p: S_i's part along Sigma, dacf[0, i] / acf[0]
    // The product generators of Sigma^-1 (S_i - alpha_i Sigma): U = [x, y, q_i],
    // V = gen_v's three columns per parameter (model_internal.h); gen_u,
    // gen_v, st and st_hat hold only the parameters whose S_i - alpha_i Sigma
    // is not 0, in order (nonzero_rank).
    double *y = nullptr;             // N: (0, x_{N-1}, .., x_1), with the generators
    double *gen_u = nullptr;         // N x p': the q_i
    double *gen_v = nullptr;         // p' x 3N
    double *trace_rest = nullptr;    // p: tr(Sigma^-1 (S_i - alpha_i Sigma)), lag 0 of S_i - alpha_i Sigma taken as 0
    double *lag0_rest = nullptr;     // p: that lag 0, dacf[0, i] - alpha_i acf[0] (the division's remainder)
    double *st_zero = nullptr;       // p: 1 where S_i - alpha_i Sigma is exactly 0 (a scale parameter), else 0
    bool generators_ready = false;   // gen_u, gen_v, trace_rest, y, weights made (left to the Fisher traces where the traces are by_diagonals, and by model_restore)
    bool by_diagonals = false;       // traces from the diagonal sums of Sigma^-1 (traces_by_diagonals)
    bool st_spectra_ready = false;   // st_hat taken (left to the first product that needs it where by_diagonals)
    double trace_inverse = 0.0;      // tr(Sigma^-1)
    double *st = nullptr;            // N x p': first columns of S_i - alpha_i Sigma
    double *st_hat = nullptr;        // their circulant spectra (N > direct products), or null
    double *weights = nullptr;       // N: (N, N-1, .., 1), with the generators
    // The slices of acf for exact residuals (exact_residual.cpp), or null.
    double *slices = nullptr;
    uint32_t slice_bits = 0, slice_levels = 0;
    int acf_top = 0;
    double *st_slices = nullptr;     // p x K spectra of the slices of S_i - alpha_i Sigma, or null
    int st_top[8] = {0};             // their exponents (the first 8 parameters are sliced)
};

// Factors Sigma and computes everything a log-likelihood and gradient need.
// acf: N >= 1 values, acf[0] > 0; dacf: N x p (null when p = 0); d2acf: null
// or N x p x p. Inputs are copied. On failure nothing is held.
ModelStatus model_create(Model &m, const double *acf, uint32_t N, const double *dacf, uint32_t p,
                         const double *d2acf);
// The same with the route and the Fisher convolution chosen.
ModelStatus model_create_with(Model &m, const double *acf, uint32_t N, const double *dacf,
                              uint32_t p, const double *d2acf, const ModelOptions &options);

// Rebuilds a Model from the state of an earlier model_create (acf, dacf,
// d2acf, x, logdet, trace, trace_second as model_create left them), without
// refactoring. The caller vouches that the state is one model_create made.
ModelStatus model_restore(Model &m, const double *acf, uint32_t N, const double *dacf, uint32_t p,
                          const double *d2acf, const double *x, double logdet,
                          const double *trace, const double *trace_second, ModelRecord record);
// The same for a model made with options (only options.convolution acts here).
ModelStatus model_restore_with(Model &m, const double *acf, uint32_t N, const double *dacf,
                               uint32_t p, const double *d2acf, const double *x, double logdet,
                               const double *trace, const double *trace_second,
                               ModelRecord record, const ModelOptions &options);

void model_free(Model &m);  // safe on a freed or zero-initialized Model

// A checksum of the model's state (acf, dacf, d2acf, x, logdet, traces): a
// host that stores the state checks it before model_restore, so that a
// stale or foreign state is refused instead of used.
uint64_t model_checksum(const Model &m);

// k series as the columns of e (N x k, data minus mean), with the mean's
// derivatives dmu (N x p, or null):
//   ll   = sum_c -(N ln 2pi + ln det Sigma + e_c' Sigma^-1 e_c) / 2
//   grad = sum_c (-tr(Sigma^-1 S_i) + r_c' S_i r_c) / 2 + dmu_i' r_c,  r_c = Sigma^-1 e_c
// grad may be null (p entries otherwise).
ModelStatus model_loglik(Model &m, const double *e, uint32_t k, const double *dmu, double *ll,
                         double *grad);

// F (p x p) = k (tr(Sigma^-1 S_i Sigma^-1 S_j) / 2 + dmu_i' Sigma^-1 dmu_j).
ModelStatus model_fisher(Model &m, const double *dmu, uint32_t k, double *F);

// The observed Hessian of ll in theta (p x p), with the mean's first and
// second derivatives (dmu N x p, d2mu N x p x p, either may be null).
ModelStatus model_hessian(Model &m, const double *e, uint32_t k, const double *dmu,
                          const double *d2mu, double *H);

// out (N x k) = Sigma^-1 b, refined.
ModelStatus model_solve(Model &m, const double *b, uint32_t k, double *out);

// Forecasts of the h values after the N observed, from the autocovariance at
// lags N .. N+h-1 (acf_ahead): f (h x k) = C' Sigma^-1 e (to be added to the
// future mean), v (h) = acf[0] - diag(C' Sigma^-1 C) > 0, the error variances.
ModelStatus model_forecast(Model &m, const double *e, uint32_t k, const double *acf_ahead,
                           uint32_t h, double *f, double *v);

}  // namespace stationary

#endif
