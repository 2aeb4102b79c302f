// Allocation failure at every point of model_create and of every call on a
// model: the k-th request refused for every k (the counting allocator of
// tests/robustness), each must end with out_of_memory, leave no block
// behind, and a clean call after it must give the clean results bit for
// bit. Orders on the direct (40) and FFT (700) products and the superfast
// engine (1500). FFTW's own aligned blocks are not counted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "alloc_control.h"
#include "model_cases.h"
#include "stationary/model.h"

using stationary::Model;
using stationary::ModelError;

namespace {

// Runs call with the k-th allocation refused for k = 1, 2, .. until it
// succeeds; each refused run must report out_of_memory and hold nothing.
void every_refusal(const std::function<stationary::ModelStatus()> &call, const char *what)
{
    for (uint64_t k = 1;; ++k) {
        alloc_control::Window w;
        w.fail_at = k;
        alloc_control::open(w);
        const stationary::ModelStatus s = call();
        const alloc_control::Tally t = alloc_control::close();
        if (!t.failed) {
            EXPECT_NE(s.error, ModelError::out_of_memory) << what;
            EXPECT_GT(k, 1u) << what << ": allocates nothing";
            return;
        }
        EXPECT_EQ(s.error, ModelError::out_of_memory) << what << " refused at " << k;
        EXPECT_GT(s.detail, 0.0) << what;
        EXPECT_EQ(alloc_control::outstanding(), 0u) << what << " refused at " << k;
        ASSERT_LT(k, 200u) << what;
    }
}

TEST(StationaryAllocation, EveryRefusedAllocationEndsTheCallCleanly)
{
    if (!alloc_control::available()) GTEST_SKIP() << "no counting allocator in this build";
    for (uint32_t N : {40u, 700u, 1500u}) {
        SCOPED_TRACE(N);
        const model_cases::Covariance c = model_cases::exponential(N, 0.1, 1.0);
        const std::vector<double> e = model_cases::data(N, 2);
        every_refusal([&] {
            Model m;
            const stationary::ModelStatus s =
                stationary::model_create(m, c.acf.data(), N, c.dacf.data(), 2, c.d2acf.data());
            stationary::model_free(m);
            return s;
        }, "model_create");
        Model m;
        ASSERT_EQ(stationary::model_create(m, c.acf.data(), N, c.dacf.data(), 2, c.d2acf.data()).error,
                  ModelError::none);
        double ll0 = 0, ll = 0, g[2], F[4], H[4];
        std::vector<double> z(2 * static_cast<size_t>(N)), f(6), v(3);
        const double ahead[3] = {0.1, 0.05, 0.01};
        stationary::model_loglik(m, e.data(), 2, nullptr, &ll0, g);
        every_refusal([&] { return stationary::model_loglik(m, e.data(), 2, c.dacf.data(), &ll, g); }, "loglik");
        every_refusal([&] { return stationary::model_fisher(m, c.dacf.data(), 2, F); }, "fisher");
        every_refusal([&] { return stationary::model_hessian(m, e.data(), 2, c.dacf.data(), nullptr, H); }, "hessian");
        every_refusal([&] { return stationary::model_solve(m, e.data(), 2, z.data()); }, "solve");
        every_refusal([&] { return stationary::model_forecast(m, e.data(), 2, ahead, 3, f.data(), v.data()); }, "forecast");
        stationary::model_loglik(m, e.data(), 2, nullptr, &ll, g);
        EXPECT_EQ(std::memcmp(&ll, &ll0, sizeof ll), 0);
        stationary::model_free(m);
    }
}

}  // namespace
