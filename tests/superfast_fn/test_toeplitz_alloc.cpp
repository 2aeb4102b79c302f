// Allocation failure in toeplitz_terms, toeplitz_score and toeplitz_loglik: a clean call
// counts the allocations made on its thread (the module's scratch, the FFT's
// buffers and the plans not kept from an earlier call, the host's result
// arrays); then the call is repeated
// with the k-th allocation refused, for every k. Each must end in
// mexErrMsgTxt with an "Out of memory: " message, leave no block allocated
// and no host array alive, and the next call must give the clean results bit
// for bit. Orders on every path: Levinson-Durbin with direct residuals (5),
// with FFT residuals (700), the superfast engine (1500). FFTW's own aligned
// blocks (posix_memalign) are not counted: FFTW's planner is not ours to
// fail. Skipped where the counting allocator is not in effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "alloc_control.h"
#include "host_call.h"

namespace {

std::vector<double> column(int m, double phase)
{
    std::vector<double> v(m);
    for (int i = 0; i < m; ++i) v[i] = i == 0 ? 2.0 : 0.9 * std::sin(0.3 * i + phase) / (1.0 + i);
    return v;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Module {
    const char *name;
    int inputs, results;
};

TEST(ToeplitzAllocation, EveryRefusedAllocationEndsTheCallCleanly)
{
    if (!alloc_control::available()) GTEST_SKIP() << "the counting allocator is not in effect here";
    for (const Module &mod : {Module{"toeplitz_terms", 2, 7}, Module{"toeplitz_score", 3, 10},
                              Module{"toeplitz_loglik", 2, 4}}) {
        const host_call::LoadedModule module(std::string(MEXSCHUR_STAGE_DIR) + "/" + mod.name +
                                             MEXSCHUR_MEX_SUFFIX);
        for (const int m : {5, 700, 1500}) {
            for (const int nlhs : {mod.results, 1}) {
                SCOPED_TRACE(std::string(mod.name) + ", m = " + std::to_string(m) +
                             ", nlhs = " + std::to_string(nlhs));
                host_call::Inputs inputs;
                std::vector<const mxArray *> prhs;
                for (int i = 0; i < mod.inputs; ++i)
                    prhs.push_back(inputs.exact(m, 1, column(m, 0.5 * i)));
                alloc_control::Tally clean_tally;
                const auto run = [&](const alloc_control::Window &w, alloc_control::Tally &t) {
                    return host_call::call(module.entry(), nlhs, prhs, [&] { alloc_control::open(w); },
                                           [&] { t = alloc_control::close(); });
                };
                // The FFT plans a call makes are kept for the process
                // (core/fft_fftw.cpp): the first call makes them, the
                // counted one finds them.
                ASSERT_TRUE(run({}, clean_tally).returned);
                const host_call::Outcome clean = run({}, clean_tally);
                ASSERT_TRUE(clean.returned) << clean.error;
                ASSERT_EQ(alloc_control::outstanding(), 0u) << "a clean call leaked";
                ASSERT_GT(clean_tally.requests, 0u);
                for (uint64_t k = 1; k <= clean_tally.requests; ++k) {
                    SCOPED_TRACE("allocation " + std::to_string(k) + " of " +
                                 std::to_string(clean_tally.requests) + " refused");
                    alloc_control::Tally tally;
                    const host_call::Outcome out = run({k, UINT64_MAX}, tally);
                    ASSERT_TRUE(tally.failed);
                    ASSERT_FALSE(out.returned) << "the call returned although an allocation failed";
                    EXPECT_EQ(out.error.rfind("Out of memory: ", 0), 0u) << out.error;
                    EXPECT_NE(out.error.find(" bytes"), std::string::npos) << out.error;
                    EXPECT_EQ(alloc_control::outstanding(), 0u) << "blocks left allocated";
                    EXPECT_EQ(out.arrays_left, 0) << "host arrays left alive";
                }
                alloc_control::Tally again_tally;
                const host_call::Outcome again = run({}, again_tally);
                ASSERT_TRUE(again.returned);
                for (size_t i = 0; i < clean.slots.size(); ++i)
                    EXPECT_TRUE(same_bits(again.slots[i].data, clean.slots[i].data)) << "result " << i + 1;
            }
        }
    }
}

}  // namespace
