// Every result of the model on a few fixed cases (both routes, both Fisher
// convolutions, the Hessian, solves, forecasts), as one vector of doubles:
// what the determinism test compares bit for bit across calls, processes and
// thread settings.
#ifndef MEXSCHUR_TESTS_STATIONARY_MODEL_DIGEST_H
#define MEXSCHUR_TESTS_STATIONARY_MODEL_DIGEST_H

#include <vector>

#include "model_cases.h"
#include "stationary/model.h"

namespace model_digest {

// Builds one model for each of four fixed cases, runs the queries on it in a fixed order, and
// appends their results to one vector. A case's outputs share the zero-filled buffer r, which the
// pointer at walks block by block, with the log-determinant added last. If a model cannot be
// created, the whole result is an empty vector.
inline std::vector<double> results()
{
    using stationary::FisherConvolution;
    using stationary::ModelRoute;
    std::vector<double> out;
    struct Case {
        model_cases::Covariance c;
        bool second;
        stationary::ModelOptions o;
    };
    const Case cases[] = {
        {model_cases::exponential(300, 0.05, 2.0), true, {ModelRoute::automatic, 1000, FisherConvolution::fft}},
        {model_cases::exponential(300, 0.05, 2.0), true, {ModelRoute::automatic, 1000, FisherConvolution::direct}},
        {model_cases::fgn(3000, 0.9), false, {ModelRoute::automatic, 1000, FisherConvolution::fft}},
        {model_cases::gaussian(1500, 3.0, 1e-6), false, {ModelRoute::superfast, 1000, FisherConvolution::fft}},
    };
    for (const Case &k : cases) {
        const model_cases::Covariance &c = k.c;
        stationary::Model m;
        if (stationary::model_create_with(m, c.acf.data(), c.N, c.dacf.data(), c.p,
                                          k.second ? c.d2acf.data() : nullptr, k.o).error !=
            stationary::ModelError::none)
            return {};
        const uint32_t N = c.N, p = c.p, kk = 2;
        const std::vector<double> e = model_cases::data(N, kk);
        // In order: log-likelihood, gradient, Fisher, Hessian, solution, 3 x kk = 6 forecasts,
        // then 3 kk slots of which the 3 variances use the first half. With N = 300 and p = 2 that
        // is 1 + 2 + 8 + 600 + 6 + 6 = 623.
        std::vector<double> r(1 + p + 2 * p * p + N * kk + 6 + 3 * kk);
        double *at = r.data();
        stationary::model_loglik(m, e.data(), kk, nullptr, at, at + 1);
        at += 1 + p;
        stationary::model_fisher(m, nullptr, kk, at);
        at += p * p;
        // A case without second derivatives keeps zeros here; the pointer still moves on, so the
        // layout is the same.
        if (k.second) stationary::model_hessian(m, e.data(), kk, nullptr, nullptr, at);
        at += p * p;
        stationary::model_solve(m, e.data(), kk, at);
        at += N * kk;
        const double ahead[3] = {c.acf[N - 1] * 0.5, c.acf[N - 1] * 0.25, c.acf[N - 1] * 0.125};
        stationary::model_forecast(m, e.data(), kk, ahead, 3, at, at + 3 * kk);
        r.push_back(m.logdet);
        out.insert(out.end(), r.begin(), r.end());
        stationary::model_free(m);
    }
    return out;
}

}  // namespace model_digest

#endif
