// gen_predict and gen_predict_proper through the stand-in host: conditional
// variances and means of a Gaussian vector against dense conditioning, the
// step formulas bit for bit, the sizes K = 0 and K = N - 1, what of input 2
// counts (its row count only), a zero pivot, and the argument checks.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "module_calls.h"
#include "step_formulas.h"
#include "support/testing_support.h"

namespace {

using namespace testing_support;
using module_calls::as_vector;
using module_calls::call;
using module_calls::host_matrix;
using module_calls::same_bits;

const char *const variants[] = {"gen_predict", "gen_predict_proper"};

struct PredictResults {
    std::vector<double> r1, r2;
};

PredictResults call_predict(const std::string &name, const Eigen::MatrixXd &G,
                            const mexhost::Matrix &second)
{
    const auto out = call(name, 2, {host_matrix(G), second});
    if (out.size() != 2) return {};
    return {out[0].data, out[1].data};
}

// Input 2 as a K x 1 column of zeros.
mexhost::Matrix rows(Index K) { return mexhost::zeros(static_cast<int>(K), 1); }

// The recursion as its step formulas read, in the test's own words.
PredictResults predict_by_step_formulas(const Eigen::MatrixXd &G, uint32_t K, bool proper)
{
    const uint32_t N = static_cast<uint32_t>(G.rows()), n = static_cast<uint32_t>(G.cols());
    const uint32_t L = N - K - 1;
    PredictResults r{std::vector<double>(L), std::vector<double>(L)};
    auto read = [&](uint32_t j, uint32_t R, const std::vector<double> &c, double d) {
        const double e = -1.0 / d;
        const double y = c[R - 1];
        for (uint32_t t = 0; t < L; ++t) {
            const double x = c[K - j + t];
            r.r2[t] = r.r2[t] - (x * x) * e;
            r.r1[t] = r.r1[t] + (x * y) * e;
        }
    };
    auto starts = [&](uint32_t j, uint32_t R) { return std::vector<uint32_t>{K - j, R - 1}; };
    step_formulas::run(to_column_major(G), N, n, {K, N - 1, N, proper}, read, starts);
    return r;
}

// A Gaussian vector x of N - 1 variables with covariance S (SPD, condition
// cond) and observed values v of its first K. T holds S and, in its last row
// and column, v beside the first group (the rest of that row is arbitrary).
// Then T[K+t, K+t] - r2[t] is the conditional variance of x[K+t] given the
// first group and -r1[t] its conditional mean, computed densely here with a
// Cholesky factor of S11:
//   variance = diag(S22) - |L^-1 S12|^2 (columnwise),  mean = S21 S11^-1 v.
// Tolerances, with N*eps*cond as the unit: variances relative, 64 units
// (they are at least lambda_min(S) = 1); means normwise,
// |error| <= 64 units * |S21| |S11^-1| |v| (Frobenius norms). Plain against
// proper: twice these.
TEST(GenPredict, ConditionalVariancesAndMeansOfAGaussianVector)
{
    std::mt19937_64 rng = seeded_rng("GenPredict.ConditionalVariancesAndMeansOfAGaussianVector");
    struct Size {
        Index N, K;
    };
    double worst = 0.0;
    for (const double cond : {10.0, 1e3}) {
        for (const Size s : {Size{3, 1}, Size{4, 2}, Size{9, 3}, Size{16, 8}, Size{25, 5},
                             Size{40, 30}, Size{61, 20}, Size{62, 60}}) {
            const Index N = s.N, K = s.K, L = N - K - 1;
            const Eigen::MatrixXd S = random_spd(N - 1, cond, rng);
            const Eigen::VectorXd v = random_vector(K, rng);
            Eigen::MatrixXd T(N, N);
            T.topLeftCorner(N - 1, N - 1) = S;
            T.block(N - 1, 0, 1, K) = v.transpose();
            T.block(N - 1, K, 1, L) = random_vector(L, rng).transpose();
            T(N - 1, N - 1) = 1.0;
            T.col(N - 1) = T.row(N - 1).transpose();
            GeneratorOptions options;
            options.odd_width = N % 2 == 1;
            Eigen::MatrixXd G = generator_from_matrix(T, {0, K, N - 1}, options);
            if (K % 2 == 1) G = mix_generator(G, rng);

            const Eigen::MatrixXd S11 = S.topLeftCorner(K, K), S12 = S.topRightCorner(K, L);
            const Eigen::LLT<Eigen::MatrixXd> llt(S11);
            const Eigen::MatrixXd W = llt.matrixL().solve(S12);
            const Eigen::VectorXd variance =
                S.diagonal().tail(L) - W.colwise().squaredNorm().transpose();
            const Eigen::VectorXd mean = S12.transpose() * llt.solve(v);
            const double mean_scale = S12.norm() * llt.solve(Eigen::MatrixXd::Identity(K, K)).norm() *
                                      v.norm();
            const double unit = tolerance(1.0, N, cond);

            std::vector<Eigen::VectorXd> variances, means;
            for (const char *name : variants) {
                const PredictResults r = call_predict(name, G, rows(K));
                ASSERT_EQ(r.r1.size(), static_cast<size_t>(L));
                ASSERT_EQ(r.r2.size(), static_cast<size_t>(L));
                variances.push_back(S.diagonal().tail(L) - as_vector(r.r2));
                means.push_back(-as_vector(r.r1));
                const double ev = relative_error(variances.back(), variance);
                const double em = (means.back() - mean).norm() / mean_scale;
                const std::string where = std::string(name) + " N = " + std::to_string(N) +
                                          " K = " + std::to_string(K);
                EXPECT_LE(ev, 64 * unit) << where;
                EXPECT_LE(em, 64 * unit) << where;
                worst = std::max({worst, ev / unit, em / unit});
            }
            EXPECT_LE(relative_error(variances[1], variances[0]), 128 * unit) << N << " " << K;
            EXPECT_LE((means[1] - means[0]).norm() / mean_scale, 128 * unit) << N << " " << K;
        }
    }
    std::cout << "largest error against dense conditioning: " << worst << " * N * eps * cond\n";
}

// A stationary AR(1) covariance has a displacement of small rank for the
// starts {0, K, N-1}: a generator of few columns, the way the module is used.
// Against the dense formulas T[K+t,0..K-1] T11^-1 T[0..K-1,K+t] and
// -T[N-1,0..K-1] T11^-1 T[0..K-1,K+t]; normwise, 64 * N * eps * cond(T11)
// with the scale |T21| |T11^-1| |T12|, for r1 |T| |T11^-1| |T12|: the last
// row decays like phi^(N-1-j), but the recursion forms it from generator
// entries of the size of T, which sets its rounding.
TEST(GenPredict, AutoregressiveCovarianceFromANarrowGenerator)
{
    double worst = 0.0;
    for (const double phi : {0.5, -0.9}) {
        for (const Index N : {6, 30, 64}) {
            const Index K = N / 3, L = N - K - 1;
            const Eigen::MatrixXd T = ar1_covariance(N, phi);
            const Eigen::MatrixXd G = generator_from_matrix(T, {0, K, N - 1});
            EXPECT_LE(G.cols(), 8) << "N = " << N;
            const PredictionReference ref = prediction_reference(T, K);
            const Eigen::MatrixXd T11inv = T.topLeftCorner(K, K).inverse();
            const Eigen::MatrixXd T12 = T.block(0, K, K, L);
            const double scale2 = T12.norm() * T11inv.norm() * T12.norm();
            const double scale1 = T.norm() * T11inv.norm() * T12.norm();
            const double unit = tolerance(1.0, N, condition_number(T.topLeftCorner(K, K)));
            for (const char *name : variants) {
                const PredictResults r = call_predict(name, G, rows(K));
                const double e2 = (as_vector(r.r2) - ref.r2).norm() / scale2;
                const double e1 = (as_vector(r.r1) - ref.r1).norm() / scale1;
                EXPECT_LE(e2, 64 * unit) << name << " N = " << N;
                EXPECT_LE(e1, 64 * unit) << name << " N = " << N;
                worst = std::max({worst, e1 / unit, e2 / unit});
            }
        }
    }
    std::cout << "largest error against the dense formulas: " << worst
              << " * N * eps * cond\n";
}

// Bit for bit against the step formulas, over K from 0 to N - 1.
// (n = 1 is left out: its Schur complements have exactly zero pivots.)
TEST(GenPredict, FollowsTheStepFormulasBitForBit)
{
    std::mt19937_64 rng = seeded_rng("GenPredict.FollowsTheStepFormulasBitForBit");
    for (const Index N : {2, 3, 5, 8, 13, 20}) {
        for (const Index K : {Index{0}, Index{1}, N / 2, N - 2, N - 1}) {
            for (const Index n : {2, 3, 4, 5, 7}) {
                const Eigen::MatrixXd G = random_matrix(N, n, rng);
                for (const char *name : variants) {
                    const bool proper = std::string(name) == "gen_predict_proper";
                    const PredictResults want =
                        predict_by_step_formulas(G, static_cast<uint32_t>(K), proper);
                    ASSERT_TRUE(as_vector(want.r1).allFinite() && as_vector(want.r2).allFinite());
                    const PredictResults got = call_predict(name, G, rows(K));
                    const std::string where = std::string(name) + " N = " + std::to_string(N) +
                                              " K = " + std::to_string(K) +
                                              " n = " + std::to_string(n);
                    EXPECT_TRUE(same_bits(got.r1, want.r1)) << where;
                    EXPECT_TRUE(same_bits(got.r2, want.r2)) << where;
                }
            }
        }
    }
}

// K = 0: no step, N - 1 zeros each. K = N - 1: two empty columns, N - 1 steps.
TEST(GenPredict, NoFirstGroupAndNoMiddleBlock)
{
    std::mt19937_64 rng = seeded_rng("GenPredict.NoFirstGroupAndNoMiddleBlock");
    for (const Index N : {1, 2, 7}) {
        const Eigen::MatrixXd G = random_matrix(N, 4, rng);
        for (const char *name : variants) {
            for (const Index K : {Index{0}, N - 1}) {
                const auto out = call(name, 2, {host_matrix(G), rows(K)});
                ASSERT_EQ(out.size(), 2u);
                for (const mexhost::Matrix &m : out) {
                    EXPECT_EQ(m.rows, N - K - 1) << name << " N = " << N << " K = " << K;
                    EXPECT_EQ(m.cols, 1);
                    EXPECT_TRUE(same_bits(m.data, std::vector<double>(m.size(), 0.0)));
                }
            }
        }
    }
}

// Only the row count of input 2 is used: its class, its columns and its
// values do not matter, and a 1 x 5 row vector means K = 1.
TEST(GenPredict, OnlyTheRowCountOfInputTwoCounts)
{
    std::mt19937_64 rng = seeded_rng("GenPredict.OnlyTheRowCountOfInputTwoCounts");
    const Eigen::MatrixXd G = random_matrix(8, 4, rng);
    auto with = [](int r, int c, mexhost::ElementClass cls, double value) {
        mexhost::Matrix m = mexhost::zeros(r, c);
        m.element_class = cls;
        for (double &x : m.data) x = value;
        return m;
    };
    using mexhost::ElementClass;
    mexhost::Matrix complex3 = with(3, 1, ElementClass::double_, 1.0);
    complex3.complex = true;
    complex3.imag.assign(3, 2.0);
    mexhost::Matrix sparse3 = with(3, 2, ElementClass::double_, 0.0);
    sparse3.sparse = true;
    const mexhost::Matrix three_rows[] = {
        with(3, 1, ElementClass::double_, std::nan("")), with(3, 7, ElementClass::double_, 1e300),
        with(3, 0, ElementClass::double_, 0.0),          with(3, 2, ElementClass::int32, 5.0),
        with(3, 1, ElementClass::logical, 1.0),          with(3, 4, ElementClass::single, -1.0),
        complex3,                                        sparse3};
    for (const char *name : variants) {
        const PredictResults base = call_predict(name, G, rows(3));
        for (const mexhost::Matrix &second : three_rows) {
            const PredictResults r = call_predict(name, G, second);
            EXPECT_TRUE(same_bits(r.r1, base.r1)) << name << " " << class_name(second.element_class);
            EXPECT_TRUE(same_bits(r.r2, base.r2)) << name << " " << class_name(second.element_class);
        }
        const PredictResults row = call_predict(name, G, mexhost::double_matrix(1, 5, {9, 8, 7, 6, 5}));
        const PredictResults one = call_predict(name, G, rows(1));
        EXPECT_EQ(row.r1.size(), 6u) << name;
        EXPECT_TRUE(same_bits(row.r1, one.r1)) << name;
        EXPECT_TRUE(same_bits(row.r2, one.r2)) << name;
    }
}

// Row 0 of G has J-norm 0: the first pivot is 0, the call still returns.
TEST(GenPredict, AZeroPivotEndsInNonFiniteResults)
{
    Eigen::MatrixXd G = Eigen::MatrixXd::Ones(8, 2);
    G(3, 0) = 2.0;
    for (const char *name : variants) {
        const PredictResults r = call_predict(name, G, rows(3));
        ASSERT_EQ(r.r2.size(), 4u);
        EXPECT_FALSE(as_vector(r.r1).allFinite()) << name;
        EXPECT_FALSE(as_vector(r.r2).allFinite()) << name;
    }
}

// Argument checks, in the order the frame makes them: input count, result
// count, then K < N (N - K - 1 must be a row count).
TEST(GenPredict, ArgumentChecksAndTheirOrder)
{
    const mexhost::Matrix G = host_matrix(Eigen::MatrixXd::Identity(5, 2));
    struct Case {
        const char *what;
        int nlhs;
        std::vector<mexhost::Matrix> inputs;
        std::string error;
    };
    const Case cases[] = {
        {"no input", 1, {}, "Two inputs required."},
        {"one input, nine results", 9, {G}, "Two inputs required."},
        {"three inputs", 1, {G, rows(2), rows(2)}, "Two inputs required."},
        {"three results", 3, {G, rows(2)}, "Too many  output arguments"},
        {"three results and K = N", 3, {G, rows(5)}, "Too many  output arguments"},
        {"K = N", 1, {G, rows(5)},
         "Input 2 must have fewer rows than input 1 (it has 5, input 1 has 5)."},
        {"K > N, no elements", 2, {G, mexhost::zeros(9, 0)},
         "Input 2 must have fewer rows than input 1 (it has 9, input 1 has 5)."},
        {"K = N = 0", 1, {mexhost::zeros(0, 2), mexhost::zeros(0, 0)},
         "Input 2 must have fewer rows than input 1 (it has 0, input 1 has 0)."},
        {"K = N - 1", 2, {G, rows(4)}, ""},
        {"no result", 0, {G, rows(2)}, ""},
        {"two results", 2, {G, rows(2)}, ""},
    };
    for (const char *name : variants)
        for (const Case &c : cases)
            EXPECT_EQ(module_calls::error_of(name, c.nlhs, c.inputs), c.error)
                << name << ": " << c.what;
}

}  // namespace
