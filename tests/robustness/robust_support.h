// What the robustness tests share: the staged modules loaded once, random
// inputs for a module at given sizes, and bit-level comparison of results.
#ifndef MEXSCHUR_TESTS_ROBUSTNESS_ROBUST_SUPPORT_H
#define MEXSCHUR_TESTS_ROBUSTNESS_ROBUST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host_call.h"
#include "module_table.h"

namespace module_table {
// A module parameter is printed by its name.
inline void PrintTo(const Module &m, std::ostream *os) { *os << m.name; }
}  // namespace module_table

namespace robust {

// The seed of a random case: MEXSCHUR_SEED when set, else a fixed one;
// printed as "<label>: MEXSCHUR_SEED=<seed>" so that a failing run can be
// replayed. (The test support library's Eigen-based helpers do the same;
// these tests need no matrices, only numbers.)
inline uint64_t seed_from_environment(const char *label)
{
    uint64_t seed = 20240601;
    if (const char *text = std::getenv("MEXSCHUR_SEED")) {
        char *end = nullptr;
        seed = std::strtoull(text, &end, 10);
        if (!*text || *end) {
            std::fprintf(stderr, "MEXSCHUR_SEED must be a decimal number, not '%s'\n", text);
            std::abort();
        }
    }
    std::printf("%s: MEXSCHUR_SEED=%llu\n", label, static_cast<unsigned long long>(seed));
    return seed;
}

inline std::mt19937_64 seeded_rng(const char *label) { return std::mt19937_64(seed_from_environment(label)); }

// Uniform in [lo, hi), from the top 53 bits of one engine draw.
inline double uniform(std::mt19937_64 &rng, double lo, double hi)
{
    return lo + (hi - lo) * (static_cast<double>(rng() >> 11) * 0x1.0p-53);
}

inline const host_call::LoadedModule &loaded(const std::string &name)
{
    static std::map<std::string, host_call::LoadedModule> modules;
    auto it = modules.find(name);
    if (it == modules.end())
        it = modules
                 .emplace(name, host_call::LoadedModule(std::string(MEXSCHUR_STAGE_DIR) + "/" +
                                                        name + MEXSCHUR_MEX_SUFFIX))
                 .first;
    return it->second;
}

// Column-major values of the inputs of one call.
struct Data {
    uint32_t N = 0, n = 0;
    std::vector<double> G;       // N x n
    uint32_t rows2 = 0;          // input 2 is rows2 x 1
    std::vector<double> second;
    std::vector<double> third;   // 1 x 1 for the cross-trace modules, else unused
};

// A generator with a dominant first column (pivots away from zero for the
// first steps), input 2 with `rows2` entries, input 3 a scalar near 1.
inline Data random_data(uint32_t N, uint32_t n, uint32_t rows2, std::mt19937_64 &rng)
{
    Data d;
    d.N = N;
    d.n = n;
    d.G.resize(static_cast<size_t>(N) * n);
    for (size_t i = 0; i < d.G.size(); ++i)
        d.G[i] = uniform(rng, -1, 1) + (i < N ? 3.0 : 0.0);
    d.rows2 = rows2;
    d.second.resize(rows2);
    for (double &v : d.second) v = uniform(rng, -1, 1);
    d.third = {0.75 + uniform(rng, 0, 0.5)};
    return d;
}

// Rows of input 2 for a call at N: what the kernel reads, and for the
// prediction modules K = floor(N/3).
inline uint32_t second_rows(const module_table::Module &m, uint32_t N)
{
    if (m.family == module_table::Family::predict) return N / 3;
    return module_table::elements_read(m.family, 2, N);
}

// The inputs of the module made from d, in order, as exactly sized arrays;
// `leave_out` of them dropped from the end.
inline std::vector<const mxArray *> make_inputs(host_call::Inputs &in, const module_table::Module &m,
                                                const Data &d, int leave_out = 0)
{
    const int count = m.inputs - leave_out;
    if (count > 0) in.exact(static_cast<int>(d.N), static_cast<int>(d.n), d.G);
    if (count > 1) in.exact(static_cast<int>(d.rows2), 1, d.second);
    if (count > 2) in.exact(1, 1, d.third);
    return in.list();
}

inline uint64_t bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline ::testing::AssertionResult same_bits(const host_call::Result &a, const host_call::Result &b)
{
    if (a.rows != b.rows || a.cols != b.cols || a.data.size() != b.data.size())
        return ::testing::AssertionFailure() << "sizes " << a.rows << "x" << a.cols << " and "
                                             << b.rows << "x" << b.cols;
    for (size_t i = 0; i < a.data.size(); ++i)
        if (bits(a.data[i]) != bits(b.data[i]))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.data[i]
                                                 << " and " << b.data[i];
    return ::testing::AssertionSuccess();
}

// Every slot filled with a real double column of the rows the table gives.
inline ::testing::AssertionResult sized_as_documented(const host_call::Outcome &out,
                                                      const module_table::Module &m, uint32_t N,
                                                      uint32_t K)
{
    if (!out.returned) return ::testing::AssertionFailure() << "error: " << out.error;
    const std::vector<uint32_t> rows = module_table::result_rows(m.family, N, K);
    for (size_t i = 0; i < out.slots.size(); ++i) {
        const host_call::Result &r = out.slots[i];
        if (!r.present || !r.real_double || r.cols != 1 ||
            static_cast<uint32_t>(r.rows) != rows[i])
            return ::testing::AssertionFailure()
                   << "result " << i + 1 << " is " << (r.present ? "" : "missing, ") << r.rows
                   << " x " << r.cols << ", expected " << rows[i] << " x 1";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace robust

#endif
