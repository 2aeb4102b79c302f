// The same fixed case on the three targets: every module called through each
// target's own mexcall (record.cmake, one CTest test per target), and the
// records compared here against the x86-64 one.
//
// What must agree exactly: the calls, their exit statuses, the messages and
// the size of every result. Values: every target runs the same IEEE double
// operations in the same order (SSE2 on the 32-bit targets too, no fused
// multiply-add), so every result that takes no logarithm must agree to the
// bit; the logarithm is computed differently (x87 fyl2x on Windows, the C
// library's log on Linux), within an ulp of the exact value. Tolerance for
// any difference:
//   |a - b| <= N * eps * kappa * scale,   N = 24, kappa = 1e4,
// where scale is the largest magnitude in that result and kappa bounds the
// condition of the blocks the kernels invert in this case (the largest, 5e3,
// is that of the leading 12 rows under the three-block shift).
//
// The Toeplitz functions (three orders) take the same bits on glnx86 as on
// x86-64 in every result, ln|det A| included: the same FFTW (built with SSE2
// arithmetic for i386, tools/build-fftw-i386.sh) and a logarithm of their
// own (core/portable_log.h) in place of the C library's, whose last bit
// differs between the two on about 1 argument in 4000. The
// Windows build has an FFT of its own (core/fft_radix2.cpp), which rounds
// differently: there every result is held to
//   |a - b| <= 16 log2(4m) eps kappa * scale,   kappa = 100,
// the rounding of the FFT products (16 log2 L eps, the guard's limit for the
// transform length L < 4m) times the condition of the cases (fGn H = 0.7 and
// AR(1) 0.6 correlations, below 100).
//
// The records of the other targets are written by their own test runs
// (test.sh runs them first). A missing one is skipped, unless
// MEXSCHUR_REQUIRE_ALL_TARGETS is set, as test.sh does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/text_format.h"

namespace {

struct Call {
    std::string title;  // "<module> --nlhs K <inputs>"
    std::string status;
    std::string message;
    std::vector<mexhost::Matrix> results;
};

struct Record {
    std::string arch;
    bool found = false;
    std::vector<Call> calls;
};

Record read_record(const std::string &arch)
{
    Record record;
    record.arch = arch;
    std::ifstream in(std::string(MEXSCHUR_CROSS_TARGET_DIR) + "/" + arch + ".txt");
    if (!in) return record;
    record.found = true;

    std::vector<std::string> bodies;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            record.calls.push_back(Call{line.substr(3), "", "", {}});
            bodies.emplace_back();
        } else if (!record.calls.empty() && line.rfind("status ", 0) == 0) {
            record.calls.back().status = line.substr(7);
        } else if (!record.calls.empty() && line.rfind("message ", 0) == 0) {
            record.calls.back().message = line.substr(8);
        } else if (!bodies.empty()) {
            bodies.back() += line + "\n";
        }
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        std::istringstream body(bodies[i]);
        record.calls[i].results = mexhost::read_matrices(body, arch + ": " + record.calls[i].title);
    }
    return record;
}

class CrossTarget : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite() { reference_ = new Record(read_record("glnxa64")); }
    static void TearDownTestSuite()
    {
        delete reference_;
        reference_ = nullptr;
    }

    // The record of the target under test, or a skip/failure if there is none.
    void SetUp() override
    {
        ASSERT_TRUE(reference_->found) << "no record of glnxa64 in " MEXSCHUR_CROSS_TARGET_DIR;
        ASSERT_FALSE(reference_->calls.empty());
        other_ = read_record(GetParam());
        if (!other_.found) {
            if (std::getenv("MEXSCHUR_REQUIRE_ALL_TARGETS"))
                FAIL() << "no record of " << GetParam() << " in " MEXSCHUR_CROSS_TARGET_DIR;
            GTEST_SKIP() << "no record of " << GetParam() << " (its tests have not run)";
        }
    }

    static Record *reference_;
    Record other_;
};

Record *CrossTarget::reference_ = nullptr;

TEST_P(CrossTarget, SameCallsStatusesMessagesAndSizes)
{
    ASSERT_EQ(other_.calls.size(), reference_->calls.size());
    for (size_t i = 0; i < other_.calls.size(); ++i) {
        const Call &a = reference_->calls[i];
        const Call &b = other_.calls[i];
        SCOPED_TRACE(a.title);
        ASSERT_EQ(b.title, a.title);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.message, a.message);
        ASSERT_EQ(b.results.size(), a.results.size());
        for (size_t r = 0; r < a.results.size(); ++r) {
            EXPECT_EQ(b.results[r].rows, a.results[r].rows) << "result " << r + 1;
            EXPECT_EQ(b.results[r].cols, a.results[r].cols) << "result " << r + 1;
        }
    }
}

std::string module_of(const std::string &title) { return title.substr(0, title.find(' ')); }

bool is_toeplitz(const std::string &title) { return module_of(title).rfind("toeplitz_", 0) == 0; }

// Results that take the C library's (or on Windows the x87) logarithm:
// ln|det| of gen_terms(_proper) (result 5) and of gen_fastterms (result 1).
// No other result passes through it: the Toeplitz functions take
// core/portable_log.h's, the same bits on every target.
bool passes_through_log(const std::string &title, size_t result)
{
    const std::string module = module_of(title);
    return ((module == "gen_terms" || module == "gen_terms_proper") && result == 4) ||
           (module == "gen_fastterms" && result == 0);
}

// Every result that does not pass through log is the same to the bit on every
// target (a NaN matches a NaN: its payload is not part of the result); the
// Toeplitz functions' on the Linux targets only (Windows: another FFT).
TEST_P(CrossTarget, SameBitsExceptWhereALogarithmIsTaken)
{
    ASSERT_EQ(other_.calls.size(), reference_->calls.size());
    size_t compared = 0;
    for (size_t i = 0; i < other_.calls.size(); ++i) {
        const Call &a = reference_->calls[i];
        const Call &b = other_.calls[i];
        SCOPED_TRACE(a.title);
        ASSERT_EQ(b.results.size(), a.results.size());
        if (other_.arch == "win32" && is_toeplitz(a.title)) continue;
        for (size_t r = 0; r < a.results.size(); ++r) {
            if (passes_through_log(a.title, r)) continue;
            const std::vector<double> &x = a.results[r].data, &y = b.results[r].data;
            ASSERT_EQ(y.size(), x.size()) << "result " << r + 1;
            for (size_t k = 0; k < x.size(); ++k, ++compared)
                EXPECT_TRUE(std::memcmp(&x[k], &y[k], sizeof(double)) == 0 ||
                            (std::isnan(x[k]) && std::isnan(y[k])))
                    << "result " << r + 1 << " element " << k + 1 << ": "
                    << mexhost::format_number(x[k]) << " on glnxa64, "
                    << mexhost::format_number(y[k]) << " on " << other_.arch;
        }
    }
    EXPECT_GT(compared, 0u);
}

// How two records' values agree, over the results compared so far.
struct Agreement {
    size_t values = 0, identical = 0;
    double max_relative = 0;
};

// Result r of one call on both targets: every element the same bits (a NaN
// matches a NaN) or within tolerance relative to the largest magnitude in
// that result.
void compare_result(const std::vector<double> &x, const std::vector<double> &y, size_t r,
                    double tolerance, const std::string &arch, Agreement &agreement)
{
    ASSERT_EQ(y.size(), x.size()) << "result " << r + 1;
    double scale = 0;
    for (size_t k = 0; k < x.size(); ++k) scale = std::max({scale, std::fabs(x[k]), std::fabs(y[k])});
    for (size_t k = 0; k < x.size(); ++k) {
        ++agreement.values;
        if (std::memcmp(&x[k], &y[k], sizeof(double)) == 0 || (std::isnan(x[k]) && std::isnan(y[k]))) {
            ++agreement.identical;
            continue;
        }
        const double relative = std::fabs(x[k] - y[k]) / scale;
        agreement.max_relative = std::max(agreement.max_relative, relative);
        EXPECT_LE(relative, tolerance)
            << "result " << r + 1 << " element " << k + 1 << ": " << mexhost::format_number(x[k])
            << " on glnxa64, " << mexhost::format_number(y[k]) << " on " << arch;
    }
}

TEST_P(CrossTarget, SameValuesUpToRounding)
{
    const double N = 24, kappa = 1e4;
    const double tolerance = N * std::numeric_limits<double>::epsilon() * kappa;

    ASSERT_EQ(other_.calls.size(), reference_->calls.size());
    Agreement agreement;
    for (size_t i = 0; i < other_.calls.size(); ++i) {
        const Call &a = reference_->calls[i];
        const Call &b = other_.calls[i];
        SCOPED_TRACE(a.title);
        ASSERT_EQ(b.results.size(), a.results.size());
        for (size_t r = 0; r < a.results.size(); ++r)
            compare_result(a.results[r].data, b.results[r].data, r, tolerance, other_.arch, agreement);
    }
    std::cout << other_.arch << " against glnxa64: " << agreement.identical << " of "
              << agreement.values << " values identical to the bit, largest relative difference "
              << agreement.max_relative << " (tolerance " << tolerance << ")\n";
    RecordProperty("identical_values", static_cast<int>(agreement.identical));
    RecordProperty("values", static_cast<int>(agreement.values));
    RecordProperty("max_relative_difference", std::to_string(agreement.max_relative));
}

// The Toeplitz functions' results within the rounding of the FFT products.
TEST_P(CrossTarget, ToeplitzResultsWithinTheFftRounding)
{
    const double kappa = 100;
    ASSERT_EQ(other_.calls.size(), reference_->calls.size());
    Agreement agreement;
    double tolerance_at_most = 0;
    for (size_t i = 0; i < other_.calls.size(); ++i) {
        const Call &a = reference_->calls[i];
        const Call &b = other_.calls[i];
        if (!is_toeplitz(a.title) || a.results.empty()) continue;
        SCOPED_TRACE(a.title);
        ASSERT_EQ(b.results.size(), a.results.size());
        // The order m: the digits that end the title (the last input, "tb<m>").
        const size_t digits = a.title.find_last_not_of("0123456789") + 1;
        const double m = std::stod(a.title.substr(digits));
        const double tolerance =
            16.0 * std::ceil(std::log2(4.0 * m)) * std::numeric_limits<double>::epsilon() * kappa;
        tolerance_at_most = std::max(tolerance_at_most, tolerance);
        for (size_t r = 0; r < a.results.size(); ++r)
            compare_result(a.results[r].data, b.results[r].data, r, tolerance, other_.arch, agreement);
    }
    EXPECT_GT(agreement.values, 0u);
    std::cout << other_.arch << " against glnxa64, Toeplitz functions: " << agreement.identical
              << " of " << agreement.values << " values identical to the bit, largest relative "
              << "difference " << agreement.max_relative << " (tolerance up to " << tolerance_at_most
              << ")\n";
}

INSTANTIATE_TEST_SUITE_P(Targets, CrossTarget, ::testing::Values("glnx86", "win32"),
                         [](const ::testing::TestParamInfo<const char *> &target) {
                             return std::string(target.param);
                         });

}  // namespace
