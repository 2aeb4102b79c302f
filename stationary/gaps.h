// The exact Gaussian likelihood of a stationary series observed on a regular
// grid of N points with gaps: only the positions o (observed) of the grid
// carry data, the M others (m, missing) do not. The observed values have the
// covariance Sigma_oo, the principal submatrix of Sigma = toeplitz(acf) on o.
//
// Route: the inverse of the full Toeplitz Sigma (core/toeplitz_path.h: the
// superfast factorization, Gohberg-Semencul products, O(N log^2 N)) and the
// Schur complement on the missing positions. With Q = Sigma^-1 and
// E = I(:, m),
//   W = Q - Q E (E' Q E)^-1 E' Q    is Sigma_oo^-1 on o x o and zero elsewhere,
//   ln det Sigma_oo = ln det Sigma + ln det Q_mm,
// and the conditional law of the missing values given the observed ones has
// mean -Q_mm^-1 Q_mo e_o and covariance Q_mm^-1. Q_mm = L L' by a dense
// Cholesky; R = Q E L'^-1 (N x M), so that W = Q - R R'. Cost:
//   factorization of Sigma                 O(N log^2 N)
//   the M columns Q E                      one FFT solve per gap, the other
//                                          columns of a gap by the Toeplitz
//                                          inverse's own recurrence, O(N) each
//   L and R                                O(M^3 + M^2 N)
//   tr(Sigma_oo^-1 S_i,oo) for all i       O(M N log N): the diagonal sums of
//                                          R R' from the columns' spectra
// then per series: a few solves with Sigma (O(N log N)) and the M x M solves.
// Memory: R's N M doubles (160 MB at N = 20000, M = 1000) and O(N) besides.
// Against dense Cholesky of Sigma_oo (O(N_o^3)) this wins by far while M is
// a small part of N (bench/results/gaps.md).
//
// Where that loses: when the missing values are a large part of the grid
// (the M^2 N of R against the N_o^3 of a Cholesky factorization of Sigma_oo
// and its inverse for the traces; the measured costs compared by
// gap_dense_is_cheaper), and when the traces cancel (tr(Q S) and tr(R'S R)
// larger than their difference by gap_cancellation_limit: the full grid
// far worse conditioned than the observed values, as for a smooth kernel
// with the gap at an end), when the full grid is nearly singular
// (gap_condition_limit), or when it cannot be factored at all. In
// each case the automatic route factors Sigma_oo densely instead
// (gaps_dense.cpp: our own blocked Cholesky, O(N_o^3)).
//
// Few but long gaps (M^2 N large, N_o^3 larger still) take the step route
// instead (gaps_step.h): the generalized Schur steps on the exact generator
// of Sigma_oo, rank 2s for s segments, O(N_o^2 s p). Measured
// (bench/results/gaps.md, ll + gradient, p = 2): N = 20000 with one gap of
// 5000, 4.1 s against 86 s for dense Cholesky with OpenBLAS on one thread;
// with 10 gaps of 500 (s = 11), 41 s against 83 s. Dense Cholesky with
// OpenBLAS becomes faster from about s = N_o / 500 (s = 5 at N_o = 3000,
// about 20 at N_o = 15000); our own dense route, the one the automatic
// choice can take, only from about s = N_o / 8. The automatic choice takes
// the least of the three measured costs (gap_step_is_cheapest).
//
// The model's state (copies of acf, dacf and everything derived) lives in a
// GapModel; built like core/: raw arrays, scratch from core/scratch.h, no
// exceptions, statuses.
#ifndef MEXSCHUR_STATIONARY_GAPS_H
#define MEXSCHUR_STATIONARY_GAPS_H

#include <stdint.h>

#include "core/toeplitz_inverse.h"
#include "core/toeplitz_path.h"
#include "stationary/structured_status.h"

namespace stationary {

// step: the generalized Schur steps on the exact generator of Sigma_oo
// (gaps_step.h), O(N_o^2 s p), taken by the automatic choice where its
// measured cost is below both others (few but long gaps).
enum class GapRoute { automatic = 0, schur = 1, dense = 2, step = 3 };

// The dense route is taken where its measured cost is below the Schur
// route's (gap_dense_seconds, gap_schur_seconds of gaps_step.h; refitted to
// bench/results/gaps.md on the blocked dense kernels).
bool gap_dense_is_cheaper(uint32_t N, uint32_t M);
// tr(Q S_i) + tr(R' S_i R) over tr(W S_i) above which the traces are taken
// densely.
constexpr double gap_cancellation_limit = 100.0;
// ||Sigma|| tr(Sigma^-1) of the full grid above which the dense route is
// taken while it is affordable (N_o up to gap_dense_affordable): on the
// Gaussian kernel with nugget 1e-12 (kappa(Sigma_oo) = 6e12, N = 60) the
// Schur route's gradient was 110 N eps kappa(Sigma_oo) off, the dense one's
// 0.007 (tests/structured/test_structured_reference.cpp).
constexpr double gap_condition_limit = 1e10;
constexpr uint32_t gap_dense_affordable = 4000;

struct GapModel {
    uint32_t N = 0, p = 0;
    GapRoute route = GapRoute::schur;  // the route taken
    uint32_t M = 0;          // missing positions
    uint32_t segments = 0;   // runs of observed values
    double *acf = nullptr;   // N
    double *dacf = nullptr;  // N x p: S_i = toeplitz(dacf(:, i))
    double *x = nullptr;     // Sigma^-1 e_0 on the full grid
    uint32_t *missing = nullptr;  // M grid positions, increasing
    double *chol = nullptr;  // M x M: L, Q_mm = L L'
    double *R = nullptr;     // N x M, row-major (row t: M values): R = Q E L'^-1
    double logdet = 0.0;     // ln det Sigma_oo
    double *trace = nullptr; // p: tr(Sigma_oo^-1 S_i,oo)
    core::ToeplitzInverse inverse{};
    core::ToeplitzFactor factor{};
    double *fft_block = nullptr;  // the correlation and product buffers below
    double *real = nullptr, *bins = nullptr;  // L and L + 2 doubles
    double cancellation = 1.0;    // the largest trace cancellation of the Schur route
    double condition = 0.0;       // ||Sigma|| tr(Sigma^-1) on the full grid (Schur route)
    // The dense route: the observed positions and the Cholesky factor of Sigma_oo.
    uint32_t *observed_at = nullptr;  // N - M positions
    double *dense_chol = nullptr;     // (N - M) x (N - M)
};

// Factors the model. observed: N flags, nonzero where the grid has a value.
// acf: N values (lags 0 .. N-1), dacf: N x p (null when p = 0). Inputs are
// copied. Errors: bad_size (N = 0), nothing_observed, not_positive_definite
// (Sigma on the full grid, detail: its negative pivots), numerically_singular
// (the superfast inverse unverified, or Q_mm not positive definite in
// rounding; the automatic route then tries the dense one, which reports
// not_positive_definite for Sigma_oo itself), out_of_memory. On failure
// nothing is held.
StructuredStatus gap_model_create(GapModel &g, const double *acf, uint32_t N, const double *dacf,
                                  uint32_t p, const unsigned char *observed,
                                  GapRoute route = GapRoute::automatic);
void gap_model_free(GapModel &g);  // safe on a freed or zero-initialized model

// Marks observed[t] = 0 where e[t] is NaN, 1 elsewhere.
void gap_mask_from_nan(const double *e, uint32_t N, unsigned char *observed);

// k series on the grid as the columns of e (N x k, data minus mean; the
// values at missing positions are not read):
//   ll   = sum_c -(N_o ln 2pi + ln det Sigma_oo + e_o' Sigma_oo^-1 e_o) / 2
//   grad = sum_c (-tr(Sigma_oo^-1 S_i,oo) + r' S_i,oo r) / 2,  r = Sigma_oo^-1 e_o
// grad (p) and interp may be null. interp (M x k): the conditional means of
// the missing values, E[e_m | e_o] = Sigma_mo Sigma_oo^-1 e_o.
StructuredStatus gap_loglik(GapModel &g, const double *e, uint32_t k, double *ll, double *grad,
                            double *interp);

// The conditional means (M x k, as gap_loglik's interp) and the error
// variances var (M) = diag(Sigma_mm - Sigma_mo Sigma_oo^-1 Sigma_om) = diag(Q_mm^-1).
StructuredStatus gap_interpolate(GapModel &g, const double *e, uint32_t k, double *mean,
                                 double *var);

// out (N x k) = W b for the k columns of b (N x k; the values at missing
// positions are not read): Sigma_oo^-1 b_o at the observed positions, zero
// at the missing ones.
StructuredStatus gap_solve(GapModel &g, const double *b, uint32_t k, double *out);

// Expected Fisher information of k series, F (p x p) = k tr(W S_i W S_j) / 2,
// from the full grid's traces full (p x p) = tr(Q S_i Q S_j) (the stationary
// model's Fisher traces), by
//   tr(W S_i W S_j) = full_ij - 2 tr(R' S_i Q S_j R) + tr(R' S_i R R' S_j R):
// p M products and p M solves with Sigma, O(p M N log N + p M^2 N).
// full is read on the Schur route only (g.route); the dense route forms
// tr(Sigma_oo^-1 S_i,oo Sigma_oo^-1 S_j,oo) itself, O(p N_o^3).
StructuredStatus gap_fisher(GapModel &g, const double *full, uint32_t k, double *F);

// The same with full from the stationary model on the grid (model.h:
// model_create + model_fisher), as the MEX and Python faces call it.
StructuredStatus gap_fisher_with_model(GapModel &g, uint32_t k, double *F);

}  // namespace stationary

#endif
