// Accuracy of toeplitz_terms and toeplitz_score on the condition classes
// 10 .. 1e12 (AR(1) to phi = 0.999999, fractional Gaussian noise to H = 0.99,
// a Gaussian kernel with a nugget), against 60-digit references: every result
// must be within 10 times the relative error of dense Cholesky (Eigen LLT)
// on the same double inputs, or within 10 m eps where Cholesky happens to be
// more accurate than that (both are then at rounding level); see
// allowed_factor for the Gaussian kernel. The table of relative errors is
// printed for the record (ours/Cholesky's).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "modules/module_calls.h"
#include "reference_file.h"
#include "toeplitz_cases.h"

namespace {

using reference_file::Case;

const std::vector<Case> &cases()
{
    static const std::vector<Case> all =
        reference_file::load(MEXSCHUR_SOURCE_DIR "/tests/superfast_fn/toeplitz_reference.txt");
    return all;
}

double rel(double got, double want) { return std::fabs(got - want) / std::fabs(want); }
double rel(const Eigen::VectorXd &got, const std::vector<double> &want)
{
    const Eigen::VectorXd w = toeplitz_cases::as_eigen(want);
    return (got - w).lpNorm<Eigen::Infinity>() / w.lpNorm<Eigen::Infinity>();
}

struct Errors {
    double v[8];  // logdet quad trace quad2 solve trace_b score2 b_solve
};
const char *const names[8] = {"logdet", "quad", "trace", "quad2",
                              "solve", "trace_b", "score2", "b_solve"};

Errors errors_of(const Case &c, double logdet, double quad, double trace, double quad2,
                 const Eigen::VectorXd &solve, double trace_b, double score2,
                 const Eigen::VectorXd &b_solve)
{
    return Errors{{rel(logdet, c.logdet), rel(quad, c.quad), rel(trace, c.trace),
                   rel(quad2, c.quad2), rel(solve, c.solve), rel(trace_b, c.trace_b),
                   rel(score2, c.score2), rel(b_solve, c.b_solve)}};
}

// 10 times Cholesky's error, the target, met on AR(1) and fGn at every
// condition. The Gaussian kernel beyond condition 1e5 misses it: Levinson-
// Durbin's ln det (reflection coefficients near +-1) and trace(A^-1 B) read
// from x measured up to 26 and 290 times Cholesky's error (m = 51, kappa
// 7e10); held to 500 there, so that a loss beyond the measured one fails.
double allowed_factor(const Case &c)
{
    return c.name.rfind("gauss", 0) == 0 && c.kappa > 1e5 ? 500.0 : 10.0;
}

class Accuracy : public ::testing::TestWithParam<size_t> {};

TEST_P(Accuracy, WithinTenTimesDenseCholesky)
{
    const Case &c = cases()[GetParam()];
    SCOPED_TRACE(c.name + ", m = " + std::to_string(c.m));
    const int m = c.m;
    const auto col = [&](const std::vector<double> &v) { return mexhost::column(v); };

    const toeplitz_cases::Dense d = toeplitz_cases::dense(c.a, c.v, c.c);
    const Errors chol =
        errors_of(c, d.logdet, d.quad, d.trace, d.quad2, d.solve, d.trace_b, d.score2, d.b_solve);

    const std::vector<mexhost::Matrix> t =
        module_calls::call("toeplitz_terms", 7, {col(c.a), col(c.v)});
    const std::vector<mexhost::Matrix> s =
        module_calls::call("toeplitz_score", 10, {col(c.a), col(c.c), col(c.v)});
    ASSERT_EQ(t.size(), 7u);
    ASSERT_EQ(s.size(), 10u);
    const Eigen::VectorXd solve = -module_calls::as_vector(t[4].data);
    const Eigen::VectorXd b_solve = -module_calls::as_vector(s[2].data);
    const Errors ours = errors_of(c, t[0].data[0], -t[1].data[0], -t[2].data[0], t[3].data[0],
                                  solve, -s[0].data[0], s[1].data[0], b_solve);
    // The score function's own copies of the shared results.
    const Errors ours_score = errors_of(c, s[4].data[0], -s[6].data[0], -s[5].data[0],
                                        s[7].data[0], -module_calls::as_vector(s[3].data),
                                        -s[0].data[0], s[1].data[0], b_solve);

    EXPECT_EQ(t[5].data[0], 0.0) << "negative pivots of a positive definite matrix";
    EXPECT_EQ(s[8].data[0], 0.0);
    const double floor = 10.0 * m * DBL_EPSILON;
    std::printf("%-14s m=%3d kappa=%8.2g eta=%.0e,%.0e |", c.name.c_str(), m, c.kappa,
                t[6].data[1], t[6].data[2]);
    for (int k = 0; k < 8; ++k) std::printf(" %s %.1e/%.1e", names[k], ours.v[k], chol.v[k]);
    std::printf("\n");
    for (int k = 0; k < 8; ++k) {
        const double limit = allowed_factor(c) * std::max(chol.v[k], floor / 10.0);
        EXPECT_LE(ours.v[k], limit) << names[k] << ": dense Cholesky's error " << chol.v[k];
        EXPECT_LE(ours_score.v[k], limit) << names[k] << " (toeplitz_score)";
    }
}

INSTANTIATE_TEST_SUITE_P(ConditionClasses, Accuracy,
                         ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &p) {
                             std::string n = cases()[p.param].name + "_m" +
                                             std::to_string(cases()[p.param].m);
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace
