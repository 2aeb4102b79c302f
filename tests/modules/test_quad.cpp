// gen_quad and gen_quad_proper through the stand-in host: against the dense
// formulas -trace(C^-1) and -C^-1*y, against the step formulas bit for bit
// where the block layout is uneven, on the small sizes and closed forms where
// a wrong limit or position shows, and in their argument checks.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "modules/gen_quad/trace_schur3qq.h"
#include "module_calls.h"
#include "step_formulas.h"
#include "support/testing_support.h"

namespace {

using namespace testing_support;
using module_calls::call;
using module_calls::host_matrix;
using module_calls::same_bits;
using module_calls::as_vector;

const char *const variants[] = {"gen_quad", "gen_quad_proper"};

struct QuadResults {
    std::vector<double> r1, r2;
};

QuadResults call_quad(const std::string &name, const Eigen::MatrixXd &G,
                      const Eigen::VectorXd &y)
{
    const auto out = call(name, 2, {host_matrix(G), host_matrix(y)});
    if (out.size() != 2) return {};
    return {out[0].data, out[1].data};
}

// The recursion as its step formulas read, in the test's own words.
QuadResults quad_by_step_formulas(const Eigen::MatrixXd &G, const Eigen::VectorXd &y,
                                  bool proper)
{
    const uint32_t N = static_cast<uint32_t>(G.rows()), n = static_cast<uint32_t>(G.cols());
    const uint32_t m0 = N / 3;
    QuadResults r{{0.0}, std::vector<double>(m0)};
    auto read = [&](uint32_t j, uint32_t R, const std::vector<double> &c, double d) {
        if (j < m0) return;
        const uint32_t k = j - m0;
        const double f = 1.0 / d;
        double q = 1.0, p = y[k];
        for (uint32_t t = 0; t < k; ++t) {
            q = q + c[R - m0 + t] * c[R - m0 + t];
            p = p + c[R - m0 + t] * y[t];
        }
        r.r1[0] = r.r1[0] - q * f;
        r.r2[k] = -(p * f);
        for (uint32_t t = 0; t < k; ++t) r.r2[t] = r.r2[t] + c[R - m0 + t] * r.r2[k];
    };
    auto starts = [&](uint32_t, uint32_t R) { return std::vector<uint32_t>{R - m0, R - 2 * m0}; };
    step_formulas::run(to_column_major(G), N, n, {2 * m0, N - m0, N - m0 + 2, proper}, read,
                       starts);
    return r;
}

// Tolerance: the error against LU on the dense matrix, relative, within
// 64 * N * eps * cond (plain against proper: 128), with cond the condition
// number of the leading two-block part [T11 T12; T21 T22], whose pivots the
// 2*m0 steps take (it bounds those of T11 and of C). Odd m0 get an odd
// generator width, m0 not a multiple of 3 a mixed (non-eigenvector) one.
TEST(GenQuad, MatchesTheDenseFormulasOnRandomBlockForms)
{
    std::mt19937_64 rng = seeded_rng("GenQuad.MatchesTheDenseFormulasOnRandomBlockForms");
    double worst = 0.0;  // largest error in units of N * eps * cond
    for (const double form_cond : {10.0, 1e3}) {
        for (const Index m0 : {1, 2, 3, 4, 7, 12, 25, 41, 60}) {
            const BlockForm form = quadratic_trace_form(m0, rng, form_cond);
            GeneratorOptions options;
            options.odd_width = m0 % 2 == 1;
            Eigen::MatrixXd G = generator_from_matrix(form.T, form.starts, options);
            if (m0 % 3 != 0) G = mix_generator(G, rng);
            const Eigen::VectorXd y = random_vector(m0, rng);
            const QuadraticTraceReference ref = quadratic_trace_reference(form.T, m0, y);
            const double cond = condition_number(form.T.topLeftCorner(2 * m0, 2 * m0));
            const double unit = tolerance(1.0, 3 * m0, cond);

            std::vector<QuadResults> got;
            for (const char *name : variants) {
                got.push_back(call_quad(name, G, y));
                ASSERT_EQ(got.back().r2.size(), static_cast<size_t>(m0));
                const double e1 = relative_error(got.back().r1[0], ref.r1);
                const double e2 = relative_error(as_vector(got.back().r2), ref.r2);
                EXPECT_LE(e1, 64 * unit) << name << " m0 = " << m0 << " n = " << G.cols();
                EXPECT_LE(e2, 64 * unit) << name << " m0 = " << m0 << " n = " << G.cols();
                worst = std::max({worst, e1 / unit, e2 / unit});
            }
            // Plain against proper: the rotation changes rounding only.
            EXPECT_LE(relative_error(got[1].r1[0], got[0].r1[0]), 128 * unit) << "m0 = " << m0;
            EXPECT_LE(relative_error(as_vector(got[1].r2), as_vector(got[0].r2)), 128 * unit)
                << "m0 = " << m0;
        }
    }
    std::cout << "largest error against the dense formulas: " << worst
              << " * N * eps * cond\n";
}

// N mod 3 = 1 or 2 leaves rows of block 1 in the generator during the second
// phase, so positions counted from the top and from the bottom differ there;
// the limits N - m0 and N - m0 + 2 and both boundaries are all in play.
// (n = 1 is left out: its Schur complements have exactly zero pivots.)
TEST(GenQuad, FollowsTheStepFormulasBitForBit)
{
    std::mt19937_64 rng = seeded_rng("GenQuad.FollowsTheStepFormulasBitForBit");
    for (const Index N : {3, 4, 5, 7, 8, 10, 11, 12, 16, 23, 31}) {
        for (const Index n : {2, 3, 4, 5, 7}) {
            const Eigen::MatrixXd G = random_matrix(N, n, rng);
            const Eigen::VectorXd y = random_vector(N / 3 + 2, rng);
            for (const char *name : variants) {
                const bool proper = std::string(name) == "gen_quad_proper";
                const QuadResults want = quad_by_step_formulas(G, y, proper);
                ASSERT_TRUE(std::isfinite(want.r1[0]) && as_vector(want.r2).allFinite());
                const QuadResults got = call_quad(name, G, y);
                EXPECT_TRUE(same_bits(got.r1, want.r1)) << name << " N = " << N << " n = " << n;
                EXPECT_TRUE(same_bits(got.r2, want.r2)) << name << " N = " << N << " n = " << n;
            }
        }
    }
}

// T = [a11 a12 0; a12 a22 1; 0 1 0]: C = a22 - a12^2/a11.
TEST(GenQuad, ThreeByThreeClosedForm)
{
    const double a11 = 2.0, a12 = 0.5, a22 = 3.0, y0 = 0.7;
    Eigen::MatrixXd T(3, 3);
    T << a11, a12, 0, a12, a22, 1, 0, 1, 0;
    const Eigen::MatrixXd G = generator_from_matrix(T, {0, 1, 2});
    const double C = a22 - a12 * a12 / a11;
    for (const char *name : variants) {
        const QuadResults r = call_quad(name, G, Eigen::VectorXd::Constant(1, y0));
        ASSERT_EQ(r.r2.size(), 1u);
        EXPECT_NEAR(r.r1[0], -1.0 / C, 8 * std::numeric_limits<double>::epsilon()) << name;
        EXPECT_NEAR(r.r2[0], -y0 / C, 8 * std::numeric_limits<double>::epsilon()) << name;
    }
}

// N < 3: no step, r1 = 0 and an empty r2; input 2 need have no element.
TEST(GenQuad, TinyInputsGiveAZeroScalarAndAnEmptyColumn)
{
    for (const Index N : {0, 1, 2}) {
        for (const char *name : variants) {
            const Eigen::MatrixXd G = Eigen::MatrixXd::Constant(N, 2, 0.5);
            const auto out = call(name, 2, {host_matrix(G), mexhost::zeros(0, 0)});
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0].rows, 1);
            EXPECT_EQ(out[0].cols, 1);
            EXPECT_EQ(module_calls::bits(out[0].data[0]), module_calls::bits(0.0));
            EXPECT_EQ(out[1].rows, 0);
            EXPECT_EQ(out[1].cols, 1);
        }
    }
}

// Row 0 of G has J-norm 0: the first pivot is 0, the call still returns.
TEST(GenQuad, AZeroPivotEndsInNonFiniteResults)
{
    Eigen::MatrixXd G = Eigen::MatrixXd::Ones(9, 2);
    G(1, 0) = 2.0;
    for (const char *name : variants) {
        const QuadResults r = call_quad(name, G, Eigen::VectorXd::Ones(3));
        ASSERT_EQ(r.r2.size(), 3u);
        EXPECT_FALSE(std::isfinite(r.r1[0])) << name;
        for (const double v : r.r2) EXPECT_FALSE(std::isfinite(v)) << name;
    }
}

// The kernel clears r1 and assigns r2[k] before it reads it, so the values
// it finds there on entry do not matter.
template <core::Variant variant>
void check_entry_values_do_not_matter()
{
    std::mt19937_64 rng = seeded_rng("GenQuad.KernelIgnoresTheEntryValuesOfItsResults");
    const uint32_t N = 13, n = 4, m0 = N / 3;
    const std::vector<double> X = to_column_major(random_matrix(N, n, rng));
    const std::vector<double> y = to_column_major(random_vector(m0, rng));
    std::vector<double> clean1(1, 0.0), clean2(m0, 0.0);
    std::vector<double> dirty1(1, std::nan("")), dirty2(m0, std::nan(""));
    dirty2[1] = 1e300;
    ASSERT_TRUE((gen_quad::trace_schur3qq<variant>(N, n, X.data(), y.data(),
                                                   {clean1.data(), clean2.data()}).ok));
    ASSERT_TRUE((gen_quad::trace_schur3qq<variant>(N, n, X.data(), y.data(),
                                                   {dirty1.data(), dirty2.data()}).ok));
    EXPECT_TRUE(same_bits(dirty1, clean1));
    EXPECT_TRUE(same_bits(dirty2, clean2));
}

TEST(GenQuad, KernelIgnoresTheEntryValuesOfItsResults)
{
    check_entry_values_do_not_matter<core::Variant::plain>();
    check_entry_values_do_not_matter<core::Variant::proper>();
}

// Argument checks, in the order the frame makes them: input count, result
// count, then input 2 against the floor(N/3) values the kernel reads.
TEST(GenQuad, ArgumentChecksAndTheirOrder)
{
    const mexhost::Matrix G = host_matrix(Eigen::MatrixXd::Identity(9, 2));
    const mexhost::Matrix y3 = mexhost::column({1, 2, 3});
    const mexhost::Matrix y2 = mexhost::column({1, 2});
    mexhost::Matrix single3 = y3;
    single3.element_class = mexhost::ElementClass::single;
    struct Case {
        const char *what;
        int nlhs;
        std::vector<mexhost::Matrix> inputs;
        std::string error;
    };
    const Case cases[] = {
        {"no input", 1, {}, "Two inputs required."},
        {"one input, nine results", 9, {G}, "Two inputs required."},
        {"three inputs", 1, {G, y3, y3}, "Two inputs required."},
        {"three results", 3, {G, y3}, "Too many  output arguments"},
        {"three results and a short vector", 3, {G, y2}, "Too many  output arguments"},
        {"a vector of 2 < floor(9/3) values", 1, {G, y2},
         "Input 2 must have at least 3 elements (it has 2)."},
        {"a single vector", 1, {G, single3},
         "Input 2 must be a double array (convert it with double())."},
        {"no result", 0, {G, y3}, ""},
        {"two results", 2, {G, y3}, ""},
        {"a longer vector as a row", 2, {G, mexhost::double_matrix(1, 5, {1, 2, 3, 4, 5})}, ""},
    };
    for (const char *name : variants)
        for (const Case &c : cases)
            EXPECT_EQ(module_calls::error_of(name, c.nlhs, c.inputs), c.error)
                << name << ": " << c.what;
}

}  // namespace
