// Allocation failure at every point a call reaches. For every module and a
// table of sizes and result counts, a clean call counts the allocations made
// on its thread (the module's scratch and the host's arrays for the results);
// then the call is repeated once for every k, with the k-th allocation
// refused. Each must end in mexErrMsgTxt with an "Out of memory: " message
// that gives the size that was asked for, leave no block allocated and no
// host array alive, and the call after the sweep must give the clean results
// bit for bit. Then every mxCreateDoubleMatrix the gateway makes is failed
// through the host's switch, both by a NULL answer and by a host that ends
// the call from inside mxCreateDoubleMatrix: in the latter case the module
// must hold nothing of its own at that moment.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "alloc_control.h"
#include "robust_support.h"

namespace {

using module_table::Family;
using module_table::Module;

struct SizeCase {
    const char *what;
    uint32_t N, n;
    int nlhs;  // -1: the module's most
};

const SizeCase size_cases[] = {
    {"all results asked for", 12, 4, -1},
    {"no result asked for: the others are the gateway's own scratch", 13, 3, 0},
    {"one result, odd n", 14, 5, 1},
    {"n = 0: zero-length row buffer", 9, 0, -1},
    {"n = 1", 9, 1, -1},
    {"more steps", 60, 6, -1},
};

uint64_t total_points = 0;

std::string expected_host_message(uint64_t bytes)
{
    return "Out of memory: a result of " + std::to_string(bytes) + " bytes could not be created.";
}

struct Call {
    const Module &m;
    const host_call::LoadedModule &module;
    host_call::Inputs inputs;
    std::vector<const mxArray *> prhs;
    int nlhs;
    uint32_t N, K;

    Call(const Module &mod, const SizeCase &c, std::mt19937_64 &rng)
        : m(mod), module(robust::loaded(mod.name)), nlhs(c.nlhs < 0 ? mod.results : c.nlhs),
          N(c.N), K(robust::second_rows(mod, c.N))
    {
        prhs = robust::make_inputs(inputs, m, robust::random_data(c.N, c.n, K, rng));
    }

    host_call::Outcome run(const alloc_control::Window &w, alloc_control::Tally &tally) const
    {
        return host_call::call(
            module.entry(), nlhs, prhs, [&] { alloc_control::open(w); },
            [&] { tally = alloc_control::close(); });
    }

    // Slots created by the gateway through the host, in creation order.
    std::vector<uint32_t> host_result_rows() const
    {
        std::vector<uint32_t> rows = module_table::result_rows(m.family, N, K);
        rows.resize(static_cast<size_t>(nlhs > 1 ? nlhs : 1));
        return rows;
    }
};

// The message a refused request must produce, given who made it.
::testing::AssertionResult names_the_request(const std::string &error, const Call &call,
                                             const alloc_control::Tally &tally)
{
    if (call.module.contains(tally.failed_caller)) {
        const std::string bytes = std::to_string(tally.failed_bytes);
        if (error == "Out of memory: " + bytes + " bytes of scratch could not be allocated." ||
            error == "Out of memory: " + bytes + " bytes for a result could not be allocated.")
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the module asked for " << bytes << " bytes; message: " << error;
    }
    // Refused inside the host while it made a result array.
    for (uint32_t rows : call.host_result_rows())
        if (error == expected_host_message(8ull * rows)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a host allocation failed; message: " << error;
}

class AllocationFailure : public ::testing::TestWithParam<Module> {};

TEST_P(AllocationFailure, EveryRefusedAllocationEndsTheCallCleanly)
{
    if (!alloc_control::available()) GTEST_SKIP() << "the counting allocator is not in effect here";
    const Module &m = GetParam();
    std::mt19937_64 rng = robust::seeded_rng(m.name);
    for (const SizeCase &c : size_cases) {
        SCOPED_TRACE(std::string(m.name) + ", " + c.what);
        const Call call(m, c, rng);

        alloc_control::Tally clean_tally;
        const host_call::Outcome clean = call.run({}, clean_tally);
        ASSERT_TRUE(robust::sized_as_documented(clean, m, call.N, call.K));
        ASSERT_FALSE(clean_tally.failed);
        ASSERT_EQ(alloc_control::outstanding(), 0u) << "a clean call leaked";
        ASSERT_EQ(clean.arrays_left, 0);
        ASSERT_GT(clean_tally.requests, 0u);

        for (uint64_t k = 1; k <= clean_tally.requests; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " +
                         std::to_string(clean_tally.requests) + " refused");
            alloc_control::Tally tally;
            const host_call::Outcome out = call.run({k, UINT64_MAX}, tally);
            ++total_points;
            ASSERT_TRUE(tally.failed) << "the call made fewer allocations than the clean one";
            ASSERT_FALSE(out.returned) << "the call returned although an allocation failed";
            EXPECT_TRUE(names_the_request(out.error, call, tally));
            EXPECT_EQ(alloc_control::outstanding(), 0u) << "blocks left allocated";
            EXPECT_EQ(out.arrays_left, 0) << "host arrays left alive";
        }

        // Nothing of the failures stays behind: the next call is the clean one.
        alloc_control::Tally again_tally;
        const host_call::Outcome again = call.run({}, again_tally);
        ASSERT_TRUE(robust::sized_as_documented(again, m, call.N, call.K));
        EXPECT_EQ(again_tally.requests, clean_tally.requests);
        for (size_t i = 0; i < clean.slots.size(); ++i)
            EXPECT_TRUE(robust::same_bits(again.slots[i], clean.slots[i])) << "result " << i + 1;
    }
}

void host_ends_the_call() { mexErrMsgTxt("host: out of memory"); }

TEST_P(AllocationFailure, EveryFailedResultArrayEndsTheCallCleanly)
{
    const Module &m = GetParam();
    std::mt19937_64 rng = robust::seeded_rng(m.name);
    for (const SizeCase &c : size_cases) {
        SCOPED_TRACE(std::string(m.name) + ", " + c.what);
        const Call call(m, c, rng);
        const std::vector<uint32_t> rows = call.host_result_rows();
        for (size_t k = 1; k <= rows.size(); ++k) {
            for (const mxHostFailHandler handler : {static_cast<mxHostFailHandler>(nullptr),
                                                    &host_ends_the_call}) {
                SCOPED_TRACE("result " + std::to_string(k) +
                             (handler ? ", the host jumps out" : ", the host answers NULL"));
                alloc_control::Tally tally;
                const host_call::Outcome out = host_call::call(
                    call.module.entry(), call.nlhs, call.prhs,
                    [&] {
                        alloc_control::open({});
                        mxHostFailCreate(static_cast<long>(k), handler);
                    },
                    [&] {
                        mxHostFailCreate(0, nullptr);
                        tally = alloc_control::close();
                    });
                ++total_points;
                ASSERT_FALSE(out.returned);
                EXPECT_EQ(out.error, handler ? std::string("host: out of memory")
                                             : expected_host_message(8ull * rows[k - 1]));
                EXPECT_EQ(alloc_control::outstanding(), 0u) << "blocks left allocated";
                EXPECT_EQ(out.arrays_left, 0) << "host arrays left alive";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModule, AllocationFailure,
                         ::testing::ValuesIn(module_table::modules()),
                         [](const ::testing::TestParamInfo<Module> &p) {
                             return std::string(p.param.name);
                         });

// The figure for the record: how many failure points the sweeps tried.
class ReportPoints : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::printf("allocation-failure points tried: %llu\n",
                    static_cast<unsigned long long>(total_points));
    }
};
const auto *const report = ::testing::AddGlobalTestEnvironment(new ReportPoints);

}  // namespace
