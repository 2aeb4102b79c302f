// Hostile inputs through the gateway of every module: array headers that
// claim sizes no allocator can meet (over no data at all, so that any read
// before the allocation fails would crash the test), empty inputs of every
// shape, n = 0 and n = 1, and NaN, +Inf and -Inf in every position of the
// generator and the vectors. Each call either ends in a clear message or
// returns results of the documented sizes whose non-finite values are those
// the recursion implies:
//   - a NaN in a loaded generator row that becomes a pivot row (row j < S)
//     reaches every entry of the pivot column of step j, and from there every
//     result: all of them are NaN;
//   - a first generator row of zeros makes the first pivot 0 and e = -Inf, so
//     the next generator is 0*(-Inf) = NaN throughout: with two or more steps
//     every result is NaN;
//   - n = 0 makes every pivot 0: every entry of every result is NaN or +-Inf;
//   - a NaN (Inf) in an element of input 2 or 3 that the kernel reads makes
//     every entry of the results that depend on that input NaN (non-finite;
//     but input 3 divides, and 1/Inf = 0 scales them to zeros) and leaves
//     the others as they were, bit for bit;
//   - values in rows or elements the kernel never reads change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "alloc_control.h"
#include "robust_support.h"

namespace {

using module_table::Family;
using module_table::Module;

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf_value = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- huge sizes

// Requests above this fail in these tests: the counting allocator's ceiling,
// or the sanitizer's max_allocation_size_mb (set by the sanitizer presets).
constexpr uint64_t ceiling = uint64_t{1} << 30;

// Whether an allocation of far more than the ceiling is refused here; if it
// were granted, a module could go on to read the missing data.
bool huge_requests_fail()
{
    if (alloc_control::available()) return true;
    // 8 GiB, or on a 32-bit target the largest object there can be (2 GiB).
    const uint64_t probe = std::min<uint64_t>(uint64_t{8} << 30, PTRDIFF_MAX);
    void *p = std::malloc(static_cast<size_t>(probe));
    std::free(p);
    return p == nullptr;
}

struct HugeCase {
    const char *what;
    int N, n;
    uint64_t at_least;  // the refused request is at least this many bytes
};

const HugeCase huge_cases[] = {
    {"N = 2^31-1, n = 1", INT_MAX, 1, ceiling},
    {"N = 2^31-1, n = 0: only the pivot column is large", INT_MAX, 0, ceiling},
    {"N*n = 2^32 does not fit a 32-bit count", 65536, 65536, uint64_t{1} << 35},
    {"n = 2^31-1 columns of one row", 1, INT_MAX, uint64_t{8} * INT_MAX},
    {"N*n*8 does not fit 64 bits", INT_MAX, INT_MAX, UINT64_MAX},
};

// The byte count in an "Out of memory: ..." message, or 0.
uint64_t bytes_named(const std::string &error)
{
    const std::string prefix = "Out of memory: ";
    if (error.compare(0, prefix.size(), prefix) != 0) return 0;
    const size_t digits = error.find_first_of("0123456789");
    return digits == std::string::npos ? 0 : std::strtoull(error.c_str() + digits, nullptr, 10);
}

class HugeSizes : public ::testing::TestWithParam<Module> {};

TEST_P(HugeSizes, FailToAllocateBeforeAnythingIsRead)
{
    if (!huge_requests_fail()) GTEST_SKIP() << "this allocator grants 8 GiB at once";
    const Module &m = GetParam();
    const host_call::LoadedModule &module = robust::loaded(m.name);
    for (const HugeCase &c : huge_cases) {
        // Predictions: K = N - 1, so that there are no result rows and the
        // generator's scratch is what fails (K = 0 for a single row).
        const int K = m.family == Family::predict ? (c.N > 1 ? c.N - 1 : 0) : 0;
        const uint32_t N = static_cast<uint32_t>(c.N);
        const int second = m.family == Family::predict
                               ? K
                               : static_cast<int>(module_table::elements_read(m.family, 2, N));
        for (const int nlhs : {m.results, 0}) {
            SCOPED_TRACE(std::string(m.name) + ", " + c.what + ", nlhs " + std::to_string(nlhs));
            host_call::Inputs in;
            in.fake(c.N, c.n);
            in.fake(second, 1);
            if (m.inputs == 3) in.fake(1, 1);
            alloc_control::Tally tally;
            const host_call::Outcome out = host_call::call(
                module.entry(), nlhs, in.list(), [] { alloc_control::open({0, ceiling}); },
                [&] { tally = alloc_control::close(); });
            ASSERT_FALSE(out.returned) << "a call over missing data returned";
            const uint64_t bytes = bytes_named(out.error);
            EXPECT_GT(bytes, ceiling) << out.error;
            // With results of a size that can be had, the generator's scratch
            // is what fails.
            uint64_t largest_result = 0;
            for (uint32_t rows : module_table::result_rows(m.family, N, static_cast<uint32_t>(K)))
                largest_result = std::max<uint64_t>(largest_result, 8ull * rows);
            if (largest_result <= ceiling) {
                EXPECT_GE(bytes, c.at_least) << out.error;
            }
            EXPECT_EQ(out.arrays_left, 0);
            EXPECT_EQ(alloc_control::outstanding(), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModule, HugeSizes, ::testing::ValuesIn(module_table::modules()),
                         [](const ::testing::TestParamInfo<Module> &p) {
                             return std::string(p.param.name);
                         });

// ---------------------------------------------------------- call machinery

struct Shape {
    int rows, cols;
};

std::vector<double> nonzero_values(size_t count, std::mt19937_64 &rng)
{
    std::vector<double> v(count);
    for (double &x : v) x = 0.5 + robust::uniform(rng, 0, 1);
    return v;
}

host_call::Outcome run(const Module &m, const robust::Data &d, int nlhs)
{
    host_call::Inputs in;
    const std::vector<const mxArray *> prhs = robust::make_inputs(in, m, d);
    return host_call::call(robust::loaded(m.name).entry(), nlhs, prhs);
}

bool all_of(const host_call::Outcome &out, bool (*test)(double))
{
    for (const host_call::Result &r : out.slots)
        for (double x : r.data)
            if (!test(x)) return false;
    return true;
}

bool is_nan(double x) { return std::isnan(x); }
bool is_non_finite(double x) { return !std::isfinite(x); }
bool is_zero(double x) { return x == 0.0; }

// ------------------------------------------------------------ empty shapes

class SmallAndEmpty : public ::testing::TestWithParam<Module> {};

// Every combination of empty and tiny shapes gives a message naming the
// input, or results of the documented sizes: zeros when no step runs,
// non-finite values when steps run with n = 0.
TEST_P(SmallAndEmpty, EmptyInputsOfEveryShape)
{
    const Module &m = GetParam();
    std::mt19937_64 rng = robust::seeded_rng(m.name);
    const Shape generators[] = {{0, 0}, {0, 1}, {0, 4}, {1, 0}, {4, 0}, {9, 0},
                                {1, 1}, {2, 2}, {3, 1}, {5, 2}};
    const Shape seconds[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {4, 1}, {1, 4}};
    const Shape thirds[] = {{0, 0}, {0, 1}, {1, 1}};
    for (const Shape &g : generators)
        for (const Shape &s : seconds)
            for (const Shape &t : thirds) {
                if (m.inputs == 2 && (t.rows != 1 || t.cols != 1)) continue;
                SCOPED_TRACE(std::string(m.name) + ": " + std::to_string(g.rows) + "x" +
                             std::to_string(g.cols) + ", " + std::to_string(s.rows) + "x" +
                             std::to_string(s.cols) + ", " + std::to_string(t.rows) + "x" +
                             std::to_string(t.cols));
                const uint32_t N = static_cast<uint32_t>(g.rows);
                const uint32_t K = static_cast<uint32_t>(s.rows);
                host_call::Inputs in;
                in.exact(g.rows, g.cols, nonzero_values(static_cast<size_t>(g.rows) * g.cols, rng));
                in.exact(s.rows, s.cols, nonzero_values(static_cast<size_t>(s.rows) * s.cols, rng));
                if (m.inputs == 3)
                    in.exact(t.rows, t.cols, nonzero_values(static_cast<size_t>(t.rows) * t.cols, rng));
                const host_call::Outcome out =
                    host_call::call(robust::loaded(m.name).entry(), m.results, in.list());
                EXPECT_EQ(out.arrays_left, 0);

                const bool short2 = static_cast<uint32_t>(s.rows * s.cols) <
                                    module_table::elements_read(m.family, 2, N);
                const bool short3 = m.inputs == 3 && t.rows * t.cols < 1;
                const bool k_too_large = m.family == Family::predict && K >= N;
                if (short2 || k_too_large) {
                    ASSERT_FALSE(out.returned);
                    EXPECT_EQ(out.error.compare(0, 8, "Input 2 "), 0) << out.error;
                    continue;
                }
                if (short3) {
                    ASSERT_FALSE(out.returned);
                    EXPECT_EQ(out.error.compare(0, 8, "Input 3 "), 0) << out.error;
                    continue;
                }
                ASSERT_TRUE(robust::sized_as_documented(out, m, N, K));
                if (module_table::steps(m.family, N, K) == 0) {
                    EXPECT_TRUE(all_of(out, is_zero)) << "no step ran, yet a result is not 0";
                } else if (g.cols == 0) {
                    EXPECT_TRUE(all_of(out, is_non_finite)) << "every pivot is 0 with n = 0";
                }
            }
}

INSTANTIATE_TEST_SUITE_P(EveryModule, SmallAndEmpty, ::testing::ValuesIn(module_table::modules()),
                         [](const ::testing::TestParamInfo<Module> &p) {
                             return std::string(p.param.name);
                         });

std::vector<Module> proper_modules()
{
    std::vector<Module> proper;
    for (const Module &m : module_table::modules())
        if (m.proper) proper.push_back(m);
    return proper;
}

class ProperVariant : public ::testing::TestWithParam<Module> {};

// With fewer than two columns the rotation is undefined and left out: a
// proper variant gives its plain variant's results to the bit.
TEST_P(ProperVariant, WithFewerThanTwoColumnsIsThePlainOne)
{
    const Module &m = GetParam();
    std::mt19937_64 rng = robust::seeded_rng(m.name);
    const Module *plain = nullptr;
    for (const Module &other : module_table::modules())
        if (other.name == module_table::plain_of(m)) plain = &other;
    ASSERT_NE(plain, nullptr);
    for (const uint32_t n : {0u, 1u})
        for (const uint32_t N : {1u, 7u, 12u, 25u}) {
            SCOPED_TRACE(std::string(m.name) + ", N " + std::to_string(N) + ", n " +
                         std::to_string(n));
            const robust::Data d = robust::random_data(N, n, robust::second_rows(m, N), rng);
            const host_call::Outcome proper = run(m, d, m.results);
            const host_call::Outcome base = run(*plain, d, m.results);
            ASSERT_TRUE(robust::sized_as_documented(proper, m, N, d.rows2));
            ASSERT_TRUE(robust::sized_as_documented(base, *plain, N, d.rows2));
            for (size_t i = 0; i < base.slots.size(); ++i)
                EXPECT_TRUE(robust::same_bits(proper.slots[i], base.slots[i])) << "result " << i + 1;
        }
}

INSTANTIATE_TEST_SUITE_P(EveryProperModule, ProperVariant, ::testing::ValuesIn(proper_modules()),
                         [](const ::testing::TestParamInfo<Module> &p) {
                             return std::string(p.param.name);
                         });

// ----------------------------------------------------------- non-finite data

class NonFinite : public ::testing::TestWithParam<Module> {};

struct Layout {
    uint32_t N, n;
};
const Layout layouts[] = {{12, 4}, {13, 3}, {9, 2}};

TEST_P(NonFinite, EveryGeneratorPosition)
{
    const Module &m = GetParam();
    std::mt19937_64 rng = robust::seeded_rng(m.name);
    for (const Layout &lay : layouts) {
        const robust::Data clean_data =
            robust::random_data(lay.N, lay.n, robust::second_rows(m, lay.N), rng);
        const uint32_t K = clean_data.rows2;
        const uint32_t S = module_table::steps(m.family, lay.N, K);
        const uint32_t Z = module_table::last_loaded_row(m.family, lay.N);
        const host_call::Outcome clean = run(m, clean_data, m.results);
        ASSERT_TRUE(robust::sized_as_documented(clean, m, lay.N, K));
        for (uint32_t r = 0; r < lay.N; ++r)
            for (uint32_t l = 0; l < lay.n; ++l)
                for (const double bad : {nan_value, inf_value, -inf_value}) {
                    SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(lay.N) + "x" +
                                 std::to_string(lay.n) + ", " + std::to_string(bad) +
                                 " at row " + std::to_string(r) + ", column " +
                                 std::to_string(l));
                    robust::Data d = clean_data;
                    d.G[r + static_cast<size_t>(l) * lay.N] = bad;
                    const host_call::Outcome out = run(m, d, m.results);
                    ASSERT_TRUE(robust::sized_as_documented(out, m, lay.N, K));
                    if (r > Z) {
                        for (size_t i = 0; i < out.slots.size(); ++i)
                            EXPECT_TRUE(robust::same_bits(out.slots[i], clean.slots[i]))
                                << "an unread row changed result " << i + 1;
                    } else if (r < S && std::isnan(bad)) {
                        EXPECT_TRUE(all_of(out, is_nan)) << "a NaN pivot row left a number";
                    }
                }
    }
}

TEST_P(NonFinite, ZeroFirstRowMakesEveryResultNaN)
{
    const Module &m = GetParam();
    std::mt19937_64 rng = robust::seeded_rng(m.name);
    for (const Layout &lay : layouts) {
        robust::Data d = robust::random_data(lay.N, lay.n, robust::second_rows(m, lay.N), rng);
        if (module_table::steps(m.family, lay.N, d.rows2) < 2) continue;
        SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(lay.N) + "x" +
                     std::to_string(lay.n));
        for (uint32_t l = 0; l < lay.n; ++l) d.G[static_cast<size_t>(l) * lay.N] = 0.0;
        const host_call::Outcome out = run(m, d, m.results);
        ASSERT_TRUE(robust::sized_as_documented(out, m, lay.N, d.rows2));
        EXPECT_TRUE(all_of(out, is_nan));
    }
}

TEST_P(NonFinite, EveryVectorPosition)
{
    const Module &m = GetParam();
    std::mt19937_64 rng = robust::seeded_rng(m.name);
    for (const Layout &lay : layouts) {
        // Two elements more than the kernel reads, to see that they are not.
        robust::Data clean_data =
            robust::random_data(lay.N, lay.n, robust::second_rows(m, lay.N) + 2, rng);
        if (m.family == Family::predict) clean_data = robust::random_data(lay.N, lay.n, 4, rng);
        const uint32_t K = clean_data.rows2;
        const host_call::Outcome clean = run(m, clean_data, m.results);
        ASSERT_TRUE(robust::sized_as_documented(clean, m, lay.N, K));
        for (int input = 2; input <= m.inputs; ++input) {
            const uint32_t reads = module_table::elements_read(m.family, input, lay.N);
            const size_t count = input == 2 ? clean_data.second.size() : clean_data.third.size();
            for (size_t i = 0; i < count; ++i)
                for (const double bad : {nan_value, inf_value, -inf_value}) {
                    SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(lay.N) + "x" +
                                 std::to_string(lay.n) + ", " + std::to_string(bad) +
                                 " at element " + std::to_string(i) + " of input " +
                                 std::to_string(input));
                    robust::Data d = clean_data;
                    (input == 2 ? d.second : d.third)[i] = bad;
                    const host_call::Outcome out = run(m, d, m.results);
                    ASSERT_TRUE(robust::sized_as_documented(out, m, lay.N, K));
                    for (size_t r = 0; r < out.slots.size(); ++r) {
                        const bool read = i < reads;
                        if (read && module_table::depends_on(m.family, input, static_cast<int>(r))) {
                            const std::vector<double> &before = clean.slots[r].data;
                            const std::vector<double> &after = out.slots[r].data;
                            for (size_t e = 0; e < after.size(); ++e) {
                                if (std::isnan(bad)) {
                                    EXPECT_TRUE(std::isnan(after[e])) << "result " << r + 1;
                                } else if (input == 3) {
                                    // Input 3 divides: 1/(+-Inf) = +-0 scales finite terms to 0.
                                    if (std::isfinite(before[e])) {
                                        EXPECT_EQ(after[e], 0.0) << "result " << r + 1;
                                    }
                                } else {
                                    EXPECT_FALSE(std::isfinite(after[e])) << "result " << r + 1;
                                }
                            }
                        } else {
                            EXPECT_TRUE(robust::same_bits(out.slots[r], clean.slots[r]))
                                << "result " << r + 1 << " changed";
                        }
                    }
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModule, NonFinite, ::testing::ValuesIn(module_table::modules()),
                         [](const ::testing::TestParamInfo<Module> &p) {
                             return std::string(p.param.name);
                         });

}  // namespace
