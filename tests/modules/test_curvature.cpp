// gen_curv, gen_curv_proper and gen_curv_alt, loaded by file name through the
// stand-in host as MATLAB would: against the dense formulas, against the step
// formulas (bit for bit) and the pivot columns of the dense matrix, against
// each other and gen_terms, and on the inputs and sizes that break kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "host/mex_host.h"
#include "modules/dense_pivots.h"
#include "modules/module_calls.h"
#include "modules/step_formulas.h"
#include "support/testing_support.h"

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;
namespace ts = testing_support;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using module_calls::host_matrix;
using module_calls::module;
using module_calls::same_bits;

// Result 1 and result 2 of a curvature module.
struct Curvature {
    double r1 = nan;
    VectorXd r2;

    std::vector<double> values() const
    {
        std::vector<double> all{r1};
        all.insert(all.end(), r2.data(), r2.data() + r2.size());
        return all;
    }
};

Curvature call_curvature(const std::string &name, const MatrixXd &X, const MatrixXd &v)
{
    const mexhost::CallResult r = module(name).call(2, {host_matrix(X), host_matrix(v)});
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    if (!r.ok || r.outputs.size() != 2) return Curvature{};
    const Index m0 = X.rows() / 3;
    EXPECT_EQ(r.outputs[0].rows, 1);
    EXPECT_EQ(r.outputs[0].cols, 1);
    EXPECT_EQ(r.outputs[1].rows, m0);
    EXPECT_EQ(r.outputs[1].cols, 1);
    Curvature out;
    out.r1 = r.outputs[0].data.at(0);
    out.r2 = ts::from_column_major(r.outputs[1].data, r.outputs[1].rows, 1);
    return out;
}

// The three modules and the limits they are built with (unsigned, from N).
struct CurvatureModule {
    const char *name;
    uint32_t (*zero_fill)(uint32_t N);    // input rows r <= this are loaded
    uint32_t (*update_rows)(uint32_t N);  // source rows m >= this give 0.0
    bool proper;
};

uint32_t curv_zero_fill(uint32_t N) { return N - 3; }
uint32_t curv_update_rows(uint32_t N) { return N - 1; }
uint32_t alt_zero_fill(uint32_t N) { return N - N / 3; }
uint32_t alt_update_rows(uint32_t N) { return N - N / 3 + 2; }

const CurvatureModule curvature_modules[] = {
    {"gen_curv", curv_zero_fill, curv_update_rows, false},
    {"gen_curv_proper", curv_zero_fill, curv_update_rows, true},
    {"gen_curv_alt", alt_zero_fill, alt_update_rows, false},
};

ts::BlockStarts curvature_starts(Index N)
{
    const Index m0 = N / 3;
    return {0, N - 2 * m0, N - m0};
}

// The Schur steps written out plainly (step_formulas.h) with the per-step
// sums in the promised order: the module's results to the bit.
Curvature curvature_step_formulas(const CurvatureModule &mod, const MatrixXd &X,
                                  const VectorXd &v)
{
    const uint32_t N = static_cast<uint32_t>(X.rows());
    const uint32_t n = static_cast<uint32_t>(X.cols());
    const uint32_t m0 = N / 3;
    Curvature out;
    out.r1 = 0.0;
    out.r2 = VectorXd::Zero(m0);
    const step_formulas::Limits limits{m0, mod.zero_fill(N), mod.update_rows(N), mod.proper};
    step_formulas::run(
        ts::to_column_major(X), N, n, limits,
        [&](uint32_t j, uint32_t R, const std::vector<double> &c, double d) {
            const double e = -1.0 / d;
            double p = c[m0];
            double q = v[j];
            for (uint32_t t = 0; t < j; ++t) {
                p = p + c[R - m0 + t] * c[R - 2 * m0 + t];
                q = q + c[R - m0 + t] * v[t];
            }
            out.r1 = p * e + out.r1;
            const double f = q * e;
            for (uint32_t s = 0; s < m0; ++s) out.r2[s] = c[m0 - j + s] * f + out.r2[s];
        },
        [&](uint32_t, uint32_t R) { return std::vector<uint32_t>{R - m0, R - 2 * m0}; });
    return out;
}

// The same sums in rows of T, from the pivot columns C of the dense matrix:
//   r1 = sum_j e_j (C(m0+j, j) + sum_{t<j} C(N-m0+t, j) C(N-2m0+t, j))
//   r2[s] = sum_j C(m0+s, j) e_j (v[j] + sum_{t<j} C(N-m0+t, j) v[t]),
// e_j = -1/C(j, j). `scale` gets the same sums of absolute values with every
// entry of column j replaced by the largest one, |C_j|, and of v by |v|: the
// size of the rounding errors to expect, which no small entry can hide.
Curvature curvature_from_pivots(const MatrixXd &T, const VectorXd &v, Curvature &scale)
{
    const Index N = T.rows(), m0 = N / 3;
    const MatrixXd C = dense_pivot_columns(T, m0);
    const double v_max = v.size() ? v.cwiseAbs().maxCoeff() : 0.0;
    Curvature out;
    out.r1 = 0.0;
    out.r2 = VectorXd::Zero(m0);
    scale.r1 = 0.0;
    scale.r2 = VectorXd::Zero(m0);
    for (Index j = 0; j < m0; ++j) {
        const double e = -1.0 / C(j, j);
        const double c_max = C.col(j).cwiseAbs().maxCoeff();
        double p = C(m0 + j, j);
        double q = v[j];
        for (Index t = 0; t < j; ++t) {
            p += C(N - m0 + t, j) * C(N - 2 * m0 + t, j);
            q += C(N - m0 + t, j) * v[t];
        }
        out.r1 += p * e;
        scale.r1 += (c_max + static_cast<double>(j) * c_max * c_max) * std::abs(e);
        for (Index s = 0; s < m0; ++s) {
            out.r2[s] += C(m0 + s, j) * q * e;
            scale.r2[s] += c_max * std::abs(e) * (1.0 + static_cast<double>(j) * c_max) * v_max;
        }
    }
    return out;
}

// X with the input rows after `zero_fill` set to 0, as the module loads it.
MatrixXd loaded_rows(MatrixXd X, uint32_t zero_fill)
{
    for (Index r = 0; r < X.rows(); ++r)
        if (static_cast<uint32_t>(r) > zero_fill) X.row(r).setZero();
    return X;
}

// A symmetric T of order N whose leading m0 x m0 block is SPD with condition
// cond and the rest random: no block form, every generator row carries data.
MatrixXd random_leading_spd(Index N, double cond, std::mt19937_64 &rng)
{
    MatrixXd T = ts::random_symmetric(N, rng);
    T.topLeftCorner(N / 3, N / 3) = ts::random_spd(N / 3, cond, rng);
    return T;
}

// Largest error seen, in units of N*eps*cond, printed at the end of a test.
struct WorstError {
    std::map<std::string, double> units;
    void note(const std::string &name, double error, Index N, double cond)
    {
        const double u = error / (static_cast<double>(N) * eps * cond);
        if (u > units[name]) units[name] = u;
    }
    void print(const char *what) const
    {
        for (const auto &entry : units)
            std::printf("%s %s: largest error %.3g N*eps*cond\n", entry.first.c_str(), what,
                        entry.second);
    }
};

// Against -trace(T21*T11^-1) and -T21*T11^-1*v on random matrices of the block
// form T = [T11 T21' I; T21 T22 T32'; I T32 T33] with block row 3 of zero
// displacement below its first row (T32 = T33 = 0, or T32 upper triangular
// Toeplitz and T33 = tau*I), blocks of m0 = 1 .. 60, T11 of condition 10 and
// 1e3. gen_curv zeroes rows N-2 and N-1, which for m0 < 3 include the first
// row of block 3; its identity holds from m0 = 3 on (the step formulas cover
// m0 = 1, 2). Errors are measured against ||T21||_F ||T11^-1||_F (times ||v||
// for r2), which bounds the exact values; tolerance 20 N*eps*cond(T11).
TEST(Curvature, MatchesDenseFormulasOnItsBlockForm)
{
    std::mt19937_64 rng = ts::seeded_rng("Curvature.MatchesDenseFormulasOnItsBlockForm");
    const double multiple = 20.0;
    WorstError worst;
    int round = 0;
    for (const Index m0 : {1, 2, 3, 4, 5, 8, 13, 21, 34, 60}) {
        for (const double cond : {10.0, 1e3}) {
            for (const CurvatureModule &mod : curvature_modules) {
                const std::string name = mod.name;
                if (name != "gen_curv_alt" && m0 < 3) continue;
                ++round;
                const ts::TrailingBlock trailing =
                    round % 2 ? ts::TrailingBlock::coupled : ts::TrailingBlock::zero;
                const ts::BlockForm form = ts::curvature_form(m0, rng, cond, trailing);
                ts::GeneratorOptions options;
                options.odd_width = round % 3 == 0;
                MatrixXd X = ts::generator_from_matrix(form.T, form.starts, options);
                if (round % 4 < 2) X = ts::mix_generator(X, rng);
                const VectorXd v = ts::random_vector(m0, rng);
                SCOPED_TRACE(name + " m0=" + std::to_string(m0) + " cond=" +
                             std::to_string(cond) + " n=" + std::to_string(X.cols()));

                const Curvature got = call_curvature(name, X, v);
                const ts::CurvatureReference ref = ts::curvature_reference(form.T, m0, v);
                const MatrixXd T11 = form.T.topLeftCorner(m0, m0);
                const double kappa = ts::condition_number(T11);
                const double bound = form.T.norm() * T11.inverse().norm();
                const double e1 = std::abs(got.r1 - ref.r1) / bound;
                const double e2 = (got.r2 - ref.r2).norm() / (bound * v.norm());
                const double tol = ts::tolerance(multiple, 3 * m0, kappa);
                EXPECT_LE(e1, tol) << got.r1 << " against " << ref.r1;
                EXPECT_LE(e2, tol);
                worst.note(name, std::max(e1, e2), 3 * m0, kappa);
            }
        }
    }
    worst.print("against the dense formulas");
}

// Any N (multiples of 3 or not, m0 = 1 .. 30), generators of matrices without
// block form, n even and odd: bit for bit the step formulas with the module's
// limits (positions p, q counted from the bottom, m0 - j + s and m0 from the
// top), and to rounding the same sums over the pivot columns of the dense
// matrix of the loaded generator (tolerance 20 N*eps*cond(T11) times the sums of
// absolute values).
TEST(Curvature, FollowsTheStepFormulasForEveryN)
{
    std::mt19937_64 rng = ts::seeded_rng("Curvature.FollowsTheStepFormulasForEveryN");
    const double multiple = 20.0;
    WorstError worst;
    int round = 0;
    for (const Index N : {3, 4, 5, 6, 7, 8, 10, 11, 13, 14, 31, 32, 91, 92}) {
        const Index m0 = N / 3;
        const MatrixXd T = random_leading_spd(N, 10.0, rng);
        const double kappa = ts::condition_number(T.topLeftCorner(m0, m0));
        ts::GeneratorOptions options;
        options.odd_width = ++round % 2 == 0;
        const MatrixXd X = ts::mix_generator(
            ts::generator_from_matrix(T, curvature_starts(N), options), rng);
        const VectorXd v = ts::random_vector(m0, rng);
        for (const CurvatureModule &mod : curvature_modules) {
            SCOPED_TRACE(std::string(mod.name) + " N=" + std::to_string(N) +
                         " n=" + std::to_string(X.cols()));
            const Curvature got = call_curvature(mod.name, X, v);
            EXPECT_TRUE(same_bits(got.values(), curvature_step_formulas(mod, X, v).values()));

            const MatrixXd seen = ts::matrix_from_generator(
                loaded_rows(X, mod.zero_fill(static_cast<uint32_t>(N))), curvature_starts(N));
            Curvature scale;
            const Curvature dense = curvature_from_pivots(seen, v, scale);
            const double tol = ts::tolerance(multiple, N, kappa);
            EXPECT_LE(std::abs(got.r1 - dense.r1), tol * scale.r1)
                << got.r1 << " against " << dense.r1;
            double e = std::abs(got.r1 - dense.r1) / scale.r1;
            for (Index s = 0; s < m0; ++s) {
                EXPECT_LE(std::abs(got.r2[s] - dense.r2[s]), tol * scale.r2[s]) << "s=" << s;
                e = std::max(e, std::abs(got.r2[s] - dense.r2[s]) / scale.r2[s]);
            }
            worst.note(mod.name, e, N, kappa);
        }
    }
    worst.print("against the dense pivot columns");
}

// gen_curv_alt has the limits and per-step formulas of gen_terms for results 1
// and 3: the same bits for any generator, N from 0 to 40, n from 1 to 7.
TEST(Curvature, AlternateKernelGivesResultsOneAndThreeOfFullTerms)
{
    std::mt19937_64 rng =
        ts::seeded_rng("Curvature.AlternateKernelGivesResultsOneAndThreeOfFullTerms");
    for (Index N = 0; N <= 40; ++N) {
        const Index n = 1 + N % 7;
        const MatrixXd X = ts::random_matrix(N, n, rng);
        const MatrixXd v = ts::random_vector(N / 3, rng);
        SCOPED_TRACE("N=" + std::to_string(N) + " n=" + std::to_string(n));
        const Curvature alt = call_curvature("gen_curv_alt", X, v);
        const mexhost::CallResult terms =
            module("gen_terms").call(8, {host_matrix(X), host_matrix(v)});
        ASSERT_TRUE(terms.ok) << terms.error;
        std::vector<double> expected{terms.outputs[0].data.at(0)};
        const std::vector<double> &y = terms.outputs[2].data;
        expected.insert(expected.end(), y.begin(), y.end());
        EXPECT_TRUE(same_bits(alt.values(), expected));
    }
}

// The two kernels differ only in their limits, which coincide for m0 = 3
// (N = 9, 10, 11); for N = 4, 5 the one step reads c[1], which only rows 0 and
// 1 make. At N = 3 gen_curv zeroes rows 1 and 2, so both its results are 0,
// and at N = 12 it loads row 9, which gen_curv_alt zeroes.
TEST(Curvature, PlainAndAlternateAgreeWhereTheirLimitsDo)
{
    std::mt19937_64 rng = ts::seeded_rng("Curvature.PlainAndAlternateAgreeWhereTheirLimitsDo");
    for (const Index N : {3, 4, 5, 9, 10, 11, 12}) {
        const MatrixXd X = ts::random_matrix(N, 4, rng);
        const MatrixXd v = ts::random_vector(N / 3, rng);
        SCOPED_TRACE("N=" + std::to_string(N));
        const Curvature plain = call_curvature("gen_curv", X, v);
        const Curvature alt = call_curvature("gen_curv_alt", X, v);
        if (N == 3 || N == 12) {
            EXPECT_NE(plain.r1, alt.r1);
        } else {
            EXPECT_TRUE(same_bits(plain.values(), alt.values()));
        }
        if (N == 3) {
            EXPECT_EQ(plain.r1, 0.0);
            EXPECT_EQ(plain.r2[0], 0.0);
        }
    }
}

// hyper_rotate keeps G*J*G', so gen_curv_proper gives gen_curv's results to
// rounding: on block forms and on matrices without one, N = 3 .. 180, after a
// random J-unitary mixing of the generator so that the rotation has work to do.
// Tolerance 20 N*eps*cond(T11) relative to the sums of absolute values of the
// step formulas.
TEST(Curvature, ProperVariantAgreesWithPlainToRounding)
{
    std::mt19937_64 rng = ts::seeded_rng("Curvature.ProperVariantAgreesWithPlainToRounding");
    WorstError worst;
    for (const Index N : {3, 7, 9, 20, 45, 100, 180}) {
        const Index m0 = N / 3;
        const MatrixXd T = N % 3 == 0 ? ts::curvature_form(m0, rng, 100.0).T
                                      : random_leading_spd(N, 100.0, rng);
        ts::GeneratorOptions options;
        options.odd_width = N % 2 == 1;
        const MatrixXd X =
            ts::mix_generator(ts::generator_from_matrix(T, curvature_starts(N), options), rng);
        const VectorXd v = ts::random_vector(m0, rng);
        SCOPED_TRACE("N=" + std::to_string(N));
        const Curvature plain = call_curvature("gen_curv", X, v);
        const Curvature proper = call_curvature("gen_curv_proper", X, v);
        Curvature scale;
        curvature_from_pivots(ts::matrix_from_generator(loaded_rows(X, curv_zero_fill(N)),
                                                        curvature_starts(N)),
                              v, scale);
        const double kappa = ts::condition_number(T.topLeftCorner(m0, m0));
        const double tol = ts::tolerance(20.0, N, kappa);
        EXPECT_LE(std::abs(plain.r1 - proper.r1), tol * scale.r1);
        double e = std::abs(plain.r1 - proper.r1) / scale.r1;
        for (Index s = 0; s < m0; ++s) {
            EXPECT_LE(std::abs(plain.r2[s] - proper.r2[s]), tol * scale.r2[s]) << "s=" << s;
            e = std::max(e, std::abs(plain.r2[s] - proper.r2[s]) / scale.r2[s]);
        }
        worst.note("gen_curv_proper", e, N, kappa);
    }
    worst.print("against gen_curv");
}

// N < 3: no step runs and input 2 is not read (an empty one is accepted);
// result 1 is the scalar 0 and result 2 an empty column, whatever n is.
TEST(Curvature, TinyNGivesZeroAndAnEmptyColumn)
{
    for (const CurvatureModule &mod : curvature_modules) {
        for (int N = 0; N < 3; ++N) {
            for (int n = 0; n <= 3; ++n) {
                SCOPED_TRACE(std::string(mod.name) + " N=" + std::to_string(N) +
                             " n=" + std::to_string(n));
                const mexhost::CallResult r = module(mod.name).call(
                    2, {host_matrix(MatrixXd::Constant(N, n, 0.5)), mexhost::zeros(0, 0)});
                ASSERT_TRUE(r.ok) << r.error;
                ASSERT_EQ(r.outputs.size(), 2u);
                EXPECT_EQ(r.outputs[0].rows, 1);
                EXPECT_EQ(r.outputs[0].cols, 1);
                EXPECT_EQ(r.outputs[0].data.at(0), 0.0);
                EXPECT_EQ(r.outputs[1].rows, 0);
                EXPECT_EQ(r.outputs[1].cols, 1);
            }
        }
    }
}

// What a module never reads must not change a bit: the input rows after its
// zero-fill limit (rows N-2, N-1 for gen_curv and gen_curv_proper, rows
// N-m0+1 .. N-1 for gen_curv_alt), even set to Inf or NaN; the elements of
// input 2 after its first m0; the shape of input 2.
TEST(Curvature, UnreadInputsDoNotMatter)
{
    std::mt19937_64 rng = ts::seeded_rng("Curvature.UnreadInputsDoNotMatter");
    for (const CurvatureModule &mod : curvature_modules) {
        for (const Index N : {3, 4, 5, 8, 9, 12, 13, 29, 60}) {
            const Index m0 = N / 3;
            const MatrixXd X = ts::random_matrix(N, 5, rng);
            const VectorXd v = ts::random_vector(m0, rng);
            SCOPED_TRACE(std::string(mod.name) + " N=" + std::to_string(N));
            const std::vector<double> base = call_curvature(mod.name, X, v).values();

            for (const double junk : {7.0, inf, -inf, nan}) {
                MatrixXd changed = X;
                for (Index r = 0; r < N; ++r)
                    if (static_cast<uint32_t>(r) > mod.zero_fill(static_cast<uint32_t>(N)))
                        changed.row(r) = junk == 7.0 ? Eigen::RowVectorXd(ts::random_vector(5, rng))
                                                     : Eigen::RowVectorXd::Constant(5, junk);
                EXPECT_TRUE(same_bits(call_curvature(mod.name, changed, v).values(), base))
                    << "rows after the zero-fill limit set to " << junk;
            }
            VectorXd longer(m0 + 3);
            longer << v, inf, nan, 1.0;
            EXPECT_TRUE(same_bits(call_curvature(mod.name, X, longer).values(), base));
            EXPECT_TRUE(same_bits(call_curvature(mod.name, X, v.transpose()).values(), base));
        }
    }
}

// Results that no arithmetic can make finite, and still a normal return: with
// n = 0 every pivot column is 0 and e = -Inf, so every result is NaN; a zero
// pivot in step 0 (row 0 of J-norm 0) carries Inf or NaN into every result.
TEST(Curvature, DegenerateGeneratorsEndInNonFiniteResults)
{
    std::mt19937_64 rng = ts::seeded_rng("Curvature.DegenerateGeneratorsEndInNonFiniteResults");
    for (const CurvatureModule &mod : curvature_modules) {
        for (const Index N : {9, 10, 20}) {
            SCOPED_TRACE(std::string(mod.name) + " N=" + std::to_string(N));
            const VectorXd v = ts::random_vector(N / 3, rng);
            const Curvature empty = call_curvature(mod.name, MatrixXd(N, 0), v);
            EXPECT_TRUE(std::isnan(empty.r1));
            EXPECT_TRUE(empty.r2.array().isNaN().all());

            for (const Index n : {2, 3, 6}) {
                MatrixXd X = ts::random_matrix(N, n, rng);
                X.row(0).setZero();
                X(0, 0) = 1.5;      // signature +1
                X(0, n - 1) = 1.5;  // signature -1: d = 0 exactly
                const Curvature zero_pivot = call_curvature(mod.name, X, v);
                EXPECT_FALSE(std::isfinite(zero_pivot.r1)) << "n=" << n;
                EXPECT_FALSE(zero_pivot.r2.array().isFinite().any()) << "n=" << n;
            }
        }
    }
}

// Every rejection of the three modules, in the order the gateway tests them:
// input count, result count, then input 2 too short for the floor(N/3)
// elements the kernel reads (or not a double array), before anything is made.
TEST(Curvature, RejectsBadCallsWithTheirMessages)
{
    struct Case {
        int nrhs, nlhs, N, v_rows, v_cols;
        mexhost::ElementClass v_class;
        const char *message;  // nullptr: accepted
    };
    const auto dbl = mexhost::ElementClass::double_;
    const Case cases[] = {
        {1, 9, 9, 3, 1, dbl, "Two inputs required."},
        {3, 1, 9, 3, 1, dbl, "Two inputs required."},
        {0, 0, 9, 3, 1, dbl, "Two inputs required."},
        {2, 3, 9, 3, 1, dbl, "Too many  output arguments"},
        {2, 3, 9, 1, 2, dbl, "Too many  output arguments"},
        {2, 2, 9, 1, 2, dbl, "Input 2 must have at least 3 elements (it has 2)."},
        {2, 2, 3, 0, 0, dbl, "Input 2 must have at least 1 element (it has 0)."},
        {2, 2, 63, 4, 5, dbl, "Input 2 must have at least 21 elements (it has 20)."},
        {2, 1, 9, 3, 1, mexhost::ElementClass::int32,
         "Input 2 must be a double array (convert it with double())."},
        {2, 2, 9, 3, 1, dbl, nullptr},
        {2, 2, 11, 1, 3, dbl, nullptr},
        {2, 2, 12, 2, 2, dbl, nullptr},
        {2, 1, 9, 3, 1, dbl, nullptr},
        {2, 0, 9, 3, 1, dbl, nullptr},
        {2, 2, 2, 0, 0, dbl, nullptr},
    };
    for (const CurvatureModule &mod : curvature_modules) {
        for (const Case &c : cases) {
            const std::string label = std::string(mod.name) + " nrhs=" + std::to_string(c.nrhs) +
                                      " nlhs=" + std::to_string(c.nlhs) + " N=" +
                                      std::to_string(c.N) + " v " + std::to_string(c.v_rows) +
                                      "x" + std::to_string(c.v_cols);
            SCOPED_TRACE(label);
            mexhost::Matrix v = mexhost::zeros(c.v_rows, c.v_cols);
            v.element_class = c.v_class;
            std::vector<mexhost::Matrix> inputs{mexhost::zeros(c.N, 4), v, v};
            inputs.resize(static_cast<size_t>(c.nrhs));
            const mexhost::CallResult r = module(mod.name).call(c.nlhs, inputs);
            if (c.message) {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.error, c.message);
                EXPECT_TRUE(r.outputs.empty());
            } else {
                ASSERT_TRUE(r.ok) << r.error;
                const size_t slots = static_cast<size_t>(c.nlhs > 1 ? c.nlhs : 1);
                ASSERT_EQ(r.outputs.size(), slots);
                EXPECT_EQ(r.outputs[0].rows, 1);
                if (slots > 1) {
                    EXPECT_EQ(r.outputs[1].rows, c.N / 3);
                }
            }
        }
    }
}

}  // namespace
