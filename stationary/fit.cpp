// Maximum likelihood for a covariance family: see fit.h.
//
// With the scale profiled, the model is built at s2 = 1 (Sigma = R) with the
// derivative in s2 as its last column (R itself, a relative scale); the data
// scaled to e / sqrt(s2-hat) then give the log-likelihood, gradient, Fisher
// information and Hessian at (theta', s2-hat) in theta' directly, and those
// in s2 after dividing by s2-hat once per s2 index.
#include "stationary/fit.h"

#include "core/scratch.h"
#include "stationary/family_math.h"

namespace stationary {

namespace {

const double log_2pi = 1.8378770664093454836;

// Cholesky of an n x n symmetric positive definite a (column-major) into its
// lower triangle; false if a pivot is not positive.
bool cholesky(double *a, uint32_t n)
{
    for (uint32_t j = 0; j < n; ++j) {
        double d = a[j + n * j];
        for (uint32_t k = 0; k < j; ++k) d -= a[j + n * k] * a[j + n * k];
        if (!(d > 0)) return false;
        d = fmath::sqrt(d);
        a[j + n * j] = d;
        for (uint32_t i = j + 1; i < n; ++i) {
            double s = a[i + n * j];
            for (uint32_t k = 0; k < j; ++k) s -= a[i + n * k] * a[j + n * k];
            a[i + n * j] = s / d;
        }
    }
    return true;
}

// x = A^-1 b from the Cholesky factor in the lower triangle of l.
void cholesky_solve(const double *l, uint32_t n, double *x)
{
    for (uint32_t i = 0; i < n; ++i) {
        double s = x[i];
        for (uint32_t k = 0; k < i; ++k) s -= l[i + n * k] * x[k];
        x[i] = s / l[i + n * i];
    }
    for (uint32_t i = n; i-- > 0;) {
        double s = x[i];
        for (uint32_t k = i + 1; k < n; ++k) s -= l[k + n * i] * x[k];
        x[i] = s / l[i + n * i];
    }
}

// inv = A^-1 for symmetric positive definite A (n x n); false if it is not.
bool spd_inverse(const double *A, uint32_t n, double *inv)
{
    double l[max_fit_params * max_fit_params];
    for (uint32_t i = 0; i < n * n; ++i) l[i] = A[i];
    if (!cholesky(l, n)) return false;
    for (uint32_t j = 0; j < n; ++j) {
        double *col = inv + n * j;
        for (uint32_t i = 0; i < n; ++i) col[i] = i == j ? 1.0 : 0.0;
        cholesky_solve(l, n, col);
    }
    return true;
}

// Everything known at one theta.
struct Iterate {
    double theta[max_fit_params];
    double beta[max_fit_params];
    double ll;                       // log-likelihood at theta (s2 = s2-hat when profiled), beta-hat
    double grad[max_fit_params];     // in theta
    double s2;                       // s2-hat, or 1
    bool second;                     // the model has second derivatives
    Model model;
    bool held;
};

struct Problem {
    const CovarianceTerms &covname;
    const double *y;
    uint32_t N, K;
    const double *X;
    uint32_t r, P;
    int scale;        // the profiled s2's index, or -1
    bool second;      // second derivatives in the next evaluations (Newton near the optimum)
    // scratch: acf N, dacf N P, d2acf N P P, e N K, SX N r, ysum N
    double *acf, *dacf, *d2acf, *e, *sx, *ysum;
};

enum class EvalOutcome { ok, outside, model_failed, no_memory };

void release(Iterate &it)
{
    if (it.held) model_free(it.model);
    it.held = false;
}

// Builds the model at theta (s2 replaced by 1 when profiled), beta-hat, the
// residuals in pb.e (scaled by 1/sqrt(s2-hat) when profiled), ll and grad.
EvalOutcome evaluate(Problem &pb, const double *theta, Iterate &it, double *detail)
{
    const uint32_t N = pb.N, K = pb.K, P = pb.P, r = pb.r;
    for (uint32_t i = 0; i < P; ++i) it.theta[i] = theta[i];
    if (covname_check(pb.covname, it.theta) >= 0) return EvalOutcome::outside;
    double th[max_fit_params];
    for (uint32_t i = 0; i < P; ++i) th[i] = theta[i];
    if (pb.scale >= 0) th[pb.scale] = 1.0;
    const FamilyStatus fs = covariance_acf(pb.covname, th, N, pb.acf, pb.dacf, pb.second ? pb.d2acf : nullptr);
    if (fs.error == FamilyError::out_of_memory) return EvalOutcome::no_memory;
    if (fs.error != FamilyError::none) {
        *detail = static_cast<double>(fs.error);
        return EvalOutcome::outside;
    }
    Model m;
    const ModelStatus ms = model_create(m, pb.acf, N, pb.dacf, P, pb.second ? pb.d2acf : nullptr);
    if (ms.error == ModelError::out_of_memory) return EvalOutcome::no_memory;
    if (ms.error != ModelError::none) {
        *detail = static_cast<double>(ms.error);
        return EvalOutcome::model_failed;
    }
    // beta-hat = (X' R^-1 X)^-1 X' R^-1 mean(y)
    if (r > 0) {
        if (model_solve(m, pb.X, r, pb.sx).error != ModelError::none) {
            model_free(m);
            return EvalOutcome::no_memory;
        }
        double A[max_fit_params * max_fit_params];
        for (uint32_t j = 0; j < r; ++j)
            for (uint32_t i = 0; i < r; ++i) {
                double s = 0;
                for (uint32_t t = 0; t < N; ++t) s += pb.X[t + static_cast<uint64_t>(N) * i] * pb.sx[t + static_cast<uint64_t>(N) * j];
                A[i + r * j] = s;
            }
        for (uint32_t i = 0; i < r; ++i) {
            double s = 0;
            for (uint32_t t = 0; t < N; ++t) s += pb.sx[t + static_cast<uint64_t>(N) * i] * pb.ysum[t];
            it.beta[i] = s / K;
        }
        if (!cholesky(A, r)) {
            model_free(m);
            *detail = 0;
            return EvalOutcome::model_failed;
        }
        cholesky_solve(A, r, it.beta);
    }
    for (uint32_t c = 0; c < K; ++c)
        for (uint32_t t = 0; t < N; ++t) {
            double mu = 0;
            for (uint32_t i = 0; i < r; ++i) mu += pb.X[t + static_cast<uint64_t>(N) * i] * it.beta[i];
            pb.e[t + static_cast<uint64_t>(N) * c] = pb.y[t + static_cast<uint64_t>(N) * c] - mu;
        }
    it.s2 = 1.0;
    double ll = 0;
    if (pb.scale >= 0) {
        // s2-hat = e' R^-1 e / (N K) from ll at s2 = 1; then the data scaled to it.
        if (model_loglik(m, pb.e, K, nullptr, &ll, nullptr).error != ModelError::none) {
            model_free(m);
            return EvalOutcome::model_failed;
        }
        const double NK = static_cast<double>(N) * K;
        const double Q = -2.0 * ll - NK * log_2pi - K * m.logdet;
        if (!(Q > 0) || !fmath::is_finite(Q)) {
            model_free(m);
            return EvalOutcome::model_failed;
        }
        it.s2 = Q / NK;
        const double inv = 1.0 / fmath::sqrt(it.s2);
        for (uint64_t i = 0; i < static_cast<uint64_t>(N) * K; ++i) pb.e[i] *= inv;
        it.theta[pb.scale] = it.s2;
    }
    const ModelStatus ls = model_loglik(m, pb.e, K, nullptr, &ll, it.grad);
    if (ls.error != ModelError::none && ls.error != ModelError::overflow) {
        model_free(m);
        return EvalOutcome::model_failed;
    }
    if (pb.scale >= 0) {
        ll -= 0.5 * static_cast<double>(N) * K * fmath::log(it.s2);
        it.grad[pb.scale] /= it.s2;
    }
    if (!fmath::is_finite(ll)) {
        model_free(m);
        return EvalOutcome::model_failed;
    }
    it.ll = ll;
    it.second = pb.second;
    release(it);
    it.model = m;
    it.held = true;
    return EvalOutcome::ok;
}

// The information matrices at an iterate, in theta (s2 rows rescaled).
bool fisher_at(Problem &pb, Iterate &it, double *F)
{
    if (model_fisher(it.model, nullptr, pb.K, F).error != ModelError::none) return false;
    if (pb.scale >= 0) {
        const uint32_t s = static_cast<uint32_t>(pb.scale), P = pb.P;
        for (uint32_t i = 0; i < P; ++i) {
            F[s + P * i] /= it.s2;
            F[i + P * s] /= it.s2;
        }
    }
    return true;
}

bool hessian_at(Problem &pb, Iterate &it, double *H)
{
    if (!it.second) return false;
    if (model_hessian(it.model, pb.e, pb.K, nullptr, nullptr, H).error != ModelError::none) return false;
    if (pb.scale >= 0) {
        const uint32_t s = static_cast<uint32_t>(pb.scale), P = pb.P;
        for (uint32_t i = 0; i < P; ++i) {
            H[s + P * i] /= it.s2;
            H[i + P * s] /= it.s2;
        }
    }
    return true;
}

// The first parameter whose estimate is within max(1e-6, its standard error)
// of a bound of the domain (where Wald intervals cross the bound and the
// normal approximation fails), or -1. The AR parts' distance is
// 1 - max |reflection coefficient|, held against the first coefficient's SE.
int boundary_of(const CovarianceTerms &covname, const double *theta, const double *se, double variance)
{
    auto near = [&](double distance, uint32_t i) {
        const double s = se[i] == se[i] ? se[i] : 0.0;
        return distance < (s > 1e-6 ? s : 1e-6);
    };
    uint32_t o = 0;
    for (uint32_t t = 0; t < covname.terms; ++t) {
        const FamilyTerm &f = covname.term[t];
        const double *th = theta + o;
        const int io = static_cast<int>(o);
        switch (f.family) {
        case Family::ar1:
            if (near(1 - fmath::fabs(th[0]), o)) return io;
            break;
        case Family::arma:
        case Family::arfima:
            if (f.p > 0 && near(1 - max_reflection(th, f.p), o)) return io;
            if (f.family == Family::arfima && near(0.5 - fmath::fabs(th[f.p]), o + f.p)) return io + static_cast<int>(f.p);
            break;
        case Family::fgn:
            if (near(th[0] < 0.5 ? th[0] : 1 - th[0], o)) return io;
            break;
        case Family::matern:
            if (near(th[0] < 50 ? th[0] : 100 - th[0], o)) return io;
            break;
        case Family::powexp:
            if (near(th[1] < 1 ? th[1] : 2 - th[1], o + 1)) return io + 1;
            break;
        default: break;
        }
        o += family_param_count(f);
    }
    if (covname.nugget && (theta[o] < 1e-6 * variance || near(theta[o], o))) return static_cast<int>(o);
    return -1;
}

// The largest move of each parameter in one step: 0.2 for H, d, the AR and
// MA coefficients and alpha, half the value of a positive parameter (nu, l,
// scales). Far from the maximum a scoring step can
// overshoot by much, and each rejected trial costs a factorization.
void step_caps(const CovarianceTerms &covname, const double *theta, double *cap)
{
    uint32_t o = 0;
    for (uint32_t t = 0; t < covname.terms; ++t) {
        const FamilyTerm &f = covname.term[t];
        const uint32_t n = family_param_count(f);
        for (uint32_t i = 0; i < n; ++i) cap[o + i] = 0.5 * fmath::fabs(theta[o + i]) + 1e-300;
        switch (f.family) {
        case Family::ar1: cap[o] = 0.2; break;
        case Family::arma:
        case Family::arfima:
            for (uint32_t i = 0; i + 1 < n; ++i) cap[o + i] = 0.2;
            if (f.family == Family::arfima) cap[o + f.p] = 0.2;
            break;
        case Family::fgn: cap[o] = 0.2; break;
        case Family::powexp: cap[o + 1] = 0.2; break;
        default: break;
        }
        o += n;
    }
    if (covname.nugget) cap[o] = 0.5 * theta[o] + 1e-3 * (theta[0] > 0 ? theta[0] : 1.0);
}

void finish_time(const FitOptions &options, double t0, FitResult *res)
{
    if (options.clock) res->seconds = options.clock() - t0;
}

}  // namespace

void covname_default_start(const CovarianceTerms &covname, const double *y, uint32_t N, uint32_t K, double *theta)
{
    // Sample mean, variance and autocorrelations pooled over the series.
    double mean = 0;
    for (uint64_t i = 0; i < static_cast<uint64_t>(N) * K; ++i) mean += y[i];
    mean /= static_cast<double>(N) * K;
    auto acov = [&](uint32_t h) {
        double s = 0;
        for (uint32_t c = 0; c < K; ++c)
            for (uint32_t t = 0; t + h < N; ++t)
                s += (y[t + static_cast<uint64_t>(N) * c] - mean) * (y[t + h + static_cast<uint64_t>(N) * c] - mean);
        return s / (static_cast<double>(N) * K);
    };
    double var = acov(0);
    if (!(var > 0)) var = 1.0;
    double r1 = N > 1 ? acov(1) / var : 0.0;
    if (r1 > 0.95) r1 = 0.95;
    if (r1 < -0.95) r1 = -0.95;
    uint32_t range = 1;
    while (range < N / 2 && range < 2000 && acov(range) > var * 0.36787944117144233) ++range;
    const double share = var / (covname.terms + (covname.nugget ? 0.1 : 0.0));
    uint32_t o = 0;
    for (uint32_t t = 0; t < covname.terms; ++t) {
        const FamilyTerm &f = covname.term[t];
        const uint32_t n = family_param_count(f);
        double *th = theta + o;
        for (uint32_t i = 0; i < n; ++i) th[i] = 0.0;
        th[n - 1] = share;
        switch (f.family) {
        case Family::ar1:
            th[0] = r1;
            th[1] = share * (1 - r1 * r1);
            break;
        case Family::arma:
            if (f.p > 0) th[0] = r1;
            th[n - 1] = share * (f.p > 0 ? 1 - r1 * r1 : 1.0);
            break;
        case Family::arfima: th[f.p] = 0.2; break;
        case Family::fgn: th[0] = 0.7; break;
        case Family::matern:
            th[0] = 1.5;
            th[1] = range;
            break;
        case Family::sqexp: th[0] = range; break;
        case Family::powexp:
            th[0] = range;
            th[1] = 1.0;
            break;
        case Family::white: break;
        }
        o += n;
    }
    if (covname.nugget) theta[o] = 0.1 * var;
}

void fit_model(const CovarianceTerms &covname, const double *y, uint32_t N, uint32_t K, const double *X,
               uint32_t r, const double *theta0, const FitOptions &options, FitResult *res)
{
    FitResult &R = *res;
    R = FitResult();
    const double t0 = options.clock ? options.clock() : 0.0;
    const uint32_t P = covname_param_count(covname);
    R.P = P;
    R.r = r;
    const uint32_t n = P + r;
    if (N < 2 || K == 0 || P == 0 || n > max_fit_params || N <= n || (r > 0 && !X)) {
        R.status = FitStatus::bad_data;
        return;
    }
    for (uint64_t i = 0; i < static_cast<uint64_t>(N) * K; ++i)
        if (!fmath::is_finite(y[i])) {
            R.status = FitStatus::bad_data;
            return;
        }
    const int scale = options.profile_scale ? covname_scale_index(covname) : -1;
    R.scale_profiled = scale >= 0;
    const uint64_t NP = static_cast<uint64_t>(N) * P, NK = static_cast<uint64_t>(N) * K;
    const uint64_t total = N + NP + (options.newton ? NP * P : 0) + NK + static_cast<uint64_t>(N) * r + N;
    double *block = core::scratch_alloc(total);
    if (!block) {
        R.status = FitStatus::out_of_memory;
        R.detail = static_cast<double>(core::doubles_to_bytes(total));
        return;
    }
    Problem pb{covname, y, N, K, X, r, P, scale, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    pb.acf = block;
    pb.dacf = pb.acf + N;
    pb.d2acf = pb.dacf + NP;
    pb.e = pb.d2acf + (options.newton ? NP * P : 0);
    pb.sx = pb.e + NK;
    pb.ysum = pb.sx + static_cast<uint64_t>(N) * r;
    for (uint32_t t = 0; t < N; ++t) {
        double s = 0;
        for (uint32_t c = 0; c < K; ++c) s += y[t + static_cast<uint64_t>(N) * c];
        pb.ysum[t] = s;
    }

    double start[max_fit_params];
    if (theta0)
        for (uint32_t i = 0; i < P; ++i) start[i] = theta0[i];
    else
        covname_default_start(covname, y, N, K, start);

    Iterate cur{}, trial{};
    double detail = 0;
    const EvalOutcome first = evaluate(pb, start, cur, &detail);
    if (first != EvalOutcome::ok) {
        R.status = first == EvalOutcome::no_memory ? FitStatus::out_of_memory : FitStatus::bad_start;
        R.detail = detail;
        for (uint32_t i = 0; i < P; ++i) R.estimate[i] = start[i];
        core::scratch_free(block);
        finish_time(options, t0, res);
        return;
    }
    R.loglik_trace[0] = cur.ll;
    double F[max_fit_params * max_fit_params], H[max_fit_params * max_fit_params];
    double Finv[max_fit_params * max_fit_params], step[max_fit_params];
    FitStatus status = FitStatus::max_iterations;
    uint32_t it = 0;
    bool residuals_current = true;  // pb.e and pb.acf are cur's
    const uint32_t limit = options.max_iterations < max_fit_iterations ? options.max_iterations : max_fit_iterations;
    for (;;) {
        if (!fisher_at(pb, cur, F) || !spd_inverse(F, P, Finv)) {
            status = FitStatus::line_search_failed;
            R.detail = -1;  // the Fisher information is singular here
            break;
        }
        // Scoring direction and decrement. (With s2 profiled its gradient is 0,
        // so the step in theta' is the profiled one.)
        double dec = 0;
        for (uint32_t i = 0; i < P; ++i) {
            double s = 0;
            for (uint32_t j = 0; j < P; ++j) s += Finv[i + P * j] * cur.grad[j];
            step[i] = s;
            dec += s * cur.grad[i];
        }
        R.decrement = dec;
        if (dec <= options.tolerance) {
            status = FitStatus::converged;
            break;
        }
        if (it >= limit) break;
        // Newton near the optimum, where -H is positive definite.
        bool newton = false;
        if (options.newton && dec < 1.0 && hessian_at(pb, cur, H)) {
            double negH[max_fit_params * max_fit_params], ns[max_fit_params];
            for (uint32_t i = 0; i < P * P; ++i) negH[i] = -H[i];
            for (uint32_t i = 0; i < P; ++i) ns[i] = cur.grad[i];
            if (cholesky(negH, P)) {
                cholesky_solve(negH, P, ns);
                for (uint32_t i = 0; i < P; ++i) step[i] = ns[i];
                newton = true;
            }
        }
        double slope = 0;
        for (uint32_t i = 0; i < P; ++i) slope += step[i] * cur.grad[i];
        // Second derivatives only where Newton steps are near (they cost a
        // d2acf and P^2 more traces per model).
        pb.second = options.newton && dec < 10.0;
        // Backtracking from the largest step the caps allow: inside the
        // domain, the model defined, and Armijo.
        double cap[max_fit_params], alpha = 1.0;
        step_caps(covname, cur.theta, cap);
        for (uint32_t i = 0; i < P; ++i)
            if (static_cast<int>(i) != scale && fmath::fabs(step[i]) * alpha > cap[i]) alpha = cap[i] / fmath::fabs(step[i]);
        bool accepted = false;
        for (int halving = 0; halving < 40; ++halving, alpha *= 0.5) {
            double th[max_fit_params];
            for (uint32_t i = 0; i < P; ++i) th[i] = cur.theta[i] + (static_cast<int>(i) == scale ? 0.0 : alpha * step[i]);
            const EvalOutcome o = evaluate(pb, th, trial, &detail);
            if (o == EvalOutcome::no_memory) break;
            if (o != EvalOutcome::ok) continue;
            // Within 1e-3 standard errors of the maximum (dec < 1e-6) the
            // change of ll is below its rounding: the full step is taken.
            if (dec < 1e-6 || trial.ll >= cur.ll + 1e-4 * alpha * slope) {
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            residuals_current = false;
            // At the optimum to rounding the likelihood cannot rise any more.
            status = dec < 1e-8 ? FitStatus::converged : FitStatus::line_search_failed;
            break;
        }
        ++it;
        if (newton) ++R.newton_steps;
        Iterate tmp = cur;
        cur = trial;
        trial = tmp;
        release(trial);
        R.loglik_trace[it] = cur.ll;
    }
    R.iterations = it;
    R.status = status;
    release(trial);
    // pb.e and pb.acf hold the last evaluation's residuals and acf: cur's
    // unless a line search failed, then evaluate cur once more.
    pb.second = options.newton;  // the observed information at the estimate
    if (!residuals_current || (options.newton && !cur.second)) {
        double th_final[max_fit_params];
        for (uint32_t i = 0; i < P; ++i) th_final[i] = cur.theta[i];
        if (evaluate(pb, th_final, cur, &detail) != EvalOutcome::ok) R.status = FitStatus::line_search_failed;
    }
    for (uint32_t i = 0; i < P; ++i) {
        R.estimate[i] = cur.theta[i];
        R.gradient[i] = cur.grad[i];
    }
    for (uint32_t i = 0; i < r; ++i) R.estimate[P + i] = cur.beta[i];
    R.loglik = cur.ll;
    const double k = static_cast<double>(n);
    R.aic = -2.0 * cur.ll + 2.0 * k;
    R.bic = -2.0 * cur.ll + k * fmath::log(static_cast<double>(N) * K);

    // Covariances: theta block from the information matrices, beta block
    // (K X' Sigma^-1 X)^-1 with Sigma = s2 R.
    const double nan = fmath::quiet_nan();
    for (uint32_t i = 0; i < n * n; ++i) R.cov_fisher[i] = R.cov_hessian[i] = (i % (n + 1) == 0) ? nan : 0.0;
    bool fisher_ok = fisher_at(pb, cur, F) && spd_inverse(F, P, Finv);
    if (fisher_ok)
        for (uint32_t j = 0; j < P; ++j)
            for (uint32_t i = 0; i < P; ++i) R.cov_fisher[i + n * j] = Finv[i + P * j];
    R.hessian_ok = false;
    if (hessian_at(pb, cur, H)) {
        double negH[max_fit_params * max_fit_params], inv[max_fit_params * max_fit_params];
        for (uint32_t i = 0; i < P * P; ++i) negH[i] = -H[i];
        if (spd_inverse(negH, P, inv)) {
            R.hessian_ok = true;
            for (uint32_t j = 0; j < P; ++j)
                for (uint32_t i = 0; i < P; ++i) R.cov_hessian[i + n * j] = inv[i + P * j];
        }
    }
    if (r > 0 && cur.held && model_solve(cur.model, X, r, pb.sx).error == ModelError::none) {
        double A[max_fit_params * max_fit_params], Ainv[max_fit_params * max_fit_params];
        for (uint32_t j = 0; j < r; ++j)
            for (uint32_t i = 0; i < r; ++i) {
                double s = 0;
                for (uint32_t t = 0; t < N; ++t) s += X[t + static_cast<uint64_t>(N) * i] * pb.sx[t + static_cast<uint64_t>(N) * j];
                A[i + r * j] = s * K / cur.s2;
            }
        if (spd_inverse(A, r, Ainv))
            for (uint32_t j = 0; j < r; ++j)
                for (uint32_t i = 0; i < r; ++i)
                    R.cov_fisher[P + i + n * (P + j)] = R.cov_hessian[P + i + n * (P + j)] = Ainv[i + r * j];
    }
    for (uint32_t i = 0; i < n; ++i) {
        const double vf = R.cov_fisher[i + n * i], vh = R.cov_hessian[i + n * i];
        R.se_fisher[i] = vf >= 0 ? fmath::sqrt(vf) : nan;
        R.se_hessian[i] = vh >= 0 ? fmath::sqrt(vh) : nan;
    }
    R.boundary_param = boundary_of(covname, cur.theta, R.se_fisher, pb.acf[0] * cur.s2);
    R.at_boundary = R.boundary_param >= 0;
    release(cur);
    release(trial);
    core::scratch_free(block);
    finish_time(options, t0, res);
}

}  // namespace stationary
