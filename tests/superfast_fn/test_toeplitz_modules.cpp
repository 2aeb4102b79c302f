// toeplitz_terms and toeplitz_score through the stand-in host: every result
// against dense Cholesky at small and medium orders (odd, even, powers of two
// and not, both sides of the switch to the superfast engine), the
// negative-pivot count against the inertia of A, the edge orders, and every
// bad call with its message.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <thread>

#include "modules/module_calls.h"
#include "toeplitz_cases.h"

namespace {

using module_calls::as_vector;
using module_calls::call;
using module_calls::error_of;
using namespace toeplitz_cases;

constexpr uint32_t superfast_from = 64;  // core::toeplitz_superfast_from

struct Results {
    double logdet, quad, trace, quad2, trace_b, score2, neg;
    Eigen::VectorXd solve, b_solve;
    double path, eta_x, eta;
};

// Both functions on one case; the results they share must agree.
Results call_both(const std::vector<double> &a, const std::vector<double> &c,
                  const std::vector<double> &v)
{
    const auto col = [](const std::vector<double> &x) { return mexhost::column(x); };
    const std::vector<mexhost::Matrix> t = call("toeplitz_terms", 7, {col(a), col(v)});
    const std::vector<mexhost::Matrix> s = call("toeplitz_score", 10, {col(a), col(c), col(v)});
    Results r{};
    if (t.size() != 7 || s.size() != 10) {
        ADD_FAILURE() << "results missing";
        return r;
    }
    r.logdet = t[0].data[0];
    r.quad = -t[1].data[0];
    r.trace = -t[2].data[0];
    r.quad2 = t[3].data[0];
    r.solve = -as_vector(t[4].data);
    r.neg = t[5].data[0];
    r.path = t[6].data[0];
    r.eta_x = t[6].data[1];
    r.eta = t[6].data[2];
    r.trace_b = -s[0].data[0];
    r.score2 = s[1].data[0];
    r.b_solve = -as_vector(s[2].data);
    // Shared results: the same computation in both functions, to the bit.
    EXPECT_TRUE(module_calls::same_bits(s[3].data, t[4].data)) << "-A\\b";
    EXPECT_TRUE(module_calls::same_bits(s[4].data, t[0].data)) << "ln|det A|";
    EXPECT_TRUE(module_calls::same_bits(s[5].data, t[2].data)) << "-trace(A^-1)";
    EXPECT_TRUE(module_calls::same_bits(s[6].data, t[1].data)) << "-b'A^-1 b";
    EXPECT_TRUE(module_calls::same_bits(s[7].data, t[3].data)) << "b'A^-2 b";
    EXPECT_TRUE(module_calls::same_bits(s[8].data, t[5].data)) << "negative pivots";
    EXPECT_TRUE(module_calls::same_bits(s[9].data, t[6].data)) << "accuracy record";
    return r;
}

// Relative error; absolute below 1 (ln det of a one-by-one correlation is 0).
double rel(double got, double want)
{
    return std::fabs(got - want) / std::max(std::fabs(want), 1.0);
}
double rel(const Eigen::VectorXd &got, const Eigen::VectorXd &want)
{
    return (got - want).lpNorm<Eigen::Infinity>() / want.lpNorm<Eigen::Infinity>();
}

// Well-conditioned cases of every size class (kappa below 100: AR(1) phi =
// 0.6 and fGn H = 0.7): every result within 64 m eps kappa of dense
// Cholesky's. The superfast engine from m = 4096 on.
TEST(ToeplitzModules, AgreeWithDenseCholeskyAtEverySizeClass)
{
    for (const int m : {1, 2, 3, 7, 16, 63, 100, 257, 511, 512, 513, 1023, 1024, 1025, 2049, 4099, 5000}) {
        for (const bool fractional : {false, true}) {
            SCOPED_TRACE("m = " + std::to_string(m) + (fractional ? ", fGn" : ", AR(1)"));
            const std::vector<double> a = fractional ? fgn(0.7, m) : ar1(0.6, m);
            const std::vector<double> c = fractional ? ar1(0.3, m) : fgn(0.8, m);
            const std::vector<double> v = test_vector(m, 1.1);
            const Results r = call_both(a, c, v);
            if (m > 1100 && (fractional || m != 2049)) continue;  // dense is slow
            const Dense d = dense(a, v, c);
            const double tol = 64.0 * m * DBL_EPSILON * 100.0;
            EXPECT_LE(rel(r.logdet, d.logdet), tol);
            EXPECT_LE(rel(r.quad, d.quad), tol);
            EXPECT_LE(rel(r.trace, d.trace), tol);
            EXPECT_LE(rel(r.quad2, d.quad2), tol);
            EXPECT_LE(rel(r.solve, d.solve), tol);
            EXPECT_LE(rel(r.trace_b, d.trace_b), tol);
            EXPECT_LE(rel(r.score2, d.score2), tol);
            EXPECT_LE(rel(r.b_solve, d.b_solve), tol);
            EXPECT_EQ(r.neg, 0.0);
            EXPECT_EQ(r.path, m >= static_cast<int>(superfast_from) ? 1.0 : 2.0);
            EXPECT_LE(r.eta_x, 1e-14);
            EXPECT_LE(r.eta, 1e-14);
        }
    }
}

// Above the switch on the ill-conditioned classes (AR(1) phi = 0.999999, fGn
// H = 0.99, Gaussian kernel at condition 1e10; m = 3001): the guard leaves x and the
// refined solve with backward errors at rounding level, whether the superfast
// factorization was kept (path 1) or redone by Levinson-Durbin (path 2).
TEST(ToeplitzModules, SuperfastPathIsGuardedOnIllConditionedClasses)
{
    const int m = 3001;
    for (const auto &a : {ar1(0.999999, m), fgn(0.99, m), gaussian(3.0, 1e-10, m)}) {
        const std::vector<double> v = test_vector(m, 0.4);
        const Results r = call_both(a, ar1(0.5, m), v);
        EXPECT_EQ(r.neg, 0.0);
        EXPECT_TRUE(r.path == 1.0 || r.path == 2.0) << r.path;  // verified or redone
        EXPECT_LE(r.eta_x, 1e-13);
        EXPECT_LE(r.eta, 1e-13);
        EXPECT_TRUE(std::isfinite(r.logdet) && std::isfinite(r.quad) && std::isfinite(r.trace));
        std::printf("m = %d: path %.0f, eta_x %.1e, eta %.1e\n", m, r.path, r.eta_x, r.eta);
    }
}

// The number of negative pivots is the number of negative eigenvalues of A
// (Sylvester's law of inertia, for nonsingular leading minors): an indefinite
// A with an even count has ln|det A| of a positive determinant, and only the
// count tells it apart.
TEST(ToeplitzModules, CountNegativePivotsAsTheInertia)
{
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const int m : {2, 5, 40, 300, 4500}) {
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<double> a(m);
            for (double &x : a) x = u(rng);
            a[0] = 0.5 + trial;
            const std::vector<mexhost::Matrix> t =
                call("toeplitz_terms", 6, {mexhost::column(a), mexhost::column(test_vector(m, 0))});
            if (m > 1000) {
                EXPECT_GT(t[5].data[0], 0.0);  // random data: far from definite
                continue;
            }
            const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(toeplitz(a));
            const double negative = (eig.eigenvalues().array() < 0).count();
            EXPECT_EQ(t[5].data[0], negative) << "m = " << m;
            EXPECT_NEAR(t[0].data[0], eig.eigenvalues().array().abs().log().sum(),
                        1e-8 * m);
        }
    }
}

TEST(ToeplitzModules, EdgeOrders)
{
    // m = 0: every scalar 0, empty vectors, the record [path 2; 0; 0].
    const std::vector<mexhost::Matrix> t =
        call("toeplitz_terms", 7, {mexhost::zeros(0, 1), mexhost::zeros(0, 1)});
    ASSERT_EQ(t.size(), 7u);
    for (int k : {0, 1, 2, 3, 5}) EXPECT_EQ(t[k].data[0], 0.0);
    EXPECT_EQ(t[4].rows, 0);
    EXPECT_EQ(t[6].data, (std::vector<double>{2.0, 0.0, 0.0}));
    const std::vector<mexhost::Matrix> s = call(
        "toeplitz_score", 10, {mexhost::zeros(0, 1), mexhost::zeros(0, 1), mexhost::zeros(1, 0)});
    ASSERT_EQ(s.size(), 10u);
    for (int k : {0, 1, 4, 5, 6, 7, 8}) EXPECT_EQ(s[k].data[0], 0.0);
    EXPECT_EQ(s[2].rows, 0);
    EXPECT_EQ(s[3].rows, 0);
    EXPECT_EQ(s[9].data, (std::vector<double>{2.0, 0.0, 0.0}));
    // m = 1: A = a0.
    const std::vector<mexhost::Matrix> one =
        call("toeplitz_score", 10, {mexhost::scalar(4.0), mexhost::scalar(2.0), mexhost::scalar(3.0)});
    ASSERT_EQ(one.size(), 10u);
    EXPECT_DOUBLE_EQ(one[0].data[0], -0.5);   // -trace(A\B)
    EXPECT_DOUBLE_EQ(one[1].data[0], 1.125);  // b'A^-1 B A^-1 b = 9*2/16
    EXPECT_DOUBLE_EQ(one[2].data[0], -1.5);   // -B A\b
    EXPECT_DOUBLE_EQ(one[3].data[0], -0.75);  // -A\b
    EXPECT_DOUBLE_EQ(one[4].data[0], std::log(4.0));
    EXPECT_DOUBLE_EQ(one[5].data[0], -0.25);
    EXPECT_DOUBLE_EQ(one[6].data[0], -2.25);
    EXPECT_DOUBLE_EQ(one[7].data[0], 0.5625);
    EXPECT_EQ(one[8].data[0], 0.0);
    // A row vector is the same column; a negative a0 is one negative pivot.
    const std::vector<double> a = ar1(0.5, 9), v = test_vector(9, 0.2);
    const auto col = call("toeplitz_terms", 7, {mexhost::column(a), mexhost::column(v)});
    const auto row = call("toeplitz_terms", 7,
                          {mexhost::double_matrix(1, 9, a), mexhost::double_matrix(1, 9, v)});
    for (size_t k = 0; k < col.size(); ++k)
        EXPECT_TRUE(module_calls::same_bits(col[k].data, row[k].data)) << "result " << k + 1;
    const auto neg = call("toeplitz_terms", 6, {mexhost::scalar(-2.0), mexhost::scalar(1.0)});
    EXPECT_EQ(neg[5].data[0], 1.0);
    EXPECT_DOUBLE_EQ(neg[0].data[0], std::log(2.0));
}

// Calls from eight threads at once (the FFT plans are made under a lock) give
// the results of the same calls made one at a time, bit for bit.
TEST(ToeplitzModules, ConcurrentCallsGiveTheSerialResults)
{
    const std::vector<int> orders = {300, 700, 1500, 3001};
    std::vector<std::vector<mexhost::Matrix>> serial;
    for (const int m : orders)
        serial.push_back(call("toeplitz_score", 10,
                              {mexhost::column(fgn(0.8, m)), mexhost::column(ar1(0.5, m)),
                               mexhost::column(test_vector(m, 0.1))}));
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < orders.size(); ++i) {
                    const int m = orders[(i + t) % orders.size()];
                    const mexhost::CallResult r = module_calls::module("toeplitz_score").call(
                        10, {mexhost::column(fgn(0.8, m)), mexhost::column(ar1(0.5, m)),
                             mexhost::column(test_vector(m, 0.1))});
                    const auto &want = serial[(i + t) % orders.size()];
                    if (!r.ok || r.outputs.size() != want.size()) {
                        ++mismatches[t];
                        continue;
                    }
                    for (size_t k = 0; k < want.size(); ++k)
                        if (r.outputs[k].data != want[k].data) ++mismatches[t];
                }
        });
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// NaN or Inf in the inputs, or a singular leading minor, on every path: the
// call returns (non-finite results are the answer), nothing crashes.
TEST(ToeplitzModules, NonFiniteDataGiveNonFiniteResults)
{
    for (const int m : {5, 700, 1500}) {
        for (const double bad : {std::nan(""), HUGE_VAL}) {
            SCOPED_TRACE("m = " + std::to_string(m) + ", " + std::to_string(bad));
            std::vector<double> a = ar1(0.5, m), v = test_vector(m, 0.0);
            a[m / 2] = bad;
            const auto t = call("toeplitz_terms", 7, {mexhost::column(a), mexhost::column(v)});
            ASSERT_EQ(t.size(), 7u);
            EXPECT_FALSE(std::isfinite(t[1].data[0]));
            a = ar1(0.5, m);
            v[1] = bad;
            const auto s = call("toeplitz_score", 10,
                                {mexhost::column(a), mexhost::column(a), mexhost::column(v)});
            ASSERT_EQ(s.size(), 10u);
            EXPECT_TRUE(std::isfinite(s[4].data[0])) << "ln det does not read b";
            EXPECT_FALSE(std::isfinite(s[6].data[0]));
        }
        // a = (1, 1, 0, ..): the leading 2-by-2 minor is singular.
        std::vector<double> a(m, 0.0);
        a[0] = a[1] = 1.0;
        const auto t = call("toeplitz_terms", 7, {mexhost::column(a), mexhost::column(test_vector(m, 0))});
        ASSERT_EQ(t.size(), 7u);
        EXPECT_FALSE(std::isfinite(t[0].data[0]) && std::isfinite(t[1].data[0]));
    }
}

// The guard's record is consistent on matrices the superfast engine handles
// badly (random indefinite ones, where it loses x: eta_x 1e-4 at m = 50000):
// a result is returned with path 1 only when eta_x is within the limit; up to
// m = 40000 a failed check is redone by Levinson-Durbin (path 2, eta_x back
// within the limit); above it the result says so (path 3, eta_x above it).
TEST(ToeplitzModules, GuardRecordsThePathItTook)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    bool fell_back = false, flagged = false;
    for (const int m : {1500, 5000, 50000}) {
        std::vector<double> a(m);
        for (double &x : a) x = u(rng);
        a[0] = 1.5;
        const auto t = call("toeplitz_terms", 7,
                            {mexhost::column(a), mexhost::column(std::vector<double>(m, 1.0))});
        ASSERT_EQ(t.size(), 7u);
        const double path = t[6].data[0], eta_x = t[6].data[1];
        // core::toeplitz_eta_limit(L) = 16 (1 + floor(log2 L)) eps for the
        // transform length L = 2 fft_size(m), which lies in [2m, 4m).
        const double log2_m = std::floor(std::log2(static_cast<double>(m)));
        const double limit_low = 16.0 * (2.0 + log2_m) * DBL_EPSILON;
        const double limit_high = 16.0 * (3.0 + log2_m) * DBL_EPSILON;
        SCOPED_TRACE("m = " + std::to_string(m) + ", path " + std::to_string(path) +
                     ", eta_x " + std::to_string(eta_x));
        if (path == 3.0) {
            EXPECT_GT(m, 40000);
            EXPECT_GT(eta_x, limit_low);
            flagged = true;
        } else {
            EXPECT_LE(eta_x, limit_high);
            if (path == 2.0) fell_back = true;
        }
    }
    std::printf("fallback to Levinson-Durbin seen: %s; unbounded result flagged: %s\n",
                fell_back ? "yes" : "no", flagged ? "yes" : "no");
}

// Every rejection, in the gateway's order: input count, result count, input 1
// not a vector, an input too short or not a double array.
TEST(ToeplitzModules, RejectBadCallsWithTheirMessages)
{
    struct Case {
        const char *module;
        int nrhs, nlhs;
        int a_rows, a_cols, c_rows, b_rows;
        mexhost::ElementClass c_class;
        bool sparse;
        int complex_input;    // the input given an imaginary part (1 .. 3), 0: none
        const char *message;  // nullptr: accepted
    };
    const auto dbl = mexhost::ElementClass::double_;
    const auto int32 = mexhost::ElementClass::int32;
    const Case cases[] = {
        {"toeplitz_terms", 1, 9, 5, 1, 5, 5, dbl, false, 0, "Two inputs required."},
        {"toeplitz_terms", 3, 1, 5, 1, 5, 5, dbl, false, 0, "Two inputs required."},
        {"toeplitz_terms", 2, 8, 5, 1, 5, 5, dbl, false, 0, "Too many  output arguments"},
        {"toeplitz_terms", 2, 7, 5, 2, 5, 5, dbl, false, 0,
         "Input 1 must be a vector (the first column of A); it is 5-by-2."},
        {"toeplitz_terms", 2, 7, 5, 1, 4, 5, dbl, false, 0,
         "Input 2 must have at least 5 elements (it has 4)."},
        {"toeplitz_terms", 2, 7, 1, 5, 4, 5, dbl, false, 0,
         "Input 2 must have at least 5 elements (it has 4)."},
        {"toeplitz_terms", 2, 1, 5, 1, 5, 5, int32, false, 0,
         "Input 2 must be a double array (convert it with double())."},
        {"toeplitz_terms", 2, 1, 5, 1, 5, 5, dbl, true, 0,
         "Input 2 must be a full double array, not a sparse one."},
        {"toeplitz_terms", 2, 7, 5, 1, 5, 5, dbl, false, 0, nullptr},
        {"toeplitz_terms", 2, 0, 5, 1, 6, 5, dbl, false, 0, nullptr},
        // An imaginary part is refused, even an all-zero one (the twelve step
        // modules read the real part instead).
        {"toeplitz_terms", 2, 7, 5, 1, 5, 5, dbl, false, 1, "Input 1 must be real, not complex."},
        {"toeplitz_terms", 2, 7, 5, 1, 5, 5, dbl, false, 2, "Input 2 must be real, not complex."},
        {"toeplitz_score", 3, 10, 5, 1, 5, 5, dbl, false, 2, "Input 2 must be real, not complex."},
        {"toeplitz_score", 3, 10, 5, 1, 5, 5, dbl, false, 3, "Input 3 must be real, not complex."},
        {"toeplitz_score", 2, 1, 5, 1, 5, 5, dbl, false, 0, "Three inputs required."},
        {"toeplitz_score", 3, 11, 5, 1, 5, 5, dbl, false, 0, "Too many  output arguments"},
        {"toeplitz_score", 3, 10, 3, 3, 5, 5, dbl, false, 0,
         "Input 1 must be a vector (the first column of A); it is 3-by-3."},
        {"toeplitz_score", 3, 10, 5, 1, 5, 2, dbl, false, 0,
         "Input 3 must have at least 5 elements (it has 2)."},
        {"toeplitz_score", 3, 10, 5, 1, 0, 5, dbl, false, 0,
         "Input 2 must have at least 5 elements (it has 0)."},
        {"toeplitz_score", 3, 10, 5, 1, 5, 5, int32, false, 0,
         "Input 2 must be a double array (convert it with double())."},
        {"toeplitz_score", 3, 10, 5, 1, 5, 5, dbl, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.module) + " nrhs=" + std::to_string(c.nrhs) +
                     " nlhs=" + std::to_string(c.nlhs) + " a " + std::to_string(c.a_rows) + "x" +
                     std::to_string(c.a_cols));
        mexhost::Matrix a = mexhost::double_matrix(
            c.a_rows, c.a_cols, std::vector<double>(static_cast<size_t>(c.a_rows * c.a_cols), 0.1));
        a.data[0] = 1.0;
        mexhost::Matrix second = mexhost::column(std::vector<double>(c.c_rows, 0.5));
        second.element_class = c.c_class;
        second.sparse = c.sparse;
        mexhost::Matrix third = mexhost::column(std::vector<double>(c.b_rows, 0.25));
        std::vector<mexhost::Matrix> inputs{a, second, third};
        if (c.complex_input) {
            mexhost::Matrix &z = inputs[static_cast<size_t>(c.complex_input - 1)];
            z.complex = true;
            z.imag.assign(z.data.size(), 0.0);
        }
        inputs.resize(static_cast<size_t>(c.nrhs));
        const mexhost::CallResult r = module_calls::module(c.module).call(c.nlhs, inputs);
        if (c.message) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.message);
        } else {
            EXPECT_TRUE(r.ok) << r.error;
        }
    }
}

}  // namespace
