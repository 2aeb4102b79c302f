// gen_terms and gen_terms_proper through the stand-in host: the eight results
// against the dense formulas, against the step formulas bit for bit where the
// block layout is uneven, on tiny and degenerate inputs, and in their argument
// checks.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "module_calls.h"
#include "step_formulas.h"
#include "support/testing_support.h"

namespace {

using namespace testing_support;
using module_calls::call;
using module_calls::error_of;
using module_calls::host_matrix;
using module_calls::same_bits;
using Eigen::MatrixXd;
using Eigen::VectorXd;

const char *const variants[] = {"gen_terms", "gen_terms_proper"};

// All eight results, in slot order.
std::vector<std::vector<double>> call_terms(const std::string &name, const MatrixXd &G,
                                            const VectorXd &b)
{
    std::vector<std::vector<double>> out;
    for (const mexhost::Matrix &m : call(name, 8, {host_matrix(G), host_matrix(b)}))
        out.push_back(m.data);
    return out;
}

// The recursion as its step formulas read, in the test's own words.
std::vector<std::vector<double>> terms_by_step_formulas(const MatrixXd &G, const VectorXd &b,
                                                        bool proper)
{
    const uint32_t N = static_cast<uint32_t>(G.rows()), n = static_cast<uint32_t>(G.cols());
    const uint32_t m0 = N / 3;
    std::vector<double> r1{0.0}, y(m0, 0.0), x(m0, 0.0), r5{0.0}, r6{0.0};
    auto read = [&](uint32_t j, uint32_t R, const std::vector<double> &c, double d) {
        const double e = -1.0 / d;
        r5[0] = r5[0] + std::log(d > 0 ? d : -d);
        double g = c[m0], a = b[j], s = 1.0;
        for (uint32_t k = 0; k < j; ++k) {
            g = g + c[R - m0 + k] * c[R - 2 * m0 + k];
            a = a + c[R - m0 + k] * b[k];
            s = s + c[R - m0 + k] * c[R - m0 + k];
        }
        r1[0] = r1[0] + g * e;
        r6[0] = r6[0] + s * e;
        x[j] = a * e;
        for (uint32_t k = 0; k < m0; ++k) {
            y[k] = y[k] + c[m0 - j + k] * x[j];
            if (k < j) x[k] = x[k] + c[2 * m0 - j + k] * x[j];
        }
    };
    auto starts = [&](uint32_t, uint32_t R) { return std::vector<uint32_t>{R - m0, R - 2 * m0}; };
    const std::vector<double> X(G.data(), G.data() + G.size());
    step_formulas::run(X, N, n, {m0, N - m0, N - m0 + 2, proper}, read, starts);
    double r2 = 0.0, r7 = 0.0, r8 = 0.0;
    for (uint32_t k = 0; k < m0; ++k) r2 = r2 + x[k] * y[k];
    for (uint32_t k = 0; k < m0; ++k) r7 = r7 + x[k] * b[k];
    for (uint32_t k = 0; k < m0; ++k) r8 = r8 + x[k] * x[k];
    return {r1, {r2}, y, x, r5, r6, {r7}, {r8}};
}

// Error relative to max(|expected|, 1): the entries of these T are O(1), so
// results near zero are judged on the scale of the others.
double mixed_error(const std::vector<double> &computed, const VectorXd &expected)
{
    if (computed.size() != static_cast<size_t>(expected.size()))
        return std::numeric_limits<double>::infinity();
    const VectorXd c = Eigen::Map<const VectorXd>(computed.data(), expected.size());
    if (!c.allFinite()) return std::numeric_limits<double>::infinity();
    return (c - expected).norm() / std::max(expected.norm(), 1.0);
}

VectorXd scalar(double v) { return VectorXd::Constant(1, v); }

struct DenseCase {
    Index m0;
    bool odd_width;
    bool mixed;  // a J-unitary mix of the eigenvector generator
    TrailingBlock trailing;
};

std::string case_name(const DenseCase &c)
{
    return "m0_" + std::to_string(c.m0) + (c.odd_width ? "_odd" : "") + (c.mixed ? "_mixed" : "") +
           (c.trailing == TrailingBlock::coupled ? "_coupled" : "");
}

// Stable test names: the case, not the bytes of the struct.
void PrintTo(const DenseCase &c, std::ostream *out) { *out << case_name(c); }

class TermsDense : public ::testing::TestWithParam<DenseCase> {};

// For T = [A B' I; B T22 T32'; I T32 T33] with A SPD of condition 10, all
// eight results match the dense formulas within 20*N*eps*cond(A)^2: the
// quadratic forms carry A^-1 twice.
TEST_P(TermsDense, MatchesTheDenseFormulas)
{
    const DenseCase t = GetParam();
    std::mt19937_64 rng = seeded_rng("TermsDense", 1000 + static_cast<uint64_t>(t.m0));
    const BlockForm form = full_terms_form(t.m0, rng, 10.0, t.trailing);
    GeneratorOptions options;
    options.odd_width = t.odd_width;
    MatrixXd G = generator_from_matrix(form.T, form.starts, options);
    if (t.mixed) G = mix_generator(G, rng);
    const VectorXd b = random_vector(t.m0, rng);

    const FullTermsReference ref = full_terms_reference(form.T, t.m0, b);
    const std::vector<VectorXd> expected = {scalar(ref.r1), scalar(ref.r2), ref.r3, ref.r4,
                                            scalar(ref.r5), scalar(ref.r6), scalar(ref.r7),
                                            scalar(ref.r8)};
    const double cond = condition_number(form.T.topLeftCorner(t.m0, t.m0));
    const double tol = tolerance(20, form.T.rows(), cond * cond);
    for (const char *name : variants) {
        const auto got = call_terms(name, G, b);
        ASSERT_EQ(got.size(), 8u) << name;
        double worst = 0;
        for (size_t i = 0; i < 8; ++i) {
            const double err = mixed_error(got[i], expected[i]);
            worst = std::max(worst, err);
            EXPECT_LE(err, tol) << name << " result " << i + 1 << ", m0 = " << t.m0
                                << ", n = " << G.cols();
        }
        std::printf("%s m0=%ld n=%ld: largest error %.2e (tolerance %.2e)\n", name,
                    static_cast<long>(t.m0), static_cast<long>(G.cols()), worst, tol);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TermsDense,
    ::testing::Values(DenseCase{1, false, false, TrailingBlock::zero},
                      DenseCase{2, true, false, TrailingBlock::zero},
                      DenseCase{3, false, true, TrailingBlock::coupled},
                      DenseCase{7, true, true, TrailingBlock::zero},
                      DenseCase{20, false, true, TrailingBlock::coupled},
                      DenseCase{60, true, false, TrailingBlock::coupled},
                      DenseCase{100, false, true, TrailingBlock::zero}),
    [](const ::testing::TestParamInfo<DenseCase> &param) { return case_name(param.param); });

// Uneven layouts (N = 3*m0 + 1, + 2) use positions counted from the top and
// from the bottom of the column that no longer agree: bit for bit against the
// step formulas, odd and even n, both variants.
TEST(Terms, UnevenLayoutsFollowTheStepFormulasBitForBit)
{
    std::mt19937_64 rng = seeded_rng("TermsUneven");
    for (Index N : {3, 4, 5, 10, 11, 31, 32, 62})
        for (Index n : {1, 2, 3, 5, 6}) {
            MatrixXd G = random_matrix(N, n, rng);
            G(0, 0) += 4.0;  // a positive first pivot when column 0 is positive
            const VectorXd b = random_vector(N / 3, rng);
            for (int proper = 0; proper < 2; ++proper) {
                const auto got = call_terms(variants[proper], G, b);
                const auto want = terms_by_step_formulas(G, b, proper == 1);
                ASSERT_EQ(got.size(), 8u);
                for (size_t i = 0; i < 8; ++i)
                    EXPECT_TRUE(same_bits(got[i], want[i]))
                        << variants[proper] << " N = " << N << ", n = " << n << ", result "
                        << i + 1;
            }
        }
}

TEST(Terms, TinyGeneratorsRunNoStepAndGiveEmptyVectors)
{
    for (int N : {0, 1, 2})
        for (const char *name : variants) {
            const auto got = call(name, 8, {mexhost::zeros(N, 2), mexhost::zeros(0, 0)});
            ASSERT_EQ(got.size(), 8u) << name << " N = " << N;
            const int rows[8] = {1, 1, 0, 0, 1, 1, 1, 1};
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(got[i].rows, rows[i]) << name << " result " << i + 1;
                EXPECT_EQ(got[i].cols, 1);
                for (double v : got[i].data) EXPECT_EQ(v, 0.0);
            }
        }
}

TEST(Terms, ZeroFilledRowsOfTheInputDoNotMatter)
{
    // Rows N - m0 + 1 .. N - 1 start as zeros, whatever they hold.
    std::mt19937_64 rng = seeded_rng("TermsZeroFill");
    for (Index N : {9, 13, 20}) {
        MatrixXd G = random_matrix(N, 4, rng);
        G(0, 0) += 4.0;
        const VectorXd b = random_vector(N / 3, rng);
        MatrixXd changed = G;
        const Index m0 = N / 3;
        changed.bottomRows(m0 - 1).setConstant(std::numeric_limits<double>::quiet_NaN());
        for (const char *name : variants) {
            const auto a = call_terms(name, G, b), c = call_terms(name, changed, b);
            ASSERT_EQ(a.size(), 8u);
            for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(same_bits(a[i], c[i])) << name << " N = " << N;
        }
    }
}

TEST(Terms, ProperVariantIsThePlainOneWhenTheRotationIsUndefined)
{
    // n = 1: no J-unitary rotation exists, the generator is used as it is.
    std::mt19937_64 rng = seeded_rng("TermsOneColumn");
    const MatrixXd G = random_matrix(15, 1, rng);
    const VectorXd b = random_vector(5, rng);
    const auto plain = call_terms("gen_terms", G, b), proper = call_terms("gen_terms_proper", G, b);
    ASSERT_EQ(plain.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(same_bits(plain[i], proper[i])) << "result " << i + 1;
}

TEST(Terms, ZeroPivotGivesNonFiniteResultsAndANormalReturn)
{
    // Row 0 = (1, 1) with signature (+1, -1): the first pivot is 0 (and the
    // rotation of the proper variant is singular). With no columns at all
    // every pivot is 0. The calls return normally with non-finite results.
    MatrixXd G = MatrixXd::Ones(9, 2);
    G(3, 1) = 0.5;
    for (const MatrixXd &X : {G, MatrixXd(9, 0)})
        for (const char *name : variants) {
            const auto got = call_terms(name, X, VectorXd::Ones(3));
            ASSERT_EQ(got.size(), 8u) << name;
            for (size_t i : {0, 4, 5, 7}) EXPECT_FALSE(std::isfinite(got[i][0])) << name << " " << i + 1;
        }
    // One step (N = 3): ln|0| = -Inf exactly, and e = -1/0 = -Inf.
    const auto one = call_terms("gen_terms", MatrixXd::Ones(3, 2), VectorXd::Ones(1));
    ASSERT_EQ(one.size(), 8u);
    EXPECT_EQ(one[4][0], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(one[5][0], -std::numeric_limits<double>::infinity());
}

TEST(Terms, InputTwoIsReadAsItsFirstElementsInStorageOrder)
{
    // A longer vector, or a row, gives the same results; a complex generator
    // is read through its real part.
    std::mt19937_64 rng = seeded_rng("TermsInputShapes");
    const BlockForm form = full_terms_form(4, rng);
    const MatrixXd G = generator_from_matrix(form.T, form.starts);
    const VectorXd b = random_vector(4, rng);
    VectorXd longer(7);
    longer << b, 9.0, -9.0, 1e300;
    mexhost::Matrix complex_G = host_matrix(G);
    complex_G.complex = true;
    complex_G.imag.assign(complex_G.data.size(), 3.0);
    for (const char *name : variants) {
        const auto base = call(name, 8, {host_matrix(G), host_matrix(b)});
        const auto row = call(name, 8, {host_matrix(G), host_matrix(b.transpose())});
        const auto more = call(name, 8, {host_matrix(G), host_matrix(longer)});
        const auto cplx = call(name, 8, {complex_G, host_matrix(b)});
        ASSERT_EQ(base.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_TRUE(same_bits(base[i].data, row[i].data)) << name;
            EXPECT_TRUE(same_bits(base[i].data, more[i].data)) << name;
            EXPECT_TRUE(same_bits(base[i].data, cplx[i].data)) << name;
        }
    }
}

TEST(Terms, ResultCountsAndSizes)
{
    std::mt19937_64 rng = seeded_rng("TermsSizes");
    const MatrixXd G = random_matrix(11, 4, rng) + MatrixXd::Identity(11, 4) * 3.0;
    const VectorXd b = random_vector(3, rng);
    for (const char *name : variants) {
        const auto all = call(name, 8, {host_matrix(G), host_matrix(b)});
        const auto none = call(name, 0, {host_matrix(G), host_matrix(b)});
        const auto three = call(name, 3, {host_matrix(G), host_matrix(b)});
        ASSERT_EQ(all.size(), 8u);
        ASSERT_EQ(none.size(), 1u);  // nlhs = 0 still fills the one slot the host gives
        ASSERT_EQ(three.size(), 3u);
        const int rows[8] = {1, 1, 3, 3, 1, 1, 1, 1};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(all[i].rows, rows[i]) << name << " result " << i + 1;
        EXPECT_TRUE(same_bits(none[0].data, all[0].data));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(three[i].data, all[i].data));
    }
}

TEST(Terms, BadCallsEndWithTheirMessage)
{
    const mexhost::Matrix G = mexhost::zeros(9, 2), b = mexhost::zeros(3, 1);
    mexhost::Matrix int_G = G, sparse_b = b, single_b = b, logical_G = G;
    int_G.element_class = mexhost::ElementClass::int32;
    logical_G.element_class = mexhost::ElementClass::logical;
    single_b.element_class = mexhost::ElementClass::single;
    sparse_b.sparse = true;
    struct Case {
        int nlhs;
        std::vector<mexhost::Matrix> inputs;
        const char *message;
    };
    const std::vector<Case> cases = {
        {1, {}, "Two inputs required."},
        {9, {G}, "Two inputs required."},  // the input count is checked first
        {1, {G, b, b}, "Two inputs required."},
        {9, {G, b}, "Too many  output arguments"},
        {9, {int_G, mexhost::zeros(1, 1)}, "Too many  output arguments"},
        {8, {G, mexhost::zeros(1, 2)}, "Input 2 must have at least 3 elements (it has 2)."},
        {8, {mexhost::zeros(5, 3), mexhost::zeros(0, 0)},
         "Input 2 must have at least 1 element (it has 0)."},
        {1, {int_G, b}, "Input 1 must be a double array (convert it with double())."},
        {1, {logical_G, b}, "Input 1 must be a double array (convert it with double())."},
        {1, {G, single_b}, "Input 2 must be a double array (convert it with double())."},
        {1, {G, sparse_b}, "Input 2 must be a full double array, not a sparse one."},
    };
    for (const char *name : variants)
        for (const Case &c : cases)
            EXPECT_EQ(error_of(name, c.nlhs, c.inputs), c.message)
                << name << " with nlhs = " << c.nlhs << " and " << c.inputs.size() << " inputs";
}

}  // namespace
