// Levinson-Durbin and the Gohberg-Semencul products against dense Cholesky.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>

#include "core/levinson_durbin.h"
#include "core/toeplitz_inverse.h"
#include "toeplitz_cases.h"

namespace {

using namespace toeplitz_cases;

double rel(double got, double want) { return std::fabs(got - want) / std::fabs(want); }
double rel(const Eigen::VectorXd &got, const Eigen::VectorXd &want)
{
    return (got - want).lpNorm<Eigen::Infinity>() / want.lpNorm<Eigen::Infinity>();
}

TEST(ToeplitzNumerics, Probe)
{
    for (int m : {5, 64, 257, 1000}) {
        for (auto a : {ar1(0.5, m), ar1(0.999, m), fgn(0.9, m), gaussian(3.0, 1e-8, m)}) {
            const std::vector<double> v = test_vector(m, 0.3), b = fgn(0.7, m);
            const Dense d = dense(a, v, b);
            std::vector<double> x(m);
            double logdet;
            uint32_t neg;
            core::levinson_durbin(a.data(), m, &logdet, &neg, x.data());
            core::ToeplitzInverse t;
            ASSERT_TRUE(core::toeplitz_inverse_init(t, a.data(), x.data(), b.data(), m).ok);
            std::vector<double> y(m);
            core::apply_inverse(t, v.data(), y.data());
            const double e0 = rel(as_eigen(y), d.solve);
            const double eta = core::refine_solve(t, v.data(), y.data(), 4);
            const double tr = core::trace_inverse(t);
            const double trb = core::trace_inverse_times(t, b.data());
            std::printf("m=%d logdet %.1e solve %.1e->%.1e eta %.1e trace %.1e trB %.1e neg %u\n",
                        m, rel(logdet, d.logdet), e0, rel(as_eigen(y), d.solve), eta,
                        rel(tr, d.trace), rel(trb, d.trace_b), neg);
            core::toeplitz_inverse_free(t);
        }
    }
}

}  // namespace
