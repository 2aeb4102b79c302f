// The exact Gaussian likelihood of d jointly stationary series of N values.
// Their lags Gamma(k) (d x d, k = 0 .. N-1), Gamma(k)(a, b) = cov(x_a(t+k), x_b(t)),
// and Gamma(-k) = Gamma(k)', give the covariance of the series stacked in
// time order (x_0, x_1, ..): the block Toeplitz P^-1 = Sigma with blocks
// Sigma(t, s) = Gamma(t - s).
//
// Route: Whittle's recursion (the block Levinson recursion) for the forward
// and backward predictors of every order, O(d^3 N^2): ln det Sigma = sum of
// ln det V_n over the forward innovation variances V_n, each checked positive
// definite by its Cholesky factor (the joint covariance is positive definite
// exactly when every V_n is). The predictors of order N-1 give the block
// Gohberg-Semencul form
//   Sigma^-1 = L(G1) (I x U^-1) L(G1)' - L(G2) (I x V^-1) L(G2)',
// L(G) the block lower triangular Toeplitz matrix with first block column G,
//   G1 = (I, -B(1)', .., -B(N-1)'),   G2 = (0, -A(N-1)', .., -A(1)'),
// A, V forward and B, U backward predictors and variances. A solve is four
// block triangular Toeplitz products, O(d^2 N^2); the traces
// tr(Sigma^-1 S_i) of the block Toeplitz derivatives S_i come from the block
// diagonal sums of Sigma^-1, O(d^3 N^2) once.
//
// Raw arrays, scratch from core/scratch.h, statuses, as core/.
#ifndef MEXSCHUR_STATIONARY_JOINT_H
#define MEXSCHUR_STATIONARY_JOINT_H

#include <stdint.h>

#include "stationary/structured_status.h"

namespace stationary {

struct JointModel {
    uint32_t d = 0, N = 0, p = 0;
    double *lags = nullptr;   // d x d x N (column-major blocks)
    double *dlags = nullptr;  // d x d x N x p: the lags of S_i = d Sigma / d theta_i
    double *G1 = nullptr, *G2 = nullptr;  // d x d x N each
    double *U_inv = nullptr, *V_inv = nullptr;  // d x d each
    double logdet = 0.0;      // ln det Sigma
    double *trace = nullptr;  // p: tr(Sigma^-1 S_i)
};

// lags: d x d x N, dlags: d x d x N x p (null when p = 0); copied. Errors:
// bad_size (d or N zero, or d N beyond 32 bits), inconsistent_lag_zero
// (Gamma(0) or a derivative's lag 0 not symmetric to 64 eps relative; detail:
// the asymmetry), not_positive_definite (detail: the time step n whose forward
// or backward innovation variance is not positive definite), out_of_memory.
StructuredStatus joint_model_create(JointModel &j, const double *lags, uint32_t d, uint32_t N,
                                    const double *dlags, uint32_t p);
void joint_model_free(JointModel &j);

// Rebuilds a model from the state joint_model_create left (lags, dlags,
// G1, G2, U_inv, V_inv, logdet, trace: the arrays of JointModel), without
// the recursion; copied. The caller vouches that the state is one
// joint_model_create made (joint_model_checksum guards a stored one).
StructuredStatus joint_model_restore(JointModel &j, const double *lags, uint32_t d, uint32_t N,
                                     const double *dlags, uint32_t p, const double *G1, const double *G2,
                                     const double *U_inv, const double *V_inv, double logdet,
                                     const double *trace);
// A checksum of the model's state (sizes and every array above).
uint64_t joint_model_checksum(const JointModel &j);

// out (N x d, column a the series a) = Sigma^-1 e for e (N x d).
StructuredStatus joint_solve(JointModel &j, const double *e, double *out);

// out = Sigma^-1 y for y and out time-major (N blocks of d); u: d N work.
void joint_apply_inverse(const JointModel &j, const double *y, double *u, double *out);

// k realizations e (N x d x k, data minus mean):
//   ll   = sum_c -(d N ln 2pi + ln det Sigma + e_c' Sigma^-1 e_c) / 2
//   grad = sum_c (-tr(Sigma^-1 S_i) + r_c' S_i r_c) / 2,  r_c = Sigma^-1 e_c
// grad (p) may be null.
StructuredStatus joint_loglik(JointModel &j, const double *e, uint32_t k, double *ll, double *grad);

// The same with the mean's derivatives dmu (N x d x p, the layout of e;
// null for none): grad_i += sum_c dmu_i' r_c (one solve with sum_c e_c).
StructuredStatus joint_loglik_with_mean(JointModel &j, const double *e, uint32_t k, const double *dmu,
                                        double *ll, double *grad);

// The expected Fisher information of k realizations, F (p x p) with
//   F_ij = k tr(Sigma^-1 S_i Sigma^-1 S_j) / 2,
// O(p d^3 N^2) (stationary/joint_fisher.cpp).
StructuredStatus joint_fisher(JointModel &j, uint32_t k, double *F);

// The same with the mean's part: F_ij += k dmu_i' Sigma^-1 dmu_j (dmu
// N x d x p, null for none).
StructuredStatus joint_fisher_with_mean(JointModel &j, const double *dmu, uint32_t k, double *F);

// Forecasts h steps past the N values (stationary/joint_forecast.cpp):
// ahead (d x d x h) the lags Gamma(N) .. Gamma(N + h - 1); e (N x d x k,
// data minus mean); f (h x d x k) the conditional means of x(N + l) given
// the N observed, V (d x d x h) their error covariances
// Gamma(0) - C_l' Sigma^-1 C_l. O(h d^3 N^2 + k d^2 N^2). Error:
// not_positive_definite (detail: the step l whose V_l is not positive
// definite: lags ahead that do not continue a covariance).
StructuredStatus joint_forecast(JointModel &j, const double *ahead, uint32_t h, const double *e, uint32_t k,
                                double *f, double *V);

}  // namespace stationary

#endif
