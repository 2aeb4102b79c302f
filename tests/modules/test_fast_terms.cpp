// gen_fastterms, loaded by file name through the stand-in host as MATLAB
// would: against the dense formulas for T12 = I, against the step formulas
// (bit for bit) and the pivot columns of the dense matrix for any T, N even
// and odd, and on the inputs and sizes that break kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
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

using module_calls::host_matrix;
using module_calls::module;
using module_calls::same_bits;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const char *const name = "gen_fastterms";

// The five results: ln|det A|, v'w, the trace term, w'w and w.
struct FastTerms {
    double r1 = nan, r2 = nan, r3 = nan, r4 = nan;
    VectorXd r5;

    std::vector<double> values() const
    {
        std::vector<double> all{r1, r2, r3, r4};
        all.insert(all.end(), r5.data(), r5.data() + r5.size());
        return all;
    }
};

FastTerms call_fast_terms(const MatrixXd &X, const MatrixXd &v)
{
    const mexhost::CallResult r = module(name).call(5, {host_matrix(X), host_matrix(v)});
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok || r.outputs.size() != 5) return FastTerms{};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.outputs[i].rows, 1);
        EXPECT_EQ(r.outputs[i].cols, 1);
    }
    EXPECT_EQ(r.outputs[4].rows, X.rows() / 2);
    EXPECT_EQ(r.outputs[4].cols, 1);
    FastTerms out;
    out.r1 = r.outputs[0].data.at(0);
    out.r2 = r.outputs[1].data.at(0);
    out.r3 = r.outputs[2].data.at(0);
    out.r4 = r.outputs[3].data.at(0);
    out.r5 = ts::from_column_major(r.outputs[4].data, r.outputs[4].rows, 1);
    return out;
}

// Block starts of the shift: rows 0, N - 2m and N - m (N - 2m = 0 for even N).
ts::BlockStarts fast_terms_starts(Index N)
{
    const Index m = N / 2;
    return {0, N - 2 * m, N - m};
}

// The Schur steps written out plainly (step_formulas.h) with zero-fill limit
// N - 2, no row zeroed by the update and the per-step sums in the promised
// order: the module's results to the bit.
FastTerms fast_terms_step_formulas(const MatrixXd &X, const VectorXd &v)
{
    const uint32_t N = static_cast<uint32_t>(X.rows());
    const uint32_t n = static_cast<uint32_t>(X.cols());
    const uint32_t m = N / 2;
    FastTerms out;
    out.r1 = 0.0;
    out.r3 = 0.0;
    out.r5 = VectorXd::Zero(m);
    const step_formulas::Limits limits{m, N - 2, N, false};
    step_formulas::run(
        ts::to_column_major(X), N, n, limits,
        [&](uint32_t j, uint32_t R, const std::vector<double> &c, double d) {
            out.r1 = out.r1 + std::log(std::abs(d));
            const double e = -1.0 / d;
            double t = 1.0;
            double f = v[j];
            for (uint32_t q = 0; q < j; ++q) {
                t = t + c[R - m + q] * c[R - m + q];
                f = f + v[q] * c[R - m + q];
            }
            out.r3 = out.r3 + t * e;
            out.r5[j] = f * e;
            for (uint32_t q = 0; q < j; ++q) out.r5[q] = out.r5[q] + c[R - m + q] * out.r5[j];
        },
        [&](uint32_t, uint32_t R) { return std::vector<uint32_t>{R - m, R - 2 * m}; });
    out.r2 = 0.0;
    out.r4 = 0.0;
    for (uint32_t k = 0; k < m; ++k) {
        out.r2 = out.r2 + v[k] * out.r5[k];
        out.r4 = out.r4 + out.r5[k] * out.r5[k];
    }
    return out;
}

// The results as matrices, from the pivot columns C of the dense matrix: with
// d_j = C(j, j), D = diag(d) and W unit lower triangular with W(j, q) =
// C(N-m+q, j) for q < j (the rows of the block of T12),
//   r1 = sum ln|d_j|, r5 = w = -W' D^-1 W v, r2 = v'w,
//   r3 = -sum_j (sum_q W(j, q)^2) / d_j, r4 = w'w.
// `scale` gets the same expressions in absolute values with every entry of
// column j of C replaced by the largest one, |C_j|: the size of the rounding
// errors to expect, which no small entry can hide.
FastTerms fast_terms_from_pivots(const MatrixXd &T, const VectorXd &v, FastTerms &scale)
{
    const Index N = T.rows(), m = N / 2;
    const MatrixXd C = dense_pivot_columns(T, m);
    MatrixXd W = MatrixXd::Identity(m, m), W_abs = MatrixXd::Identity(m, m);
    VectorXd d(m), d_abs(m);
    FastTerms out;
    out.r1 = out.r3 = 0.0;
    scale.r1 = scale.r3 = 0.0;
    for (Index j = 0; j < m; ++j) {
        const double c_max = C.col(j).cwiseAbs().maxCoeff();
        d[j] = C(j, j);
        d_abs[j] = std::abs(d[j]);
        for (Index q = 0; q < j; ++q) {
            W(j, q) = C(N - m + q, j);
            W_abs(j, q) = c_max;
        }
        out.r1 += std::log(d_abs[j]);
        out.r3 -= W.row(j).squaredNorm() / d[j];
        scale.r1 += c_max / d_abs[j];
        scale.r3 += W_abs.row(j).squaredNorm() / d_abs[j];
    }
    out.r5 = -(W.transpose() * (W * v).cwiseQuotient(d));
    out.r2 = v.dot(out.r5);
    out.r4 = out.r5.squaredNorm();
    scale.r5 = W_abs.transpose() * (W_abs * v.cwiseAbs()).cwiseQuotient(d_abs);
    scale.r2 = v.cwiseAbs().dot(scale.r5);
    scale.r4 = 2.0 * out.r5.cwiseAbs().dot(scale.r5);
    return out;
}

// A symmetric T of order N whose leading m x m block is SPD with condition
// cond and the rest random: T12 is not I, every generator row carries data.
MatrixXd random_leading_spd(Index N, double cond, std::mt19937_64 &rng)
{
    MatrixXd T = ts::random_symmetric(N, rng);
    T.topLeftCorner(N / 2, N / 2) = ts::random_spd(N / 2, cond, rng);
    return T;
}

// Largest error seen, in units of N*eps*cond.
struct WorstError {
    double units = 0.0;
    void note(double error, Index N, double cond)
    {
        units = std::max(units, error / (static_cast<double>(N) * eps * cond));
    }
};

// Against ln|det A|, -v'A^-1 v, -trace(A^-1), v'A^-2 v and -A^-1 v on random
// matrices with T12 = I and A SPD of condition 10 and 1e3, m = 1 .. 60, N even
// (blocks of m rows) and odd (row 0, rows 1 .. m, rows m+1 .. N-1), n even
// and odd. Errors relative to |r1| + 1, ||v||^2 ||A^-1||, |r3|,
// ||v||^2 ||A^-1||^2 and ||v|| ||A^-1|| (2-norms), the sizes of the exact
// values; tolerance 20 N*eps*cond with cond = ||T|| ||A^-1||, which bounds the
// rounding of a generator of T.
TEST(FastTerms, MatchesDenseFormulasWhenT12IsIdentity)
{
    std::mt19937_64 rng = ts::seeded_rng("FastTerms.MatchesDenseFormulasWhenT12IsIdentity");
    const double multiple = 20.0;
    WorstError worst;
    int round = 0;
    for (const Index N : {2, 3, 4, 5, 6, 7, 10, 11, 16, 17, 40, 41, 80, 81, 120, 121}) {
        for (const double cond : {10.0, 1e3}) {
            ++round;
            const ts::BlockForm form = ts::fast_terms_form(N, rng, cond);
            ts::GeneratorOptions options;
            options.odd_width = round % 3 == 0;
            MatrixXd X = ts::generator_from_matrix(form.T, form.starts, options);
            if (round % 2) X = ts::mix_generator(X, rng);
            const Index m = N / 2;
            const VectorXd v = ts::random_vector(m, rng);
            SCOPED_TRACE("N=" + std::to_string(N) + " cond=" + std::to_string(cond) +
                         " n=" + std::to_string(X.cols()));

            const FastTerms got = call_fast_terms(X, v);
            const ts::FastTermsReference ref = ts::fast_terms_reference(form.T, v);
            const MatrixXd A = form.T.topLeftCorner(m, m);
            const Eigen::SelfAdjointEigenSolver<MatrixXd> A_eig(A, Eigen::EigenvaluesOnly);
            const Eigen::SelfAdjointEigenSolver<MatrixXd> T_eig(form.T, Eigen::EigenvaluesOnly);
            const double inv_norm = 1.0 / A_eig.eigenvalues().minCoeff();  // A is SPD
            const double T_norm = T_eig.eigenvalues().cwiseAbs().maxCoeff();
            const double effective_cond = T_norm * inv_norm;
            const double tol = ts::tolerance(multiple, N, effective_cond);
            const double vv = v.squaredNorm();
            const double errors[] = {
                std::abs(got.r1 - ref.r1) / (std::abs(ref.r1) + 1.0),
                std::abs(got.r2 - ref.r2) / (vv * inv_norm),
                std::abs(got.r3 - ref.r3) / std::abs(ref.r3),
                std::abs(got.r4 - ref.r4) / (vv * inv_norm * inv_norm),
                (got.r5 - ref.r5).norm() / (v.norm() * inv_norm),
            };
            for (int i = 0; i < 5; ++i) {
                EXPECT_LE(errors[i], tol) << "result " << i + 1;
                worst.note(errors[i], N, effective_cond);
            }
        }
    }
    std::printf("gen_fastterms against the dense formulas: largest error %.3g N*eps*cond\n",
                worst.units);
}

// Any T with an SPD leading block (T12 not I), N even and odd from 2 to 121,
// n even and odd: bit for bit the step formulas (positions R - m + q counted
// from the bottom, boundary R - 2m only for odd N in step 0), and to rounding
// the matrix form over the pivot columns of the dense matrix of the loaded
// generator (tolerance 20 N*eps*cond(A) times the absolute-value scales).
TEST(FastTerms, FollowsTheStepFormulasForEveryN)
{
    std::mt19937_64 rng = ts::seeded_rng("FastTerms.FollowsTheStepFormulasForEveryN");
    const double multiple = 20.0;
    WorstError worst;
    int round = 0;
    for (const Index N : {2, 3, 4, 5, 6, 7, 10, 11, 31, 32, 91, 92, 120, 121}) {
        const Index m = N / 2;
        const MatrixXd T = random_leading_spd(N, 10.0, rng);
        const double kappa = ts::condition_number(T.topLeftCorner(m, m));
        ts::GeneratorOptions options;
        options.odd_width = ++round % 2 == 0;
        const MatrixXd X =
            ts::mix_generator(ts::generator_from_matrix(T, fast_terms_starts(N), options), rng);
        const VectorXd v = ts::random_vector(m, rng);
        SCOPED_TRACE("N=" + std::to_string(N) + " n=" + std::to_string(X.cols()));

        const FastTerms got = call_fast_terms(X, v);
        EXPECT_TRUE(same_bits(got.values(), fast_terms_step_formulas(X, v).values()));

        MatrixXd loaded = X;
        loaded.row(N - 1).setZero();
        FastTerms scale;
        const FastTerms dense = fast_terms_from_pivots(
            ts::matrix_from_generator(loaded, fast_terms_starts(N)), v, scale);
        const double tol = ts::tolerance(multiple, N, kappa);
        const std::vector<double> g = got.values(), r = dense.values(), s = scale.values();
        for (size_t i = 0; i < g.size(); ++i) {
            const double e = std::abs(g[i] - r[i]) / s[i];
            EXPECT_LE(e, tol) << "value " << i << ": " << g[i] << " against " << r[i];
            worst.note(e, N, kappa);
        }
    }
    std::printf("gen_fastterms against the dense pivot columns: largest error %.3g N*eps*cond\n",
                worst.units);
}

// N = 0 or 1: no step runs and input 2 is not read (an empty one is accepted);
// results 1 to 4 are the scalar 0 and result 5 an empty column, whatever n is.
TEST(FastTerms, TinyNGivesZerosAndAnEmptyColumn)
{
    for (int N = 0; N < 2; ++N) {
        for (int n = 0; n <= 3; ++n) {
            SCOPED_TRACE("N=" + std::to_string(N) + " n=" + std::to_string(n));
            const mexhost::CallResult r = module(name).call(
                5, {host_matrix(MatrixXd::Constant(N, n, 0.5)), mexhost::zeros(0, 0)});
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_EQ(r.outputs.size(), 5u);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(r.outputs[i].rows, 1);
                EXPECT_EQ(r.outputs[i].cols, 1);
                EXPECT_EQ(r.outputs[i].data.at(0), 0.0) << "result " << i + 1;
            }
            EXPECT_EQ(r.outputs[4].rows, 0);
            EXPECT_EQ(r.outputs[4].cols, 1);
        }
    }
}

// What the module never reads must not change a bit: row N-1 of input 1, even
// set to Inf or NaN; the elements of input 2 after its first m; the shape of
// input 2.
TEST(FastTerms, UnreadInputsDoNotMatter)
{
    std::mt19937_64 rng = ts::seeded_rng("FastTerms.UnreadInputsDoNotMatter");
    for (const Index N : {2, 3, 4, 7, 10, 31, 64}) {
        const Index m = N / 2;
        const MatrixXd X = ts::random_matrix(N, 5, rng);
        const VectorXd v = ts::random_vector(m, rng);
        SCOPED_TRACE("N=" + std::to_string(N));
        const std::vector<double> base = call_fast_terms(X, v).values();

        for (const double junk : {7.0, inf, -inf, nan}) {
            MatrixXd changed = X;
            changed.row(N - 1) = junk == 7.0 ? Eigen::RowVectorXd(ts::random_vector(5, rng))
                                             : Eigen::RowVectorXd::Constant(5, junk);
            EXPECT_TRUE(same_bits(call_fast_terms(changed, v).values(), base))
                << "row N-1 set to " << junk;
        }
        VectorXd longer(m + 3);
        longer << v, inf, nan, 1.0;
        EXPECT_TRUE(same_bits(call_fast_terms(X, longer).values(), base));
        EXPECT_TRUE(same_bits(call_fast_terms(X, v.transpose()).values(), base));
    }
}

// Results that no arithmetic can make finite, and still a normal return: with
// n = 0 every pivot is 0, so result 1 and the trace term are -Inf and the rest
// Inf or NaN; a zero pivot in step 0 (row 0 of J-norm 0) carries Inf or NaN
// into every result.
TEST(FastTerms, DegenerateGeneratorsEndInNonFiniteResults)
{
    std::mt19937_64 rng = ts::seeded_rng("FastTerms.DegenerateGeneratorsEndInNonFiniteResults");
    for (const Index N : {4, 7, 20}) {
        SCOPED_TRACE("N=" + std::to_string(N));
        const VectorXd v = ts::random_vector(N / 2, rng);
        const FastTerms empty = call_fast_terms(MatrixXd(N, 0), v);
        EXPECT_EQ(empty.r1, -inf);
        EXPECT_EQ(empty.r3, -inf);
        for (const double x : empty.values()) EXPECT_FALSE(std::isfinite(x));

        for (const Index n : {2, 3, 6}) {
            MatrixXd X = ts::random_matrix(N, n, rng);
            X.row(0).setZero();
            X(0, 0) = 1.5;      // signature +1
            X(0, n - 1) = 1.5;  // signature -1: d = 0 exactly
            for (const double x : call_fast_terms(X, v).values())
                EXPECT_FALSE(std::isfinite(x)) << "n=" << n;
        }
    }
}

// Every rejection, in the order the gateway tests them: input count, result
// count, then input 2 too short for the floor(N/2) elements the kernel reads
// (or not a double array), before anything is made.
TEST(FastTerms, RejectsBadCallsWithTheirMessages)
{
    struct Case {
        int nrhs, nlhs, N, v_rows, v_cols;
        mexhost::ElementClass v_class;
        const char *message;  // nullptr: accepted
    };
    const auto dbl = mexhost::ElementClass::double_;
    const Case cases[] = {
        {1, 9, 8, 4, 1, dbl, "Two inputs required."},
        {3, 1, 8, 4, 1, dbl, "Two inputs required."},
        {0, 0, 8, 4, 1, dbl, "Two inputs required."},
        {2, 6, 8, 4, 1, dbl, "Too many  output arguments"},
        {2, 6, 8, 1, 1, dbl, "Too many  output arguments"},
        {2, 5, 9, 3, 1, dbl, "Input 2 must have at least 4 elements (it has 3)."},
        {2, 5, 2, 0, 0, dbl, "Input 2 must have at least 1 element (it has 0)."},
        {2, 5, 43, 4, 5, dbl, "Input 2 must have at least 21 elements (it has 20)."},
        {2, 1, 8, 4, 1, mexhost::ElementClass::single,
         "Input 2 must be a double array (convert it with double())."},
        {2, 5, 8, 4, 1, dbl, nullptr},
        {2, 5, 9, 1, 4, dbl, nullptr},
        {2, 5, 8, 2, 2, dbl, nullptr},
        {2, 3, 8, 4, 1, dbl, nullptr},
        {2, 0, 8, 4, 1, dbl, nullptr},
        {2, 5, 1, 0, 0, dbl, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("nrhs=" + std::to_string(c.nrhs) + " nlhs=" + std::to_string(c.nlhs) +
                     " N=" + std::to_string(c.N) + " v " + std::to_string(c.v_rows) + "x" +
                     std::to_string(c.v_cols));
        mexhost::Matrix v = mexhost::zeros(c.v_rows, c.v_cols);
        v.element_class = c.v_class;
        std::vector<mexhost::Matrix> inputs{mexhost::zeros(c.N, 4), v, v};
        inputs.resize(static_cast<size_t>(c.nrhs));
        const mexhost::CallResult r = module(name).call(c.nlhs, inputs);
        if (c.message) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.message);
            EXPECT_TRUE(r.outputs.empty());
        } else {
            ASSERT_TRUE(r.ok) << r.error;
            const size_t slots = static_cast<size_t>(c.nlhs > 1 ? c.nlhs : 1);
            ASSERT_EQ(r.outputs.size(), slots);
            EXPECT_EQ(r.outputs[0].rows, 1);
            if (slots == 5) {
                EXPECT_EQ(r.outputs[4].rows, c.N / 2);
            }
        }
    }
}

}  // namespace
