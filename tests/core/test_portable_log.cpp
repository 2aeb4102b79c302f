// core/portable_log.h: within an ulp of a long double reference over the
// whole range of doubles, the values IEEE arithmetic fixes, and the same bits
// on every target (a table recorded on x86-64, checked on i686 and under
// Wine alike).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/portable_log.h"
#include "support/random_matrices.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The error of log(x) in units in the last place of the result, from a long
// double logarithm (64-bit significand: 11 more bits than a double).
double ulp_error(double x)
{
    const long double ref = std::log(static_cast<long double>(x));
    const double got = core::portable_log(x);
    const double r = static_cast<double>(ref);
    const double ulp = std::nextafter(std::fabs(r), std::numeric_limits<double>::infinity()) - std::fabs(r);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

TEST(PortableLog, WithinAnUlpOverTheWholeRange)
{
    std::mt19937_64 rng = testing_support::seeded_rng("PortableLogWithinAnUlp");
    double worst = 0, worst_x = 1;
    for (int i = 0; i < 1000000; ++i) {
        double x;
        switch (i % 4) {
        case 0:  // the whole exponent range, subnormals included
            x = std::ldexp(testing_support::uniform(rng, 1.0, 2.0),
                           static_cast<int>(testing_support::uniform(rng, -1074.0, 1024.0)));
            break;
        case 1:  // near 1, where log is small and its relative accuracy hardest
            x = 1.0 + testing_support::uniform(rng, -1.0, 1.0) * std::ldexp(1.0, -static_cast<int>(
                                                                          testing_support::uniform(rng, 1.0, 50.0)));
            break;
        case 2:  // near the reduction's boundary sqrt(2) 2^k
            x = std::ldexp(1.4142135623730951 * (1 + testing_support::uniform(rng, -1e-6, 1e-6)),
                           static_cast<int>(testing_support::uniform(rng, -60.0, 60.0)));
            break;
        default:  // pivots of the sizes a factorization meets
            x = testing_support::uniform(rng, 1e-12, 1e6);
        }
        if (!(x > 0) || std::isinf(x)) continue;
        const double e = ulp_error(x);
        if (e > worst) {
            worst = e;
            worst_x = x;
        }
    }
    std::printf("worst error %.3f ulp at x = %.17g\n", worst, worst_x);
    EXPECT_LT(worst, 1.0) << "x = " << worst_x;
}

TEST(PortableLog, ValuesFixedByIeeeArithmetic)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(same_bits(core::portable_log(1.0), 0.0));
    EXPECT_EQ(core::portable_log(0.0), -inf);
    EXPECT_EQ(core::portable_log(-0.0), -inf);
    EXPECT_EQ(core::portable_log(inf), inf);
    EXPECT_TRUE(std::isnan(core::portable_log(-1.0)));
    EXPECT_TRUE(std::isnan(core::portable_log(-inf)));
    EXPECT_TRUE(std::isnan(core::portable_log(std::numeric_limits<double>::quiet_NaN())));
    for (int k = -1074; k <= 1023; ++k)  // exact powers of two: k ln 2 to an ulp
        EXPECT_LT(ulp_error(std::ldexp(1.0, k)), 1.0) << k;
}

// Recorded on x86-64 (hexadecimal bit patterns): every target gives these.
TEST(PortableLog, SameBitsOnEveryTarget)
{
    struct Case {
        double x;
        uint64_t bits;
    };
    const Case cases[] = {
#include "portable_log_bits.inc"
    };
    for (const Case &c : cases) {
        const double y = core::portable_log(c.x);
        uint64_t b;
        std::memcpy(&b, &y, sizeof b);
        EXPECT_EQ(b, c.bits) << "x = " << c.x;
    }
}

}  // namespace
