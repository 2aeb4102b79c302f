// The stationary model against dense formulas (Eigen, long double where it
// is cheap), finite differences, its errors and its state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model_cases.h"
#include "core/toeplitz_inverse.h"
#include "stationary/model.h"

using namespace model_cases;
using stationary::Model;
using stationary::ModelError;
using stationary::ModelOptions;
using stationary::ModelStatus;

namespace {

// Compares the model's log-likelihood, gradient, Fisher information, Hessian, solves and forecasts
// with independently computed values, and checks how it fails and how it is restored. The accuracy
// test builds its inputs and dense reference once per case, then runs a fresh model on them for
// each route and convolution. The other tests use finite differences, another trace formula,
// scaled data or bit comparisons. Most models live in a Holder, whose destructor frees them even
// when an ASSERT leaves the test early.
struct Holder {
    Model m;
    ~Holder() { stationary::model_free(m); }
};

// Parameters are optional: p = 0 passes a null dacf, and d2acf goes in only when second is set,
// even if the covariance has it. The caller still owns m and must free it.
ModelStatus create(Model &m, const Covariance &c, bool second = false,
                   ModelOptions o = stationary::model_default_options())
{
    return stationary::model_create_with(m, c.acf.data(), c.N, c.p ? c.dacf.data() : nullptr, c.p,
                                         second ? c.d2acf.data() : nullptr, o);
}

// Column i has its own frequency and size, so that the parameters' mean terms differ and a swapped
// index shows. At t = 10 column 1 holds cos(2) / 2, about -0.208.
std::vector<double> mean_derivatives(uint32_t N, uint32_t p)
{
    std::vector<double> d(static_cast<size_t>(N) * p);
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t t = 0; t < N; ++t) d[t + static_cast<size_t>(N) * i] = std::cos(0.1 * t * (i + 1)) / (i + 1);
    return d;
}

// |got - want| <= tol (|want| + floor).
void expect_close(double got, long double want, double tol, double floor, const std::string &what)
{
    // The floor keeps the bound usable when the wanted value is near zero: with tol = 1e-11, floor
    // = 100 and want = 0, an error of 1e-9 still passes.
    const double w = static_cast<double>(want);
    EXPECT_LE(std::fabs(got - w), tol * (std::fabs(w) + floor)) << what << ": " << got << " vs " << w;
}

// k is the number of data series. second asks for the Hessian and needs a covariance whose d2acf
// is filled, which here only the exp family does.
struct DenseCase {
    Covariance c;
    uint32_t k;
    bool second;
};

// Computed once per case and read by the checks of every route, since the dense reference is the
// costly part.
struct Inputs {
    std::vector<double> e, dmu, d2mu;
    Dense<long double> ref;
};

// The data, mean derivatives and the dense reference of a case (long double
// up to N = 200, double above).
Inputs inputs_of(const DenseCase &dc)
{
    const Covariance &c = dc.c;
    const uint32_t N = c.N, p = c.p, k = dc.k;
    Inputs in{data(N, k), mean_derivatives(N, p), std::vector<double>(static_cast<size_t>(N) * p * p), {}};
    // The values depend on i + j alone, so they are symmetric in the two parameters, as second
    // derivatives of a mean are.
    for (uint32_t i = 0; i < p; ++i)
        for (uint32_t j = 0; j < p; ++j)
            for (uint32_t t = 0; t < N; ++t)
                in.d2mu[t + static_cast<size_t>(N) * (i + p * j)] = 0.01 * std::sin(0.3 * t + i + j);
    if (N <= 200) {
        in.ref = dense<long double>(c, in.e.data(), k, in.dmu.data(), in.d2mu.data(), dc.second);
    } else {
        // Widening to long double only gives the reference one type for the checks; its accuracy
        // stays that of double.
        const Dense<double> d = dense<double>(c, in.e.data(), k, in.dmu.data(), in.d2mu.data(), dc.second);
        in.ref.logdet = d.logdet;
        in.ref.ll = d.ll;
        in.ref.grad.assign(d.grad.begin(), d.grad.end());
        in.ref.fisher.assign(d.fisher.begin(), d.fisher.end());
        in.ref.hessian.assign(d.hessian.begin(), d.hessian.end());
    }
    return in;
}

// Everything the model computes, against the dense formulas.
void check_against_dense(const DenseCase &dc, const Inputs &in, ModelOptions o, double tol)
{
    const Covariance &c = dc.c;
    const uint32_t N = c.N, p = c.p, k = dc.k;
    SCOPED_TRACE(c.name + " N=" + std::to_string(N) + " p=" + std::to_string(p) +
                 " k=" + std::to_string(k) + " route " + std::to_string(static_cast<int>(o.route)) +
                 " convolution " + std::to_string(static_cast<int>(o.convolution)));
    // Declared before the first ASSERT: a failing ASSERT returns from this function, and the
    // destructor then frees the model.
    Holder h;
    ModelStatus s = create(h.m, c, dc.second, o);
    ASSERT_EQ(s.error, ModelError::none) << s.detail;
    const std::vector<double> &e = in.e, &dmu = in.dmu, &d2mu = in.d2mu;
    const Dense<long double> &ref = in.ref;
    double ll = 0;
    std::vector<double> grad(p), F(static_cast<size_t>(p) * p), H(static_cast<size_t>(p) * p);
    ASSERT_EQ(stationary::model_loglik(h.m, e.data(), k, p ? dmu.data() : nullptr, &ll, grad.data()).error,
              ModelError::none);
    // The log-determinant and the log-likelihood are sums over N terms, so N is their floor: at N
    // = 1100 and tol = 1e-11 the allowance is at least 1.1e-8, even if the terms cancel.
    expect_close(h.m.logdet, ref.logdet, tol, N, "logdet");
    expect_close(ll, ref.ll, tol, N, "ll");
    double gscale = 0;
    // Components are judged against the largest one as well as their own size, so that a component
    // small by cancellation is not held to digits it cannot have.
    for (uint32_t i = 0; i < p; ++i) gscale = std::max(gscale, std::fabs(static_cast<double>(ref.grad[i])));
    for (uint32_t i = 0; i < p; ++i) expect_close(grad[i], ref.grad[i], tol, gscale + N, "grad");
    ASSERT_EQ(stationary::model_fisher(h.m, p ? dmu.data() : nullptr, k, F.data()).error, ModelError::none);
    // The (0, 0) entry sets the scale for the small off-diagonal ones. At p = 0 the loop does not
    // run, so the empty reference is not read.
    for (size_t i = 0; i < F.size(); ++i) expect_close(F[i], ref.fisher[i], tol, std::fabs(static_cast<double>(ref.fisher[0])), "fisher");
    if (dc.second) {
        ASSERT_EQ(stationary::model_hessian(h.m, e.data(), k, dmu.data(), d2mu.data(), H.data()).error,
                  ModelError::none);
        for (size_t i = 0; i < H.size(); ++i)
            expect_close(H[i], ref.hessian[i], tol, std::fabs(static_cast<double>(ref.hessian[0])), "hessian");
    }
    // Solve and forecast against dense solves.
    Mat<double> S = toeplitz<double>(c.acf.data(), N);
    Eigen::LLT<Mat<double>> llt(S);
    std::vector<double> z(static_cast<size_t>(N) * k);
    ASSERT_EQ(stationary::model_solve(h.m, e.data(), k, z.data()).error, ModelError::none);
    Mat<double> E = Eigen::Map<const Mat<double>>(e.data(), N, k), Z = llt.solve(E);
    // One bound for the whole solution: the largest error against the largest entry, not entry by
    // entry.
    EXPECT_LE((Eigen::Map<Mat<double>>(z.data(), N, k) - Z).cwiseAbs().maxCoeff(),
              tol * Z.cwiseAbs().maxCoeff());
    // Forecasts need the acf beyond lag N - 1, and only the exp family stores the decay to
    // continue it.
    if (c.name.rfind("exp", 0) == 0) {
        const uint32_t steps = 3;
        const double a = c.decay, sc = c.acf[0];  // acf[1] does not exist at N = 1
        std::vector<double> ahead(steps), full(N + steps);
        for (uint32_t j = 0; j < N + steps; ++j) full[j] = sc * std::exp(-a * j);
        for (uint32_t j = 0; j < steps; ++j) ahead[j] = full[N + j];
        std::vector<double> f(static_cast<size_t>(steps) * k), v(steps);
        ASSERT_EQ(stationary::model_forecast(h.m, e.data(), k, ahead.data(), steps, f.data(), v.data()).error,
                  ModelError::none);
        Mat<double> C(N, steps);
        // C(t, j) is the covariance of observation t with the value at time N + j, at lag N + j -
        // t, which is at least 1 because t < N. For N = 7, t = 3 and j = 2 give lag 6, read from
        // acf; t = 0 and j = 0 give lag 7, read from ahead[0].
        for (uint32_t t = 0; t < N; ++t)
            for (uint32_t j = 0; j < steps; ++j) C(t, j) = N + j - t < N ? c.acf[N + j - t] : ahead[N + j - t - N];
        // The dense forecast is C' Sigma^-1 e, which reuses the solution Z, and its variance is
        // acf[0] - c' Sigma^-1 c for column c of C.
        Mat<double> Fd = C.transpose() * Z, W = llt.solve(C);
        for (uint32_t j = 0; j < steps; ++j) {
            expect_close(v[j], c.acf[0] - C.col(j).dot(W.col(j)), tol, c.acf[0], "forecast variance");
            for (uint32_t col = 0; col < k; ++col)
                expect_close(f[j + steps * col], Fd(j, col), tol, 1.0, "forecast");
        }
    }
}

std::vector<DenseCase> dense_cases()
{
    std::vector<DenseCase> cases;
    // Each order gives 3 x 2 exp cases, one Gaussian and one fGn, so 40 in all. p = 0 covers a
    // model without derivatives, and N = 1 a single observation.
    for (uint32_t N : {1u, 2u, 7u, 100u, 1100u}) {
        for (uint32_t p : {0u, 1u, 2u})
            for (uint32_t k : {1u, 3u}) cases.push_back({exponential(N, 0.3, 1.5, p), k, true});
        cases.push_back({gaussian(N, 2.0, 0.1), 1, false});
        cases.push_back({fgn(N, 0.7, 2.0), 3, false});
    }
    return cases;
}

TEST(StationaryModel, MatchesDenseFormulasOnEveryRoute)
{
    using stationary::FisherConvolution;
    using stationary::ModelRoute;
    for (const DenseCase &dc : dense_cases()) {
        const Inputs in = inputs_of(dc);
        for (ModelRoute route : {ModelRoute::automatic, ModelRoute::schur, ModelRoute::superfast})
            for (FisherConvolution conv : {FisherConvolution::fft, FisherConvolution::direct}) {
                // At N = 1100 this leaves four runs of a case instead of six: three routes with
                // the FFT and one with the direct convolution.
                if (dc.c.N > 200 && conv == FisherConvolution::direct && route != ModelRoute::automatic)
                    continue;  // O(N^2) pairs: once per case is enough
                ModelOptions o{route, 1000, conv};
                check_against_dense(dc, in, o, 1e-11);
            }
    }
}

// ll(theta) of the exp family at N values, for finite differences.
double loglik_at(uint32_t N, double a, double s, uint32_t k, std::vector<double> *grad)
{
    const Covariance c = exponential(N, a, s);
    Holder h;
    // EXPECT rather than ASSERT, since an ASSERT can only return from a void function and this one
    // returns a value.
    EXPECT_EQ(create(h.m, c, true).error, ModelError::none);
    const std::vector<double> e = data(N, k);
    double ll = 0;
    std::vector<double> g(2);
    EXPECT_EQ(stationary::model_loglik(h.m, e.data(), k, nullptr, &ll, g.data()).error, ModelError::none);
    if (grad) *grad = g;
    return ll;
}

TEST(StationaryModel, GradientAndHessianMatchFiniteDifferences)
{
    for (uint32_t N : {50u, 1100u}) {
        SCOPED_TRACE(N);
        // The step balances two errors of a central difference: truncation shrinks with its
        // square, here 1e-10, while the rounding of the log-likelihoods grows as they are divided
        // by 2e-5.
        const double a = 0.2, s = 1.3, step = 1e-5;
        const uint32_t k = 2;
        std::vector<double> g;
        loglik_at(N, a, s, k, &g);
        const double theta[2] = {a, s};
        for (int i = 0; i < 2; ++i) {
            // Only parameter i moves: for i = 0 the two points are (0.20001, 1.3) and (0.19999,
            // 1.3).
            double tp[2] = {theta[0], theta[1]}, tm[2] = {theta[0], theta[1]};
            tp[i] += step;
            tm[i] -= step;
            std::vector<double> gp, gm;
            const double lp = loglik_at(N, tp[0], tp[1], k, &gp), lm = loglik_at(N, tm[0], tm[1], k, &gm);
            EXPECT_NEAR(g[i], (lp - lm) / (2 * step), 1e-6 * (std::fabs(g[i]) + N));
            // Column i of the Hessian from the gradients.
            const Covariance c = exponential(N, a, s);
            Holder h;
            ASSERT_EQ(create(h.m, c, true).error, ModelError::none);
            const std::vector<double> e = data(N, k);
            std::vector<double> H(4);
            ASSERT_EQ(stationary::model_hessian(h.m, e.data(), k, nullptr, nullptr, H.data()).error,
                      ModelError::none);
            // H is column-major, so H[j + 2 i] is the change of gradient component j with
            // parameter i. Over both values of i the off-diagonal entry is checked from either
            // side.
            for (int j = 0; j < 2; ++j)
                EXPECT_NEAR(H[j + 2 * i], (gp[j] - gm[j]) / (2 * step), 1e-5 * (std::fabs(H[j + 2 * i]) + N));
        }
    }
}

TEST(StationaryModel, RefusesWhatIsNotPositiveDefinite)
{
    using stationary::ModelRoute;
    // Pivots 1, -3, -3: two negative, det > 0 (its sign cannot tell).
    const double two[3] = {1.0, 2.0, 4.0};
    for (ModelRoute route : {ModelRoute::automatic, ModelRoute::schur, ModelRoute::superfast}) {
        Holder h;
        const ModelStatus s = stationary::model_create_with(h.m, two, 3, nullptr, 0, nullptr, {route, 1000, stationary::FisherConvolution::fft});
        EXPECT_EQ(s.error, ModelError::not_positive_definite);
        EXPECT_EQ(s.detail, 2.0);
        // The Holder's destructor still runs on this refused model.
        EXPECT_EQ(h.m.acf, nullptr);  // nothing held
    }
    // A zero or negative variance.
    const double zero[2] = {0.0, 0.5};
    Holder h0;
    // With acf[0] = 0 the first pivot is zero, and the 2 x 2 matrix has eigenvalues 0.5 and -0.5.
    EXPECT_EQ(stationary::model_create(h0.m, zero, 2, nullptr, 0, nullptr).error,
              ModelError::not_positive_definite);
    // Indefinite at N = 1100, the superfast route forced and automatic: "not
    // positive definite", not an accuracy-check failure.
    std::vector<double> acf(1100);
    for (uint32_t k = 0; k < acf.size(); ++k) acf[k] = std::pow(0.9, k);
    // Lag 1 stays at 0.9, above the new variance, so the leading 2 x 2 determinant is already 0.25
    // - 0.81 = -0.56.
    acf[0] = 0.5;
    for (ModelRoute route : {ModelRoute::automatic, ModelRoute::superfast}) {
        Holder h;
        const ModelStatus s = stationary::model_create_with(h.m, acf.data(), 1100, nullptr, 0, nullptr,
                                                            {route, 1000, stationary::FisherConvolution::fft});
        EXPECT_EQ(s.error, ModelError::not_positive_definite);
        // Only the sign of detail is required here, not a value as in the small case above.
        EXPECT_GT(s.detail, 0.0);
    }
}

TEST(StationaryModel, HessianNeedsSecondDerivativesAndIsEmptyWithoutParameters)
{
    // The covariance does have d2acf; passing false withholds it from the model, which must then
    // refuse the Hessian.
    const Covariance c = exponential(20, 0.3, 1.0);
    Holder h;
    ASSERT_EQ(create(h.m, c, false).error, ModelError::none);
    const std::vector<double> e = data(20, 1);
    std::vector<double> H(4);
    EXPECT_EQ(stationary::model_hessian(h.m, e.data(), 1, nullptr, nullptr, H.data()).error,
              ModelError::no_second_derivatives);
    // Without parameters the outputs have no entries, so null output pointers are valid and the
    // missing second derivatives are no error.
    const Covariance c0 = exponential(20, 0.3, 1.0, 0);
    Holder h0;
    ASSERT_EQ(create(h0.m, c0, false).error, ModelError::none);
    EXPECT_EQ(stationary::model_hessian(h0.m, e.data(), 1, nullptr, nullptr, nullptr).error, ModelError::none);
    EXPECT_EQ(stationary::model_fisher(h0.m, nullptr, 1, nullptr).error, ModelError::none);
}

TEST(StationaryModel, DataNearOverflowGiveMinusInfinityNeverNaN)
{
    for (uint32_t N : {30u, 1100u}) {
        const Covariance c = exponential(N, 0.3, 1.0);
        Holder h;
        ASSERT_EQ(create(h.m, c, true).error, ModelError::none);
        const std::vector<double> base = data(N, 2);
        double ll0 = 0;
        std::vector<double> g0(2);
        ASSERT_EQ(stationary::model_loglik(h.m, base.data(), 2, nullptr, &ll0, g0.data()).error, ModelError::none);
        // A power of two changes no bit of the quadratic form.
        std::vector<double> e(base);
        for (double &v : e) v *= 0x1p100;
        double ll = 0;
        std::vector<double> g(2);
        ASSERT_EQ(stationary::model_loglik(h.m, e.data(), 2, nullptr, &ll, g.data()).error, ModelError::none);
        // Solves ll = -(k (N log 2 pi + logdet) + form) / 2 for the quadratic form, with k = 2.
        // Data times 2^100 make the form 2^200 times as large, while the constant part does not
        // change, so it has to be removed before taking the ratio.
        const double form0 = -2 * ll0 - 2 * (N * std::log(2 * 3.14159265358979323846) + h.m.logdet);
        const double form = -2 * ll - 2 * (N * std::log(2 * 3.14159265358979323846) + h.m.logdet);
        EXPECT_NEAR(form / form0, 0x1p200, 1e-12 * 0x1p200);
        // The data stay finite, at most about 1.6e300, but their squares do not: 1e155 squared is
        // 1e310, above the largest double of about 1.8e308.
        for (double scale : {1e155, 1e200, 1e300}) {
            for (size_t i = 0; i < e.size(); ++i) e[i] = base[i] * scale;
            const ModelStatus s = stationary::model_loglik(h.m, e.data(), 2, nullptr, &ll, g.data());
            EXPECT_EQ(s.error, ModelError::overflow) << scale;
            EXPECT_EQ(ll, -INFINITY);
            // Infinite entries are accepted here; only NaN is ruled out. The Hessian below reports
            // no error for the same data.
            for (double v : g) EXPECT_FALSE(std::isnan(v)) << scale;
            std::vector<double> H(4);
            ASSERT_EQ(stationary::model_hessian(h.m, e.data(), 2, nullptr, nullptr, H.data()).error, ModelError::none);
            for (double v : H) EXPECT_FALSE(std::isnan(v)) << scale;
        }
        // Forecasts are linear in the data: finite near the overflow
        // threshold, the forecasts of the unscaled data times the scale.
        const uint32_t steps = 2;
        std::vector<double> ahead(steps), f0(2 * steps), f(2 * steps), v(steps);
        // Lags N and N + 1 of the same covariance, whose variance is 1.
        for (uint32_t j = 0; j < steps; ++j) ahead[j] = std::exp(-0.3 * (N + j));
        ASSERT_EQ(stationary::model_forecast(h.m, base.data(), 2, ahead.data(), steps, f0.data(), v.data()).error,
                  ModelError::none);
        for (double scale : {1e155, 1e300}) {
            for (size_t i = 0; i < e.size(); ++i) e[i] = base[i] * scale;
            ASSERT_EQ(stationary::model_forecast(h.m, e.data(), 2, ahead.data(), steps, f.data(), v.data()).error,
                      ModelError::none);
            for (size_t i = 0; i < f.size(); ++i) {
                ASSERT_TRUE(std::isfinite(f[i])) << scale;
                // Compared after dividing by the scale, so that the tolerance refers to forecasts
                // of ordinary size.
                EXPECT_NEAR(f[i] / scale, f0[i], 1e-13 * (1 + std::fabs(f0[i]))) << scale;
            }
        }
    }
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    // Stricter than ==: 0.0 and -0.0 differ, while NaNs with equal bits match. The sizes are
    // compared first, so memcmp stays within both vectors.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Everything a caller reads, as one vector.
std::vector<double> outputs(Model &m, uint32_t k)
{
    const uint32_t N = m.N, p = m.p;
    const std::vector<double> e = data(N, k), dmu = mean_derivatives(N, p);
    // The blocks are ll, gradient, Fisher, Hessian and solution, starting for p = 2 at 0, 1, 3, 7
    // and 11. Without second derivatives the Hessian block stays zero, so two models' vectors
    // still line up.
    std::vector<double> out(1 + p + 2 * p * p + N * k);
    stationary::model_loglik(m, e.data(), k, dmu.data(), &out[0], &out[1]);
    stationary::model_fisher(m, dmu.data(), k, &out[1 + p]);
    if (m.has_second) stationary::model_hessian(m, e.data(), k, dmu.data(), nullptr, &out[1 + p + p * p]);
    stationary::model_solve(m, e.data(), k, &out[1 + p + 2 * p * p]);
    out.push_back(m.logdet);
    return out;
}

// Orders too large for a dense reference: the traces tr(Sigma^-1 S_i) of
// model_create (from the diagonal sums of Sigma^-1 where Sigma is well
// conditioned, else from the product generators) against the Toeplitz
// inverse's own trace of each S_i (core::trace_inverse_times: the same
// refined x, another correlation), to the FFT's relative rounding, 64 eps
// log2 N (measured: 4e-16 .. 1.2e-14). Well-conditioned covariances: near
// singular, the correlation of the whole S_i loses what the split
// S_i = alpha_i Sigma + St_i keeps.
TEST(StationaryModel, TracesAtLargeOrdersMatchTheInverseTraces)
{
    for (const Covariance &c : {fgn(70000, 0.8), fgn(20000, 0.6), exponential(5000, 0.1, 2.0)}) {
        Holder h;
        ASSERT_EQ(create(h.m, c).error, ModelError::none);
        core::ToeplitzInverse t{};
        // Built from the model's own acf and x, so a difference in the traces comes from how they
        // are summed, not from another solution.
        ASSERT_TRUE(core::toeplitz_inverse_init(t, h.m.acf, h.m.x, nullptr, c.N).ok);
        for (uint32_t i = 0; i < c.p; ++i) {
            const double want = core::trace_inverse_times(t, c.dacf.data() + static_cast<size_t>(c.N) * i);
            // At N = 70000 log2 N is about 16.1, which gives a relative tolerance of about
            // 2.3e-13.
            const double tol = 64 * 2.2e-16 * std::log2(static_cast<double>(c.N));
            EXPECT_LE(std::fabs(h.m.trace[i] - want), tol * std::fabs(want))
                << "N = " << c.N << ", parameter " << i << ": " << h.m.trace[i] << " vs " << want;
        }
        // This inverse has no Holder. The loop above uses EXPECT, which does not return, so a
        // wrong trace still reaches the free.
        core::toeplitz_inverse_free(t);
    }
}

TEST(StationaryModel, RestoredModelGivesTheSameBitsAndChecksum)
{
    // phi = e^-0.1 and, with exact (sliced) residuals, phi = e^-1e-4.
    for (const Covariance &c : {exponential(40, 0.1, 2.0), exponential(1500, 0.1, 2.0),
                                exponential(1500, 1e-4, 2.0)}) {
        const uint32_t N = c.N;
        Holder a, b;
        ASSERT_EQ(create(a.m, c, true).error, ModelError::none);
        // Checked in both directions: e^-0.1 is about 0.905 and must give no slices, e^-1e-4 is
        // about 0.9999 and must give them. Otherwise the restore below could pass without meeting
        // the sliced residuals.
        EXPECT_EQ(a.m.slices != nullptr, c.acf[1] / c.acf[0] > 0.99) << N;
        const Model &m = a.m;
        ASSERT_EQ(stationary::model_restore(b.m, m.acf, N, m.dacf, m.p, m.d2acf, m.x, m.logdet, m.trace,
                                            m.trace_second, m.record).error,
                  ModelError::none);
        EXPECT_EQ(stationary::model_checksum(a.m), stationary::model_checksum(b.m));
        EXPECT_TRUE(same_bits(outputs(a.m, 2), outputs(b.m, 2)));
        // Repeated calls: the same bits.
        EXPECT_TRUE(same_bits(outputs(a.m, 2), outputs(a.m, 2)));
        // A changed state changes the checksum.
        const uint64_t before = stationary::model_checksum(b.m);
        // The smallest possible change, one unit in the last place of one entry, must already show
        // in the checksum.
        b.m.x[N / 2] = std::nextafter(b.m.x[N / 2], 1e300);
        EXPECT_NE(stationary::model_checksum(b.m), before);
        // Undone from a's copy, so the test relies on the two models holding separate x arrays;
        // the checksum must then be back at its old value before the trace is tried.
        b.m.x[N / 2] = a.m.x[N / 2];
        // Parameter 1 is the scale s, so its trace is N / s, 20 for N = 40. Neighbouring doubles
        // there lie about 3.6e-15 apart, so adding 1e-300 rounds back to the same value.
        b.m.trace[1] += 1e-300;
        EXPECT_EQ(stationary::model_checksum(b.m), before);  // below the trace's last bit
        b.m.trace[1] = std::nextafter(b.m.trace[1], 1e300);
        EXPECT_NE(stationary::model_checksum(b.m), before);
    }
}

}  // namespace
