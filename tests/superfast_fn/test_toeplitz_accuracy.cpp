// Accuracy of toeplitz_terms, toeplitz_score and toeplitz_loglik on the condition classes
// 10 .. 1e12 (AR(1) to phi = 0.999999, fractional Gaussian noise to H = 0.99,
// a Gaussian kernel with a nugget), against 60-digit references: every result
// must be within 10 times the relative error of dense Cholesky (Eigen LLT)
// on the same double inputs, or within max(10 m eps, kappa eps / 100) where
// Cholesky happens to be more accurate than that; see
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

// 10 times Cholesky's error, the target. Met by AR(1) and fGn at every
// condition below the switch to the superfast engine (m < 64); above it the
// FFT residuals (rounded relative to ||A|| ||y||, not entry by entry) leave
// AR(1)'s quadratic form at up to 14 times (m = 1201, kappa 2e7): held to 20.
// The Gaussian kernel beyond condition 1e5 misses it: Levinson-Durbin's
// ln det (reflection coefficients near +-1) and trace(A^-1 B) read from x
// measured up to 26 and 290 times Cholesky's error (m = 51, kappa 7e10), held
// to 500; above the switch up to 23 times, held to 50 (the power-of-two FFT of the
// Windows build, less accurate than FFTW: up to 54 times, held to 100). A
// loss beyond the measured one fails.
double allowed_factor(const Case &c)
{
    const bool superfast = c.m >= 64;  // core::toeplitz_superfast_from
#ifdef _WIN32
    const double gauss_superfast = 100.0;
#else
    const double gauss_superfast = 50.0;
#endif
    if (c.name.rfind("gauss", 0) == 0 && c.kappa > 1e5) return superfast ? gauss_superfast : 500.0;
    if (c.name.rfind("ar1", 0) == 0 && superfast) return 20.0;
    return 10.0;
}

class Accuracy : public ::testing::TestWithParam<size_t> {};

void check_case(const Case &c)
{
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

    // toeplitz_loglik: the same factorization, its own quadratic form (one
    // solve and the residual's correction, refined only past the check).
    const std::vector<mexhost::Matrix> l =
        module_calls::call("toeplitz_loglik", 4, {col(c.a), col(c.v)});
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].data[0], t[0].data[0]) << "loglik's ln det";
    EXPECT_EQ(l[2].data[0], 0.0);
    EXPECT_EQ(l[3].data[0], t[6].data[0]);
    const double loglik_quad = rel(-l[1].data[0], c.quad);

    EXPECT_EQ(t[5].data[0], 0.0) << "negative pivots of a positive definite matrix";
    EXPECT_EQ(s[8].data[0], 0.0);
    // Cholesky's error on one case varies by orders of magnitude with the
    // build (AR(1), phi = 0.999999, m = 1601: quadratic form 5e-10 on x86-64,
    // 5e-13 on i386): below the floor, a hundredth of the first-order bound
    // kappa eps of a backward stable solve, its luck is not held against us.
    const double floor = std::max(10.0 * m * DBL_EPSILON, 0.01 * c.kappa * DBL_EPSILON);
    std::printf("%-14s m=%3d kappa=%8.2g eta=%.0e,%.0e |", c.name.c_str(), m, c.kappa,
                t[6].data[1], t[6].data[2]);
    for (int k = 0; k < 8; ++k) std::printf(" %s %.1e/%.1e", names[k], ours.v[k], chol.v[k]);
    std::printf(" loglik quad %.1e\n", loglik_quad);
    EXPECT_LE(loglik_quad, std::max(allowed_factor(c) * chol.v[1], floor)) << "toeplitz_loglik";
    for (int k = 0; k < 8; ++k) {
        const double limit = std::max(allowed_factor(c) * chol.v[k], floor);
        EXPECT_LE(ours.v[k], limit) << names[k] << ": dense Cholesky's error " << chol.v[k];
        EXPECT_LE(ours_score.v[k], limit) << names[k] << " (toeplitz_score)";
    }
}

TEST_P(Accuracy, WithinTenTimesDenseCholesky) { check_case(cases()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(ConditionClasses, Accuracy,
                         ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &p) {
                             std::string n = cases()[p.param].name + "_m" +
                                             std::to_string(cases()[p.param].m);
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Above the switch to the superfast engine (m = 1201, 1601), against the
// long double reference (its error near kappa * 5e-20).
Case long_double_case(const std::string &name, std::vector<double> a, std::vector<double> c)
{
    Case k;
    k.name = name;
    k.m = static_cast<int>(a.size());
    k.v = toeplitz_cases::test_vector(k.m, 0.3);
    const toeplitz_cases::LongDouble r = toeplitz_cases::long_double_reference(a, k.v, c);
    k.a = std::move(a);
    k.c = std::move(c);
    k.logdet = static_cast<double>(r.logdet);
    k.quad = static_cast<double>(r.quad);
    k.trace = static_cast<double>(r.trace);
    k.quad2 = static_cast<double>(r.quad2);
    k.trace_b = static_cast<double>(r.trace_b);
    k.score2 = static_cast<double>(r.score2);
    k.solve.assign(r.solve.begin(), r.solve.end());
    k.b_solve.assign(r.b_solve.begin(), r.b_solve.end());
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(toeplitz_cases::toeplitz(k.a),
                                                             Eigen::EigenvaluesOnly);
    k.kappa = eig.eigenvalues()(k.m - 1) / eig.eigenvalues()(0);
    return k;
}

TEST(AccuracyAboveTheSwitch, WithinTenTimesDenseCholesky)
{
    using namespace toeplitz_cases;
    for (const int m : {1201, 1601}) {
        check_case(long_double_case("ar1_0.9999", ar1(0.9999, m), fgn(0.7, m)));
        check_case(long_double_case("ar1_0.999999", ar1(0.999999, m), fgn(0.7, m)));
        check_case(long_double_case("fgn_0.9", fgn(0.9, m), ar1(0.5, m)));
        check_case(long_double_case("fgn_0.99", fgn(0.99, m), ar1(0.5, m)));
        check_case(long_double_case("gauss_2_1e-6", gaussian(2.0, 1e-6, m), fgn(0.7, m)));
        check_case(long_double_case("gauss_3_1e-10", gaussian(3.0, 1e-10, m), fgn(0.7, m)));
    }
}

}  // namespace
