// gen_cross and gen_cross_proper through the stand-in host: against the dense
// formulas -trace(H'*C^-1)/z, -H'*C^-1*y/z and -trace(C^-1), against the step
// formulas bit for bit where the block layout is uneven, on the small sizes,
// closed form and scalars where a wrong limit, position or scaling shows, and
// in their argument checks.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "modules/gen_cross/trace_schur3.h"
#include "module_calls.h"
#include "step_formulas.h"
#include "support/testing_support.h"

namespace {

using namespace testing_support;
using module_calls::as_vector;
using module_calls::bits;
using module_calls::call;
using module_calls::host_matrix;
using module_calls::same_bits;

const char *const variants[] = {"gen_cross", "gen_cross_proper"};

struct CrossResults {
    std::vector<double> r1, r2, r3;
};

CrossResults call_cross(const std::string &name, const Eigen::MatrixXd &G,
                        const Eigen::VectorXd &y, double z)
{
    const auto out = call(name, 3, {host_matrix(G), host_matrix(y), mexhost::scalar(z)});
    if (out.size() != 3) return {};
    return {out[0].data, out[1].data, out[2].data};
}

// The recursion as its step formulas read, in the test's own words; r2
// starts from `r2_entry` (zeros when empty).
CrossResults cross_by_step_formulas(const Eigen::MatrixXd &G, const Eigen::VectorXd &y, double z,
                                    bool proper, std::vector<double> r2_entry = {})
{
    const uint32_t N = static_cast<uint32_t>(G.rows()), n = static_cast<uint32_t>(G.cols());
    const uint32_t m0 = N / 4;
    CrossResults r{{0.0}, r2_entry.empty() ? std::vector<double>(m0) : r2_entry, {0.0}};
    auto read = [&](uint32_t j, uint32_t R, const std::vector<double> &c, double d) {
        if (j < m0) return;
        const uint32_t k = j - m0;
        const double f = 1.0 / d;
        double g = c[m0], p = y[k], q = 1.0;
        for (uint32_t t = 0; t < k; ++t) {
            const double u = c[R - m0 + t], w = c[R - 2 * m0 + t];
            g = g + w * u;
            p = p + u * y[t];
            q = q + u * u;
        }
        r.r1[0] = r.r1[0] - g * f;
        r.r3[0] = r.r3[0] - q * f;
        const double h = p * f;
        for (uint32_t i = 0; i < m0; ++i) r.r2[i] = r.r2[i] - c[R - 2 * m0 + i] * h;
    };
    auto starts = [&](uint32_t, uint32_t R) {
        return std::vector<uint32_t>{R - m0, R - 2 * m0, R - 3 * m0};
    };
    step_formulas::run(to_column_major(G), N, n, {2 * m0, N - m0, N - m0 + 2, proper}, read,
                       starts);
    const double s = 1.0 / z;
    for (double &v : r.r2) v = s * v;
    r.r1[0] = s * r.r1[0];
    return r;
}

// Tolerance, with cond the condition number of the leading two-block part
// [T11 T12; T21 T22] (it bounds those of T11 and of C) and N = 4*m0:
//   r3:  relative, 64 * N * eps * cond;
//   r1, r2: normwise, |error| <= 64 * N * eps * cond * |H|*|C^-1|/|z| (times
//   |y| for r2), Frobenius norms: their entries are sums of terms of both
//   signs, whose size, not the sum's, sets the rounding.
// Plain against proper: twice these.
TEST(GenCross, MatchesTheDenseFormulasOnRandomBlockForms)
{
    std::mt19937_64 rng = seeded_rng("GenCross.MatchesTheDenseFormulasOnRandomBlockForms");
    double worst = 0.0;  // largest error in units of N * eps * cond (times the scale)
    for (const double form_cond : {10.0, 1e3}) {
        for (const Index m0 : {1, 2, 3, 5, 8, 13, 26, 40, 60}) {
            const BlockForm form = cross_trace_form(m0, rng, form_cond);
            GeneratorOptions options;
            options.odd_width = m0 % 2 == 1;
            Eigen::MatrixXd G = generator_from_matrix(form.T, form.starts, options);
            if (m0 % 3 != 0) G = mix_generator(G, rng);
            const Eigen::VectorXd y = random_vector(m0, rng);
            const double z = (uniform(rng, 0, 1) < 0.5 ? -1 : 1) * uniform(rng, 0.5, 2.0);
            const CrossTraceReference ref = cross_trace_reference(form.T, m0, y, z);

            const Eigen::MatrixXd M = form.T.topLeftCorner(2 * m0, 2 * m0);
            const Eigen::MatrixXd T11 = M.topLeftCorner(m0, m0);
            const Eigen::MatrixXd C = schur_complement(M, m0);
            const Eigen::MatrixXd H = form.T.block(m0, 2 * m0, m0, m0) -
                                      form.T.block(m0, 0, m0, m0) *
                                          T11.lu().solve(form.T.block(0, 2 * m0, m0, m0));
            const double scale1 = H.norm() * C.inverse().norm() / std::abs(z);
            const double scale2 = scale1 * y.norm();
            const double unit = tolerance(1.0, 4 * m0, condition_number(M));

            std::vector<CrossResults> got;
            for (const char *name : variants) {
                got.push_back(call_cross(name, G, y, z));
                const CrossResults &r = got.back();
                ASSERT_EQ(r.r2.size(), static_cast<size_t>(m0));
                const double e1 = std::abs(r.r1[0] - ref.r1) / scale1;
                const double e2 = (as_vector(r.r2) - ref.r2).norm() / scale2;
                const double e3 = relative_error(r.r3[0], ref.r3);
                const std::string where = std::string(name) + " m0 = " + std::to_string(m0);
                EXPECT_LE(e1, 64 * unit) << where;
                EXPECT_LE(e2, 64 * unit) << where;
                EXPECT_LE(e3, 64 * unit) << where;
                worst = std::max({worst, e1 / unit, e2 / unit, e3 / unit});
            }
            EXPECT_LE(std::abs(got[1].r1[0] - got[0].r1[0]) / scale1, 128 * unit) << m0;
            EXPECT_LE((as_vector(got[1].r2) - as_vector(got[0].r2)).norm() / scale2, 128 * unit)
                << m0;
            EXPECT_LE(relative_error(got[1].r3[0], got[0].r3[0]), 128 * unit) << m0;
        }
    }
    std::cout << "largest error against the dense formulas: " << worst
              << " * N * eps * cond\n";
}

// N mod 4 = 1, 2 or 3 leaves rows of block 1 in the generator during the
// second phase: the start of the cross sum is read at position m0 from the
// top, blocks 3 and 4 from the bottom, and all three boundaries and both
// limits are in play. z = 3 makes 1/z inexact, so a division by z shows.
// (n = 1 is left out: its Schur complements have exactly zero pivots.)
TEST(GenCross, FollowsTheStepFormulasBitForBit)
{
    std::mt19937_64 rng = seeded_rng("GenCross.FollowsTheStepFormulasBitForBit");
    for (const Index N : {4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 22, 31}) {
        for (const Index n : {2, 3, 4, 5, 7}) {
            const Eigen::MatrixXd G = random_matrix(N, n, rng);
            const Eigen::VectorXd y = random_vector(N / 4 + 2, rng);
            for (const char *name : variants) {
                const bool proper = std::string(name) == "gen_cross_proper";
                const CrossResults want = cross_by_step_formulas(G, y, 3.0, proper);
                ASSERT_TRUE(std::isfinite(want.r1[0]) && std::isfinite(want.r3[0]) &&
                            as_vector(want.r2).allFinite());
                const CrossResults got = call_cross(name, G, y, 3.0);
                const std::string where =
                    std::string(name) + " N = " + std::to_string(N) + " n = " + std::to_string(n);
                EXPECT_TRUE(same_bits(got.r1, want.r1)) << where;
                EXPECT_TRUE(same_bits(got.r2, want.r2)) << where;
                EXPECT_TRUE(same_bits(got.r3, want.r3)) << where;
            }
        }
    }
}

// T = [a11 a12 a13 0; a12 a22 a23 1; a13 a23 a33 0; 0 1 0 0], m0 = 1:
// C = a22 - a12^2/a11, H = a23 - a12*a13/a11.
TEST(GenCross, FourByFourClosedForm)
{
    const double a11 = 2.0, a12 = 0.5, a13 = -0.3, a22 = 3.0, a23 = 0.8, a33 = 1.7;
    const double y0 = 0.7, z = -1.5;
    Eigen::MatrixXd T(4, 4);
    T << a11, a12, a13, 0, a12, a22, a23, 1, a13, a23, a33, 0, 0, 1, 0, 0;
    const Eigen::MatrixXd G = generator_from_matrix(T, {0, 1, 2, 3});
    const double C = a22 - a12 * a12 / a11, H = a23 - a12 * a13 / a11;
    const double eps = std::numeric_limits<double>::epsilon();
    for (const char *name : variants) {
        const CrossResults r = call_cross(name, G, Eigen::VectorXd::Constant(1, y0), z);
        ASSERT_EQ(r.r2.size(), 1u);
        EXPECT_NEAR(r.r3[0], -1.0 / C, 16 * eps) << name;
        EXPECT_NEAR(r.r1[0], -H / (C * z), 16 * eps) << name;
        EXPECT_NEAR(r.r2[0], -H * y0 / (C * z), 16 * eps) << name;
    }
}

// N < 4: no step; r3 = 0, an empty r2, input 2 need have no element, and
// r1 = 0 * (1/z): -0 for negative z, NaN for z = 0.
TEST(GenCross, TinyInputsStillScaleTheZeroCrossTrace)
{
    struct Case {
        double z, r1;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Index N : {0, 1, 3}) {
        for (const char *name : variants) {
            for (const Case &c : {Case{2.0, 0.0}, Case{-2.0, -0.0}, Case{0.0, nan}}) {
                const Eigen::MatrixXd G = Eigen::MatrixXd::Constant(N, 2, 0.5);
                const auto out = call(name, 3, {host_matrix(G), mexhost::zeros(0, 0),
                                                mexhost::scalar(c.z)});
                ASSERT_EQ(out.size(), 3u);
                const std::string where = std::string(name) + " N = " + std::to_string(N) +
                                          " z = " + std::to_string(c.z);
                ASSERT_EQ(out[0].size(), 1u);
                if (std::isnan(c.r1)) EXPECT_TRUE(std::isnan(out[0].data[0])) << where;
                else EXPECT_EQ(bits(out[0].data[0]), bits(c.r1)) << where;
                EXPECT_EQ(out[1].rows, 0) << where;
                EXPECT_EQ(out[1].cols, 1) << where;
                ASSERT_EQ(out[2].size(), 1u);
                EXPECT_EQ(bits(out[2].data[0]), bits(0.0)) << where;
            }
        }
    }
}

// z scales r1 and r2 only: z = 0 makes them non-finite and leaves r3 as it is.
TEST(GenCross, ZeroScalarLeavesTheTraceFinite)
{
    std::mt19937_64 rng = seeded_rng("GenCross.ZeroScalarLeavesTheTraceFinite");
    const BlockForm form = cross_trace_form(3, rng);
    const Eigen::MatrixXd G = generator_from_matrix(form.T, form.starts);
    const Eigen::VectorXd y = random_vector(3, rng);
    for (const char *name : variants) {
        const CrossResults zero = call_cross(name, G, y, 0.0);
        const CrossResults one = call_cross(name, G, y, 1.0);
        ASSERT_EQ(zero.r2.size(), 3u);
        EXPECT_FALSE(std::isfinite(zero.r1[0])) << name;
        for (const double v : zero.r2) EXPECT_FALSE(std::isfinite(v)) << name;
        EXPECT_TRUE(std::isfinite(zero.r3[0])) << name;
        EXPECT_TRUE(same_bits(zero.r3, one.r3)) << name;
    }
}

// Row 0 of G has J-norm 0: the first pivot is 0, the call still returns.
TEST(GenCross, AZeroPivotEndsInNonFiniteResults)
{
    Eigen::MatrixXd G = Eigen::MatrixXd::Ones(12, 2);
    G(1, 0) = 2.0;
    for (const char *name : variants) {
        const CrossResults r = call_cross(name, G, Eigen::VectorXd::Ones(3), 1.0);
        ASSERT_EQ(r.r2.size(), 3u);
        EXPECT_FALSE(std::isfinite(r.r1[0])) << name;
        EXPECT_FALSE(std::isfinite(r.r3[0])) << name;
        for (const double v : r.r2) EXPECT_FALSE(std::isfinite(v)) << name;
    }
}

// The kernel clears r1 and r3 and only adds onto r2: called directly with
// values in all three, r1 and r3 come out as from zeros and r2 as the step
// formulas started from those values.
template <core::Variant variant>
void check_what_the_kernel_clears()
{
    std::mt19937_64 rng = seeded_rng("GenCross.KernelClearsTheTracesAndAddsOntoTheVector");
    const uint32_t N = 14, n = 4, m0 = N / 4;
    const Eigen::MatrixXd G = random_matrix(N, n, rng);
    const std::vector<double> X = to_column_major(G);
    const Eigen::VectorXd y = random_vector(m0, rng);
    const std::vector<double> r2_entry = to_column_major(random_vector(m0, rng));
    const double z = 3.0;
    std::vector<double> r1(1, std::nan("")), r2 = r2_entry, r3(1, 1e300);
    ASSERT_TRUE((gen_cross::trace_schur3<variant>(N, n, X.data(), y.data(), &z,
                                                  {r1.data(), r2.data(), r3.data()}).ok));
    const CrossResults want =
        cross_by_step_formulas(G, y, z, variant == core::Variant::proper, r2_entry);
    EXPECT_TRUE(same_bits(r1, want.r1));
    EXPECT_TRUE(same_bits(r2, want.r2));
    EXPECT_TRUE(same_bits(r3, want.r3));
}

TEST(GenCross, KernelClearsTheTracesAndAddsOntoTheVector)
{
    check_what_the_kernel_clears<core::Variant::plain>();
    check_what_the_kernel_clears<core::Variant::proper>();
}

// Argument checks, in the order the frame makes them: input count, result
// count, then input 2 (floor(N/4) values) before input 3 (one value).
TEST(GenCross, ArgumentChecksAndTheirOrder)
{
    const mexhost::Matrix G = host_matrix(Eigen::MatrixXd::Identity(12, 2));
    const mexhost::Matrix y3 = mexhost::column({1, 2, 3});
    const mexhost::Matrix y2 = mexhost::column({1, 2});
    const mexhost::Matrix z = mexhost::scalar(2.0);
    const mexhost::Matrix none = mexhost::zeros(0, 1);
    mexhost::Matrix int_z = z;
    int_z.element_class = mexhost::ElementClass::int32;
    struct Case {
        const char *what;
        int nlhs;
        std::vector<mexhost::Matrix> inputs;
        std::string error;
    };
    const Case cases[] = {
        {"two inputs", 1, {G, y3}, "Three inputs required."},
        {"one input, nine results", 9, {G}, "Three inputs required."},
        {"four inputs", 1, {G, y3, z, z}, "Three inputs required."},
        {"four results", 4, {G, y3, z}, "Too many  output arguments"},
        {"four results, a short vector, no scalar", 4, {G, y2, none},
         "Too many  output arguments"},
        {"a vector of 2 < floor(12/4) values", 1, {G, y2, z},
         "Input 2 must have at least 3 elements (it has 2)."},
        {"a short vector and no scalar", 1, {G, y2, none},
         "Input 2 must have at least 3 elements (it has 2)."},
        {"no scalar", 1, {G, y3, none}, "Input 3 must have at least 1 element (it has 0)."},
        {"no scalar, tiny generator", 1, {mexhost::zeros(3, 2), none, none},
         "Input 3 must have at least 1 element (it has 0)."},
        {"an int32 scalar", 1, {G, y3, int_z},
         "Input 3 must be a double array (convert it with double())."},
        {"no result", 0, {G, y3, z}, ""},
        {"three results", 3, {G, y3, z}, ""},
        {"a matrix as the scalar", 3, {G, y3, mexhost::double_matrix(2, 2, {2, 9, 9, 9})}, ""},
    };
    for (const char *name : variants)
        for (const Case &c : cases)
            EXPECT_EQ(module_calls::error_of(name, c.nlhs, c.inputs), c.error)
                << name << ": " << c.what;
}

}  // namespace
