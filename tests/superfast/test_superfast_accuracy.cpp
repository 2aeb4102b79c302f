// Accuracy on ill-conditioned covariances (condition 10 .. 1e12): relative
// errors of ln|det A| and of x = A^-1 e0 against a long double Levinson
// reference, side by side with dense Cholesky's errors in double. Each case
// prints its figures ("accuracy: ..."), which the report quotes.
//
// Tolerances: ln det within 10x dense Cholesky's error or 20*m*eps, whichever
// is larger (Cholesky's error in ln det is often below m*eps by luck of
// cancellation); x within 10x Cholesky's error or 10*eps*cond*sqrt(m).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/superfast_schur.h"
#include "toeplitz_cases.h"

namespace {

using namespace superfast_test;

constexpr double eps = std::numeric_limits<double>::epsilon();

struct Case {
    std::string name;
    Column a;
};

std::vector<Case> ill_conditioned_cases(uint32_t m)
{
    return {
        {"AR(1) phi=0.5", ar1(m, 0.5)},
        {"AR(1) phi=0.9", ar1(m, 0.9)},
        {"AR(1) phi=0.99", ar1(m, 0.99)},
        {"AR(1) phi=0.999", ar1(m, 0.999)},
        {"AR(1) phi=0.9999", ar1(m, 0.9999)},
        {"fGn H=0.6", fgn(m, 0.6)},
        {"fGn H=0.8", fgn(m, 0.8)},
        {"fGn H=0.9", fgn(m, 0.9)},
        {"fGn H=0.95", fgn(m, 0.95)},
        {"fGn H=0.99", fgn(m, 0.99)},
        {"Gauss l=3 nugget=1e-2", gaussian_kernel(m, 3.0, 1e-2)},
        {"Gauss l=3 nugget=1e-5", gaussian_kernel(m, 3.0, 1e-5)},
        {"Gauss l=3 nugget=1e-8", gaussian_kernel(m, 3.0, 1e-8)},
        {"Gauss l=3 nugget=1e-11", gaussian_kernel(m, 3.0, 1e-11)},
    };
}

void check_case(const Case &c, uint32_t m, bool with_dense)
{
    SCOPED_TRACE(c.name);
    std::vector<double> x(m);
    core::ToeplitzFactors f{};
    ASSERT_TRUE(core::superfast_toeplitz(c.a.data(), m, &f, x.data(), nullptr, 0).ok);
    const Reference ref = levinson_reference(c.a);
    const double cond = with_dense ? condition(c.a) : 0.0;
    const double e_logdet = relative_error(f.logdet, ref.logdet);
    const double e_x = relative_error(x.data(), ref.x);
    EXPECT_EQ(f.neg_pivots, 0u);
    if (!with_dense) {
        std::printf("accuracy: %-24s m=%6u  logdet %.1e  x %.1e\n", c.name.c_str(), m, e_logdet, e_x);
        EXPECT_LE(e_logdet, 20.0 * m * eps);
        return;
    }
    const DenseResult d = dense_cholesky(c.a);
    const double c_logdet = relative_error(d.logdet, ref.logdet);
    const double c_x = relative_error(d.x, ref.x);
    std::printf("accuracy: %-24s m=%6u cond %.1e  logdet %.1e (Cholesky %.1e)  x %.1e (Cholesky %.1e)\n",
                c.name.c_str(), m, cond, e_logdet, c_logdet, e_x, c_x);
    EXPECT_LE(e_logdet, std::fmax(10.0 * c_logdet, 20.0 * m * eps));
    EXPECT_LE(e_x, std::fmax(10.0 * c_x, 10.0 * eps * cond * std::sqrt(static_cast<double>(m))));
}

TEST(SuperfastAccuracy, IllConditionedFamiliesAgainstDenseCholesky)
{
    const uint32_t m = 600;
    for (const Case &c : ill_conditioned_cases(m)) check_case(c, m, true);
}

// Larger orders against the reference alone (dense Cholesky is too slow).
TEST(SuperfastAccuracy, IllConditionedFamiliesAtLargerOrder)
{
    const uint32_t m = 5000;
    for (const Case &c : ill_conditioned_cases(m)) check_case(c, m, false);
}

}  // namespace
