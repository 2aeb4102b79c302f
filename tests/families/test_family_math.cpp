// The elementary and special functions of stationary/family_math.h: exp,
// log, log1p and expm1 against the C library in long double over wide ranges
// (within 1.5 ulp, expm1 3 ulp), lgamma, digamma and trigamma against 40-digit mpmath values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "stationary/family_math.h"

namespace {

namespace fm = stationary::fmath;

// |computed - exact| in units of the last place of the exact value.
double ulps(double computed, long double exact)
{
    // A unit in the last place has no meaning at zero, so an exact zero is met only by a zero (of
    // either sign); anything else scores infinite and fails every bound.
    if (exact == 0) return computed == 0 ? 0 : INFINITY;
    int e;
    std::frexp(static_cast<double>(exact), &e);
    // frexp puts the exact value in [2^(e-1), 2^e), where 53-bit doubles lie 2^(e-53) apart: 1.0
    // gives e = 1 and a unit of 2^-52. Subtracting in long double keeps fractions of that unit.
    return static_cast<double>(std::fabs(static_cast<long double>(computed) - exact) / std::ldexp(1.0L, e - 53));
}

TEST(FamilyMath, ElementaryFunctionsWithinTwoUlp)
{
    double worst[4] = {0, 0, 0, 0};
    uint64_t state = 12345;
    auto uniform = [&]() {
        // A linear congruential step modulo 2^64 by unsigned wraparound; the fixed seed repeats
        // the same arguments on each run.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits over 2^53: an exact double in [0, 1).
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 200000; ++i) {
        const double x = -708.0 + 1417.0 * uniform();  // normal results
        worst[0] = std::max(worst[0], ulps(fm::exp(x), std::exp(static_cast<long double>(x))));
        // Spreads y over binary exponents -1000 to 999, so it stays positive and normal.
        const double y = std::ldexp(0.5 + uniform(), static_cast<int>(uniform() * 2000) - 1000);
        worst[1] = std::max(worst[1], ulps(fm::log(y), std::log(static_cast<long double>(y))));
        // Shrinks z by up to 2^-39, where forming 1 + z or exp(z) - 1 directly would lose most
        // digits.
        const double z = std::ldexp(uniform() - 0.5, -static_cast<int>(uniform() * 40));
        worst[2] = std::max(worst[2], ulps(fm::log1p(z), std::log1p(static_cast<long double>(z))));
        worst[3] = std::max(worst[3], ulps(fm::expm1(z), std::expm1(static_cast<long double>(z))));
        // From -0.99, short of the pole of log1p at -1, to about 29.
        const double w = -0.99 + 30 * uniform();
        worst[2] = std::max(worst[2], ulps(fm::log1p(w), std::log1p(static_cast<long double>(w))));
        worst[3] = std::max(worst[3], ulps(fm::expm1(w), std::expm1(static_cast<long double>(w))));
    }
    std::printf("  ulps: exp %.2f  log %.2f  log1p %.2f  expm1 %.2f\n", worst[0], worst[1], worst[2], worst[3]);
    for (int i = 0; i < 3; ++i) EXPECT_LE(worst[i], 1.5) << i;
    EXPECT_LE(worst[3], 3.0);
    EXPECT_EQ(fm::exp(0.0), 1.0);
    EXPECT_EQ(fm::log(1.0), 0.0);
    // exp(-800) is about 2^-1154, far below half the smallest subnormal, 2^-1074.
    EXPECT_EQ(fm::exp(-800.0), 0.0);
    // The largest finite double has logarithm about 709.78.
    EXPECT_TRUE(std::isinf(fm::exp(710.0)));
    EXPECT_TRUE(std::isinf(fm::log(0.0)) && fm::log(0.0) < 0);
    EXPECT_TRUE(std::isnan(fm::log(-1.0)));
    // The smallest subnormal; the random y above go no lower than 2^-1001.
    EXPECT_LE(ulps(fm::log(4.9406564584124654e-324), std::log(4.9406564584124654e-324L)), 2.0);
    // The bound is absolute, one subnormal spacing, because ulps() would divide by a unit finer
    // than doubles have here.
    for (double x = -745.0; x < -708.0; x += 0.37)  // subnormal results: one rounding
        EXPECT_LE(std::fabs(fm::exp(x) - std::exp(static_cast<long double>(x))), 0x1p-1074L) << x;
}

TEST(FamilyMath, GammaFunctionsAgainstMpmath)
{
    // x, ln Gamma(x), psi(x), psi'(x) (mpmath, 40 digits)
    const long double ref[][4] = {
        {1e-8L, 18.42068073818020890538L, -100000000.5772156484522L, 10000000000000001.64493L},
        {0.1L, 2.25271265173420595987L, -10.42375494041107679517L, 101.4332991507927588172L},
        {0.5L, 0.5723649429247000870717L, -1.963510026021423479441L, 4.934802200544679309417L},
        {1, 0.0L, -0.5772156649015328606065L, 1.644934066848226436472L},
        {1.4616321449683623L, -0.1214862905358496080955L, -3.99287304124630439923e-17L, 0.9676722454476212069666L},
        {2, 0.0L, 0.4227843350984671393935L, 0.6449340668482264364724L},
        {3.7L, 1.428072326665387921872L, 1.167153539361511385874L, 0.3100378576700383191039L},
        {9.99L, 12.77931521435019288046L, 2.250700372831201099538L, 0.1052769501482417867458L},
        {10, 12.80182748008146961121L, 2.251752589066721107647L, 0.1051663356816857461222L},
        {27.5L, 62.90499082887650373141L, 3.295894008215033344052L, 0.03703280529555936350328L},
        {1000, 5905.220423209181211826L, 6.90725519564881205205L, 0.001000500166666633333357L},
        {1e6L, 12815504.56914761165998L, 13.81551005796419077077L, 0.000001000000500000166666667L},
    };
    for (const auto &r : ref) {
        // The table holds long doubles; 0.1L, for one, is rounded here, and the tolerances absorb
        // that shift.
        const double x = static_cast<double>(r[0]);
        const long double lg = fm::lgamma(x), dg = fm::digamma(x), tg = fm::trigamma(x);
        // lgamma: 4e-15 absolute up to 20, 2 ulp relative above; digamma 4e-15
        // relative (2e-15 absolute near its zero); trigamma 4e-15 relative.
        const long double lg_bound = x <= 20 ? 4e-15L : 4.5e-16L * std::fabs(r[1]);
        // ln Gamma is zero at 1 and 2, where a relative bound would allow nothing.
        EXPECT_LE(std::fabs(lg - r[1]), lg_bound) << "lgamma " << x;
        // The floor takes over once |psi| < 0.5; at 1.4616 the relative term would be only about
        // 1.6e-31.
        EXPECT_LE(std::fabs(dg - r[2]), std::max(4e-15L * std::fabs(r[2]), 2e-15L)) << "digamma " << x;
        // Trigamma is positive for x > 0, so the bound needs no fabs.
        EXPECT_LE(std::fabs(tg - r[3]), 4e-15L * r[3]) << "trigamma " << x;
    }
}

}  // namespace
