// Every staged module (fast step engine) against the same module built on the
// reference engine (MEXSCHUR_REFERENCE_ENGINE, same sources and flags), both
// loaded by file name through the stand-in host: every result, bit for bit,
// for random inputs at N from 0 to a few thousand, odd and even n, N off the
// multiples of the block counts, and non-finite data. Any NaN equals any NaN
// (see same_value).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/mex_host.h"
#include "support/random_matrices.h"

namespace {

using mexhost::Matrix;

// What a caller passes: input 2 is a vector of N values (a kernel reads what
// it needs of it) or, for the prediction modules, K rows; input 3 a scalar.
struct ModuleCase {
    const char *name;
    int inputs, results;
    bool prediction;
};

const ModuleCase modules[] = {
    {"gen_terms", 2, 8, false},         {"gen_terms_proper", 2, 8, false},
    {"gen_curv", 2, 2, false},          {"gen_curv_proper", 2, 2, false},
    {"gen_curv_alt", 2, 2, false},      {"gen_quad", 2, 2, false},
    {"gen_quad_proper", 2, 2, false},   {"gen_cross", 3, 3, false},
    {"gen_cross_proper", 3, 3, false},  {"gen_fastterms", 2, 5, false},
    {"gen_predict", 2, 2, true},        {"gen_predict_proper", 2, 2, true},
};

struct Pair {
    mexhost::Module fast, reference;
};

Pair load(const char *name)
{
    const std::string file = std::string("/") + name + MEXSCHUR_MEX_SUFFIX;
    // The staged module first: the reference one then finds the host
    // libraries already loaded.
    mexhost::Module fast = mexhost::Module::load(MEXSCHUR_STAGE_DIR + file);
    mexhost::Module reference = mexhost::Module::load(MEXSCHUR_REFERENCE_ENGINE_DIR + file);
    return Pair{fast, reference};
}

bool same_value(double a, double b)
{
    // x86 gives an operation on two NaN operands the sign and payload of the
    // instruction's first operand, and the compiler orders the operands of
    // + and *: a NaN's bits are not a property of the arithmetic.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

std::string difference(const mexhost::CallResult &ref, const mexhost::CallResult &got)
{
    std::ostringstream why;
    if (ref.ok != got.ok || ref.error != got.error) {
        why << "outcome: '" << ref.error << "' vs '" << got.error << "'";
        return why.str();
    }
    if (ref.outputs.size() != got.outputs.size()) return "result count";
    for (size_t r = 0; r < ref.outputs.size(); ++r) {
        const Matrix &a = ref.outputs[r], &b = got.outputs[r];
        if (a.rows != b.rows || a.cols != b.cols) {
            why << "result " << r + 1 << " size";
            return why.str();
        }
        for (size_t i = 0; i < a.data.size(); ++i)
            if (!same_value(a.data[i], b.data[i])) {
                why.precision(17);
                why << "result " << r + 1 << "[" << i << "]: " << a.data[i] << " vs " << b.data[i];
                return why.str();
            }
    }
    return "";
}

// A generator whose pivots stay away from zero for many steps.
Matrix generator(uint32_t N, uint32_t n, std::mt19937_64 &rng)
{
    std::vector<double> X(static_cast<size_t>(N) * n);
    const uint32_t h = n / 2;
    for (uint32_t l = 0; l < n; ++l)
        for (uint32_t r = 0; r < N; ++r) {
            const double u = testing_support::uniform(rng, -1.0, 1.0);
            X[r + static_cast<size_t>(l) * N] = l == 0 && h > 0 ? 2.0 + u : l < h ? u : 0.4 * u;
        }
    return mexhost::double_matrix(static_cast<int>(N), static_cast<int>(n), X);
}

std::vector<Matrix> inputs_for(const ModuleCase &m, const Matrix &G, std::mt19937_64 &rng)
{
    const int N = G.rows;
    std::vector<Matrix> in{G};
    if (m.prediction) {
        in.push_back(mexhost::zeros(N > 0 ? N / 2 : 0, 1));  // K = N/2 < N
    } else {
        std::vector<double> v(static_cast<size_t>(N));
        for (double &x : v) x = testing_support::uniform(rng, -1.0, 1.0);
        in.push_back(mexhost::column(v));
    }
    if (m.inputs == 3) in.push_back(mexhost::scalar(0.75 + testing_support::uniform(rng, 0, 0.5)));
    return in;
}

void expect_same(const Pair &pair, const ModuleCase &m, const std::vector<Matrix> &in,
                 const std::string &label)
{
    const mexhost::CallResult ref = pair.reference.call(m.results, in);
    const mexhost::CallResult got = pair.fast.call(m.results, in);
    EXPECT_EQ(difference(ref, got), "") << m.name << " " << label;
}

std::string sizes(uint32_t N, uint32_t n)
{
    return "N = " + std::to_string(N) + ", n = " + std::to_string(n);
}

class EngineModules : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(EngineModules, GiveTheReferenceEngineBits)
{
    const ModuleCase &m = GetParam();
    std::mt19937_64 rng = testing_support::seeded_rng(m.name);
    const Pair pair = load(m.name);
    for (uint32_t N : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 12u, 13u, 31u, 100u, 301u, 1001u})
        for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 8u}) {
            const Matrix G = generator(N, n, rng);
            expect_same(pair, m, inputs_for(m, G, rng), sizes(N, n));
        }
    for (uint32_t n : {2u, 3u, 6u}) {
        const uint32_t N = 3001 + n;
        const Matrix G = generator(N, n, rng);
        expect_same(pair, m, inputs_for(m, G, rng), sizes(N, n));
    }
}

TEST_P(EngineModules, GiveTheReferenceEngineBitsForNonFiniteData)
{
    const ModuleCase &m = GetParam();
    std::mt19937_64 rng = testing_support::seeded_rng((std::string(m.name) + ".NonFinite").c_str());
    const Pair pair = load(m.name);
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {std::nan(""), inf, -inf, 0.0, -0.0, 1e308};
    for (uint32_t N : {6u, 25u, 130u})
        for (uint32_t n : {2u, 3u, 4u}) {
            Matrix G = generator(N, n, rng);
            std::vector<Matrix> in = inputs_for(m, G, rng);
            for (int t = 0; t < 2; ++t)
                in[0].data[rng() % in[0].data.size()] = specials[rng() % 6];
            if (!m.prediction) in[1].data[rng() % in[1].data.size()] = specials[rng() % 6];
            expect_same(pair, m, in, sizes(N, n) + " with non-finite values");
        }
    const Matrix zeros = mexhost::zeros(40, 3);  // zero pivots from the first step
    expect_same(pair, m, inputs_for(m, zeros, rng), "zero generator");
}

INSTANTIATE_TEST_SUITE_P(AllModules, EngineModules, ::testing::ValuesIn(modules),
                         [](const ::testing::TestParamInfo<ModuleCase> &module) {
                             return std::string(module.param.name);
                         });

}  // namespace
