// Maximum likelihood for a covariance family (families.h) on the stationary
// Gaussian model (model.h): K independent series of N values sharing theta,
// with an optional regression mean X beta (the same for every series).
//
//   beta is profiled out by GLS: beta(theta) = (X' Sigma^-1 X)^-1 X' Sigma^-1 mean_c(y_c);
//   s2 is profiled out when the covariance is s2 R(theta') (one term, no
//   nugget): s2(theta') = sum_c e_c' R^-1 e_c / (N K), everything at s2 = 1
//   from one factorization per iterate, rescaled.
//
// Iterations: Fisher scoring (the expected information, exact traces),
// switching to Newton on the observed Hessian once the scoring decrement
// g' I^-1 g is below 1 and -H is positive definite; a backtracking line search
// (Armijo, halving, 40 halvings at most) keeps every iterate inside the
// parameter domain (covname_check: stationary AR parts, 0 < H < 1, |d| < 1/2,
// nu in (0, 100], ...) and increasing the log-likelihood (within 1e-3
// standard errors of the maximum, g' I^-1 g < 1e-6, where the change of the
// log-likelihood is below its rounding, the full step). Converged when the
// decrement g' I^-1 g <= tolerance (default 1e-18: the estimate within about
// 1e-9 standard errors of the maximum); a line search that fails with the
// decrement below 1e-8 is the maximum to rounding and counts as converged. Each iterate costs one acf evaluation, one model_create,
// one model_loglik and one model_fisher (and one model_hessian for Newton).
//
// Every outcome other than convergence inside the domain is a status or a
// flag: a start outside the domain or where Sigma is not positive definite,
// the iteration limit, a line search that cannot increase the likelihood, an
// estimate within max(1e-6, one standard error) of a bound of the domain
// (at_boundary, the parameter named: its Wald interval crosses the bound), an
// observed information that is not positive definite (no Hessian standard
// errors: NaN).
#ifndef MEXSCHUR_STATIONARY_FIT_H
#define MEXSCHUR_STATIONARY_FIT_H

#include <stdint.h>

#include "stationary/families.h"
#include "stationary/model.h"

namespace stationary {

const uint32_t max_fit_params = 40;  // P + r
const uint32_t max_fit_iterations = 500;

enum class FitStatus {
    converged = 0,
    max_iterations,       // the limit was reached before the tolerance
    line_search_failed,   // no step along the search direction increases the log-likelihood
    bad_start,            // the start is outside the domain, or Sigma is not positive definite there
    bad_data,             // N < 2, K = 0, non-finite data, too many parameters, X rank deficient
    model_error,          // the model failed at the start (detail: the ModelError)
    out_of_memory,
};

struct FitOptions {
    uint32_t max_iterations = 100;
    double tolerance = 1e-18;   // on g' I^-1 g
    bool newton = true;         // Newton steps near the optimum (needs second derivatives)
    bool profile_scale = true;  // profile s2 out where the covariance allows it
    double (*clock)() = nullptr;  // seconds, for FitResult::seconds (a host's clock)
};

struct FitResult {
    FitStatus status = FitStatus::bad_data;
    double detail = 0;            // the ModelError or FamilyError behind a failure
    uint32_t P = 0, r = 0;        // covariance parameters, regression coefficients
    uint32_t iterations = 0, newton_steps = 0;
    bool scale_profiled = false;
    bool at_boundary = false;
    int boundary_param = -1;
    bool hessian_ok = false;
    double loglik = 0, aic = 0, bic = 0;
    double decrement = 0;         // g' I^-1 g at the estimate
    double seconds = 0;
    // Estimates: theta (P) then beta (r), their standard errors and
    // covariances ((P + r) x (P + r), column-major) from the inverse Fisher
    // information and from the inverse observed information (the theta block
    // at beta-hat; the beta block, which is not data dependent, as Fisher's).
    double estimate[max_fit_params];
    double se_fisher[max_fit_params], se_hessian[max_fit_params];
    double cov_fisher[max_fit_params * max_fit_params], cov_hessian[max_fit_params * max_fit_params];
    double gradient[max_fit_params];  // of the log-likelihood at the estimate (theta part)
    double loglik_trace[max_fit_iterations + 1];  // the log-likelihood of the start and of each iterate
};

// y: N x K (column c = series c); X: N x r or null (r = 0); theta0: P values
// or null for covname_default_start. result is filled in every case.
void fit_model(const CovarianceTerms &covname, const double *y, uint32_t N, uint32_t K, const double *X,
               uint32_t r, const double *theta0, const FitOptions &options, FitResult *result);

// A start from the data: scales from the sample variance split over the
// terms, AR(1) phi from the lag-1 autocorrelation, other ARMA coefficients 0,
// H = 0.7, d = 0.2, nu = 1.5, l the lag where the sample autocorrelation
// first falls below 1/e, alpha = 1, tau2 a tenth of the variance.
void covname_default_start(const CovarianceTerms &covname, const double *y, uint32_t N, uint32_t K, double *theta);

}  // namespace stationary

#endif
