// Accuracy on ill-conditioned covariances (condition 10 .. 1e12): relative
// errors of ln|det A| and of x = A^-1 e0 against a long double Levinson
// reference, side by side with dense Cholesky's errors in double. Each case
// prints its figures ("accuracy: ..."), which the report quotes.
//
// Tolerances: ln det within 10x dense Cholesky's error or 20*m*eps, whichever
// is larger (Cholesky's error in ln det is often below m*eps by luck of
// cancellation); x within 10x Cholesky's error or 10*eps*cond*sqrt(m) (the
// first-order bound of any backward stable solver).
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

struct Errors {
    double logdet, x;
};

Errors superfast_errors(const Column &a, const Reference &ref)
{
    const uint32_t m = static_cast<uint32_t>(a.size());
    std::vector<double> x(m);
    core::ToeplitzFactors f{};
    EXPECT_TRUE(core::superfast_toeplitz(a.data(), m, &f, x.data(), nullptr, 0).ok);
    EXPECT_EQ(f.neg_pivots, 0u);
    return Errors{relative_error(f.logdet, ref.logdet), relative_error(x.data(), ref.x)};
}

// Order 600 against dense Cholesky; order 5000 against the reference alone
// (dense Cholesky is too slow there), where the errors may not grow by more
// than the ratio of the orders beyond those at 600 (or stay under 20*m*eps).
TEST(SuperfastAccuracy, IllConditionedFamiliesAgainstDenseCholesky)
{
    const uint32_t small = 600, large = 5000;
    const std::vector<Case> cases = ill_conditioned_cases(small), larger = ill_conditioned_cases(large);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const Reference ref = levinson_reference(c.a);
        const double cond = condition(c.a);
        const Errors e = superfast_errors(c.a, ref);
        const DenseResult d = dense_cholesky(c.a);
        const Errors chol{relative_error(d.logdet, ref.logdet), relative_error(d.x, ref.x)};
        std::printf("accuracy: %-24s m=%5u cond %.1e  logdet %.1e (Cholesky %.1e)  x %.1e (Cholesky %.1e)\n",
                    c.name.c_str(), small, cond, e.logdet, chol.logdet, e.x, chol.x);
        EXPECT_LE(e.logdet, std::fmax(10.0 * chol.logdet, 20.0 * small * eps));
        EXPECT_LE(e.x, std::fmax(10.0 * chol.x, 10.0 * eps * cond * std::sqrt(double(small))));

        const Errors big = superfast_errors(larger[i].a, levinson_reference(larger[i].a));
        std::printf("accuracy: %-24s m=%5u                logdet %.1e                     x %.1e\n",
                    c.name.c_str(), large, big.logdet, big.x);
        const double growth = double(large) / small;
        EXPECT_LE(big.logdet, std::fmax(growth * e.logdet, 20.0 * large * eps));
        EXPECT_LE(big.x, std::fmax(growth * e.x, 20.0 * large * eps));
    }
}

}  // namespace
