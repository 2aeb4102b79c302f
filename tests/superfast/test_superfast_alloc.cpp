// Allocation failure: every allocation the engine and the FFT make is
// refused in turn; each refusal is reported with the bytes requested and
// leaves nothing allocated. Through the counting allocator of the robustness
// tests (skipped where it is not available: sanitizers, Windows).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "alloc_control.h"
#include "core/fft.h"
#include "core/superfast_schur.h"
#include "toeplitz_cases.h"

namespace {

using namespace superfast_test;

TEST(SuperfastAlloc, EveryRefusedAllocationIsReportedAndFreesEverything)
{
    if (!alloc_control::available()) GTEST_SKIP() << "no counting allocator in this build";
    for (uint32_t m : {1u, 2u, 70u, 1000u}) {
        const Column a = ar1(m, 0.9);
        std::vector<double> x(m), pivots(m);
        core::ToeplitzFactors f{};
        // The number of requests of a successful call.
        alloc_control::open(alloc_control::Window{});
        ASSERT_TRUE(core::superfast_toeplitz(a.data(), m, &f, x.data(), pivots.data(), 16).ok);
        const uint64_t requests = alloc_control::close().requests;
        ASSERT_GT(requests, 0u);
        EXPECT_EQ(alloc_control::outstanding(), 0u);
        const double logdet = f.logdet;
        for (uint64_t k = 1; k <= requests; ++k) {
            SCOPED_TRACE(testing::Message() << "m = " << m << ", request " << k << " of " << requests);
            alloc_control::open(alloc_control::Window{k, UINT64_MAX});
            const core::ScratchStatus s =
                core::superfast_toeplitz(a.data(), m, &f, x.data(), pivots.data(), 16);
            const alloc_control::Tally t = alloc_control::close();
            if (!t.failed) continue;  // a request made by FFTW's planner is not ours to see
            EXPECT_FALSE(s.ok);
            EXPECT_GT(s.requested_bytes, 0u);
            EXPECT_EQ(alloc_control::outstanding(), 0u);
        }
        // And the call still works afterwards.
        ASSERT_TRUE(core::superfast_toeplitz(a.data(), m, &f, x.data(), pivots.data(), 16).ok);
        EXPECT_EQ(f.logdet, logdet);
    }
}

// A request larger than any object is refused before the allocator sees it.
TEST(SuperfastAlloc, OversizedRequestsFailCleanly)
{
    EXPECT_EQ(core::fft_alloc(UINT64_MAX / 4), nullptr);
    core::FftPlan *plan = reinterpret_cast<core::FftPlan *>(1);
    EXPECT_FALSE(core::fft_plan_create(0, &plan).ok);
    EXPECT_EQ(plan, nullptr);
}

}  // namespace
