// Maximum likelihood fits against dense Cholesky maximum likelihood at
// N = 2000 (fGn, ARFIMA(1, d, 0), Matern; a regression mean, several series),
// and the statuses of bad starts, non-convergence and boundary estimates.
//
// The dense reference: at the fitted theta, Eigen's LLT of toeplitz(acf)
// gives the log-likelihood, the GLS beta and the gradient in every parameter
// (tr(Sigma^-1 S_i) from the dense inverse); the dense maximum is one scoring
// step away, theta + I^-1 g_dense, to second order in that step. The test asks
// that step to be below 1e-8 of each estimate (relative, or absolute for
// estimates below 1) and the log-likelihoods to agree to 1e-12 relative.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "stationary/fit.h"
#include "stationary/simulate.h"

namespace {

using namespace stationary;
using Eigen::MatrixXd;
using Eigen::VectorXd;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

MatrixXd toeplitz(const double *c, uint32_t N)
{
    MatrixXd T(N, N);
    for (uint32_t i = 0; i < N; ++i)
        for (uint32_t j = 0; j < N; ++j) T(i, j) = c[i > j ? i - j : j - i];
    return T;
}

struct Dense {
    double ll;
    VectorXd grad, beta;
};

// Dense log-likelihood, GLS beta and gradient at theta (all P parameters).
Dense dense_at(const CovarianceTerms &covname, const std::vector<double> &theta, const std::vector<double> &y,
               uint32_t N, uint32_t K, const std::vector<double> &X, uint32_t r)
{
    const uint32_t P = covname_param_count(covname);
    std::vector<double> acf(N), dacf(size_t(N) * P);
    EXPECT_EQ(covariance_acf(covname, theta.data(), N, acf.data(), dacf.data(), nullptr).error, FamilyError::none);
    const MatrixXd S = toeplitz(acf.data(), N);
    Eigen::LLT<MatrixXd> llt(S);
    EXPECT_EQ(llt.info(), Eigen::Success);
    const MatrixXd Sinv = llt.solve(MatrixXd::Identity(N, N));
    const double logdet = 2 * llt.matrixLLT().diagonal().array().log().sum();
    Eigen::Map<const MatrixXd> Y(y.data(), N, K);
    MatrixXd E = Y;
    Dense d;
    d.beta = VectorXd::Zero(r);
    if (r > 0) {
        Eigen::Map<const MatrixXd> Xm(X.data(), N, r);
        const MatrixXd SX = llt.solve(Xm);
        d.beta = (Xm.transpose() * SX).ldlt().solve(SX.transpose() * Y.rowwise().mean());
        E = Y.colwise() - Xm * d.beta;
    }
    const MatrixXd Rr = llt.solve(E);
    d.ll = -0.5 * (double(N) * K * 1.8378770664093454836 + K * logdet + (E.array() * Rr.array()).sum());
    d.grad = VectorXd::Zero(P);
    for (uint32_t i = 0; i < P; ++i) {
        const MatrixXd Si = toeplitz(dacf.data() + size_t(N) * i, N);
        const double tr = (Sinv.array() * Si.array()).sum();
        d.grad(i) = -0.5 * K * tr + 0.5 * (Rr.array() * (Si * Rr).array()).sum();
    }
    return d;
}

struct FitCase {
    const char *covname;
    std::vector<double> truth, start;
    uint32_t K;
    bool trend;  // mean beta0 + beta1 t/N
};

TEST(Fit, AgreesWithDenseMaximumLikelihoodAtN2000)
{
    const FitCase cases[] = {
        {"fgn", {0.8, 2.0}, {0.6, 1.0}, 1, false},
        {"fgn", {0.3, 1.0}, {0.5, 3.0}, 2, true},
        {"arfima(1,0)", {0.5, 0.25, 1.5}, {0.1, 0.1, 1.0}, 1, true},
        {"matern", {1.2, 15.0, 1.0}, {2.0, 5.0, 2.0}, 1, false},
        {"ar1 + nugget", {0.8, 1.0, 0.5}, {0.5, 0.5, 0.5}, 1, false},
    };
    const uint32_t N = 2000;
    for (const FitCase &c : cases) {
        CovarianceTerms covname;
        ASSERT_TRUE(covname_parse(c.covname, &covname));
        const uint32_t P = covname_param_count(covname), K = c.K, r = c.trend ? 2 : 0;
        std::vector<double> y(size_t(N) * K), X(size_t(N) * r);
        ASSERT_EQ(simulate_family(covname, c.truth.data(), N, K, 2026, y.data(), nullptr).error, SimulationError::none);
        if (c.trend)
            for (uint32_t t = 0; t < N; ++t) {
                X[t] = 1.0;
                X[t + N] = double(t) / N;
                for (uint32_t k = 0; k < K; ++k) y[t + size_t(N) * k] += 3.0 - 2.0 * X[t + N];
            }
        FitOptions opt;
        opt.clock = now;
        FitResult res;
        fit_model(covname, y.data(), N, K, c.trend ? X.data() : nullptr, r, c.start.data(), opt, &res);
        std::printf("  %-14s status %d  it %u (newton %u)  %.2f s  ll %.10g  dec %.1e  boundary %d\n", c.covname,
                    int(res.status), res.iterations, res.newton_steps, res.seconds, res.loglik, res.decrement,
                    res.boundary_param);
        ASSERT_EQ(res.status, FitStatus::converged) << c.covname;
        EXPECT_FALSE(res.at_boundary) << c.covname;
        const std::vector<double> theta(res.estimate, res.estimate + P);
        const Dense d = dense_at(covname, theta, y, N, K, X, r);
        const uint32_t n = P + r;
        Eigen::MatrixXd Ifull(P, P);
        for (uint32_t i = 0; i < P; ++i)
            for (uint32_t j = 0; j < P; ++j) Ifull(i, j) = res.cov_fisher[i + n * j];
        const VectorXd step = Ifull * d.grad;  // cov_fisher is I^-1
        for (uint32_t i = 0; i < P; ++i) {
            const double scale = std::max(1.0, std::fabs(theta[i]));
            std::printf("    %-6u %.12g  se %.3g / %.3g  dense step %.1e\n", i, theta[i], res.se_fisher[i],
                        res.se_hessian[i], step(i));
            EXPECT_LE(std::fabs(step(i)), 1e-8 * scale) << c.covname << " parameter " << i;
        }
        for (uint32_t i = 0; i < r; ++i)
            EXPECT_NEAR(res.estimate[P + i], d.beta(i), 1e-8 * std::max(1.0, std::fabs(d.beta(i)))) << c.covname;
        EXPECT_NEAR(res.loglik, d.ll, 1e-12 * std::fabs(d.ll)) << c.covname;
        EXPECT_TRUE(res.hessian_ok);
        EXPECT_DOUBLE_EQ(res.aic, -2 * res.loglik + 2.0 * n);
        EXPECT_DOUBLE_EQ(res.bic, -2 * res.loglik + n * std::log(double(N) * K));
    }
}

// The observed-information covariance is the inverse of minus the Hessian:
// against central differences of the fit's own gradient (scale not profiled,
// no mean, so the gradient is the plain one), 1e-5 relative.
TEST(Fit, ObservedInformationAgainstDifferencedGradient)
{
    const uint32_t N = 1500;
    CovarianceTerms covname;
    ASSERT_TRUE(covname_parse("arfima(1,0)", &covname));
    const double truth[3] = {0.5, 0.25, 1.5};
    std::vector<double> y(N);
    ASSERT_EQ(simulate_family(covname, truth, N, 1, 11, y.data(), nullptr).error, SimulationError::none);
    FitOptions opt;
    opt.profile_scale = false;
    FitResult res, at;
    fit_model(covname, y.data(), N, 1, nullptr, 0, truth, opt, &res);
    ASSERT_EQ(res.status, FitStatus::converged);
    ASSERT_TRUE(res.hessian_ok);
    const uint32_t P = 3;
    Eigen::MatrixXd H(P, P), C(P, P);
    opt.max_iterations = 0;  // the gradient at the start, nothing more
    for (uint32_t j = 0; j < P; ++j) {
        const double h = 1e-5;
        double tp[3], tm[3];
        for (uint32_t i = 0; i < P; ++i) tp[i] = tm[i] = res.estimate[i];
        tp[j] += h;
        tm[j] -= h;
        fit_model(covname, y.data(), N, 1, nullptr, 0, tp, opt, &at);
        std::vector<double> gp(at.gradient, at.gradient + P);
        fit_model(covname, y.data(), N, 1, nullptr, 0, tm, opt, &at);
        for (uint32_t i = 0; i < P; ++i) H(i, j) = (gp[i] - at.gradient[i]) / (2 * h);
    }
    for (uint32_t i = 0; i < P; ++i)
        for (uint32_t j = 0; j < P; ++j) C(i, j) = res.cov_hessian[i + P * j];
    const Eigen::MatrixXd Cfd = (-0.5 * (H + H.transpose())).inverse();
    std::printf("  observed information: max relative difference %.1e\n",
                ((C - Cfd).cwiseAbs().maxCoeff() / Cfd.cwiseAbs().maxCoeff()));
    EXPECT_LE((C - Cfd).cwiseAbs().maxCoeff(), 1e-5 * Cfd.cwiseAbs().maxCoeff());
}

TEST(Fit, BadStartsNonConvergenceAndBoundariesAreFlagged)
{
    const uint32_t N = 1000;
    CovarianceTerms fgn;
    ASSERT_TRUE(covname_parse("fgn", &fgn));
    const double truth[2] = {0.75, 1.0};
    std::vector<double> y(N);
    ASSERT_EQ(simulate_family(fgn, truth, N, 1, 5, y.data(), nullptr).error, SimulationError::none);
    FitOptions opt;
    FitResult res;
    // Outside the domain.
    const double outside[2] = {1.2, 1.0};
    fit_model(fgn, y.data(), N, 1, nullptr, 0, outside, opt, &res);
    EXPECT_EQ(res.status, FitStatus::bad_start);
    // Too few iterations.
    opt.max_iterations = 1;
    const double poor[2] = {0.3, 1.0};
    fit_model(fgn, y.data(), N, 1, nullptr, 0, poor, opt, &res);
    EXPECT_EQ(res.status, FitStatus::max_iterations);
    EXPECT_EQ(res.iterations, 1u);
    // The default start converges.
    opt.max_iterations = 100;
    fit_model(fgn, y.data(), N, 1, nullptr, 0, nullptr, opt, &res);
    EXPECT_EQ(res.status, FitStatus::converged);
    EXPECT_NEAR(res.estimate[0], 0.75, 4 * res.se_fisher[0]);
    // A random walk is no stationary series: the fGn fit runs into H = 1 and
    // says so (whatever the status, the boundary is flagged and named).
    std::vector<double> walk(N);
    NormalStream g;
    normal_stream_seed(g, 3, 0);
    for (uint32_t t = 0; t < N; ++t) walk[t] = (t ? walk[t - 1] : 0.0) + normal_stream_normal(g);
    fit_model(fgn, walk.data(), N, 1, nullptr, 0, nullptr, opt, &res);
    std::printf("  fGn on a random walk: status %d, H %.8f, boundary parameter %d\n", int(res.status), res.estimate[0],
                res.boundary_param);
    EXPECT_TRUE(res.at_boundary);
    EXPECT_EQ(res.boundary_param, 0);
    // Data that are not finite, too short, or a rank-deficient regression.
    std::vector<double> bad = y;
    bad[3] = NAN;
    fit_model(fgn, bad.data(), N, 1, nullptr, 0, nullptr, opt, &res);
    EXPECT_EQ(res.status, FitStatus::bad_data);
    fit_model(fgn, y.data(), 2, 1, nullptr, 0, nullptr, opt, &res);
    EXPECT_EQ(res.status, FitStatus::bad_data);
    std::vector<double> X(2 * N, 1.0);  // two equal columns
    fit_model(fgn, y.data(), N, 1, X.data(), 2, nullptr, opt, &res);
    EXPECT_EQ(res.status, FitStatus::bad_start);
}

}  // namespace
