// The logarithm and square root of core/inline_math.h, which the Windows
// modules compute with machine instructions instead of calling the C library:
// the logarithm against the C library's log over the whole range of doubles,
// both at the values that IEEE arithmetic fixes. Built for the 32-bit x86
// targets, where the header applies (it is the Windows modules' code; on
// Linux i386 the same instructions meet glibc's log).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/inline_math.h"
#include "support/random_matrices.h"

namespace {

using limits = std::numeric_limits<double>;

// Distance in units in the last place between two finite doubles of one sign.
uint64_t ulps_apart(double a, double b)
{
    int64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x > y ? static_cast<uint64_t>(x - y) : static_cast<uint64_t>(y - x);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random positive doubles: a mantissa in [1, 2) scaled by 2^k, k over the
// whole exponent range (subnormals included), and values within 2^-20 of 1,
// where log is small and its relative accuracy is hardest.
TEST(InlineMath, LogIsWithinAnUlpOfTheCLibrary)
{
    std::mt19937_64 rng = testing_support::seeded_rng("LogIsWithinAnUlpOfTheCLibrary");
    long identical = 0, count = 0;
    uint64_t worst = 0;
    double worst_x = 1;
    for (int i = 0; i < 400000; ++i) {
        const double x =
            i % 4 == 3
                ? 1.0 + testing_support::uniform(rng, -1.0, 1.0) * std::ldexp(1.0, -20)
                : std::ldexp(testing_support::uniform(rng, 1.0, 2.0),
                             static_cast<int>(testing_support::uniform(rng, -1074.0, 1024.0)));
        if (!(x > 0) || std::isinf(x)) continue;
        const double ours = core::log(x), theirs = std::log(x);
        ++count;
        if (same_bits(ours, theirs)) {
            ++identical;
            continue;
        }
        ASSERT_EQ(std::signbit(ours), std::signbit(theirs)) << "x = " << x;
        const uint64_t d = ulps_apart(ours, theirs);
        if (d > worst) {
            worst = d;
            worst_x = x;
        }
    }
    std::printf("%ld of %ld logarithms identical to the C library's, largest difference %llu ulp"
                " (at %.17g)\n",
                identical, count, static_cast<unsigned long long>(worst), worst_x);
    EXPECT_LE(worst, 1u) << "at x = " << worst_x;
}

TEST(InlineMath, LogAndSqrtAtTheValuesIeeeFixes)
{
    const double inf = limits::infinity();
    struct Case {
        double x, log, sqrt;
    };
    const Case cases[] = {
        {1.0, 0.0, 1.0},      {4.0, 2 * std::log(2.0), 2.0}, {0.0, -inf, 0.0},
        {-0.0, -inf, -0.0},   {inf, inf, inf},               {0.25, -2 * std::log(2.0), 0.5},
        {limits::max(), std::log(limits::max()), std::sqrt(limits::max())},
        {limits::denorm_min(), std::log(limits::denorm_min()), std::sqrt(limits::denorm_min())},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(same_bits(core::log(c.x), c.log)) << "log(" << c.x << ") = " << core::log(c.x);
        EXPECT_TRUE(same_bits(core::sqrt(c.x), c.sqrt))
            << "sqrt(" << c.x << ") = " << core::sqrt(c.x);
    }
    for (const double x : {-1.0, -inf, -limits::denorm_min(), limits::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(core::log(x))) << "log(" << x << ")";
        EXPECT_TRUE(std::isnan(core::sqrt(x))) << "sqrt(" << x << ")";
    }
}

}  // namespace
