/*
 * Keeps the table of modules that the benchmarks run, builds reproducible inputs for them, counts
 * the work of a call and compares the modules with the dense computation. A caller looks up a
 * ModuleSpec by name, passes it with N and n to the sizing and input functions, and calls the
 * module that loaded_module hands out. The specs and the loaded modules sit in function-local
 * statics, so references to them stay valid while the benchmarks run.
 */
#include "bench_modules.h"

#include <algorithm>
#include <map>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/fast_sweep.h"
#include "support/testing_support.h"

namespace bench {

const std::vector<ModuleSpec> &modules()
{
    using dense::Family;
    static const std::vector<ModuleSpec> all = {
        {"gen_terms", Family::terms, 2, 8, 3, 1},      {"gen_terms_proper", Family::terms, 2, 8, 3, 1},
        {"gen_curv", Family::curv, 2, 2, 3, 1},        {"gen_curv_proper", Family::curv, 2, 2, 3, 1},
        {"gen_curv_alt", Family::curv, 2, 2, 3, 1},    {"gen_quad", Family::quad, 2, 2, 3, 2},
        {"gen_quad_proper", Family::quad, 2, 2, 3, 2}, {"gen_cross", Family::cross, 3, 3, 4, 2},
        {"gen_cross_proper", Family::cross, 3, 3, 4, 2},
        {"gen_fastterms", Family::fastterms, 2, 5, 2, 1},
        {"gen_predict", Family::predict, 2, 2, 3, 1},  {"gen_predict_proper", Family::predict, 2, 2, 3, 1},
    };
    return all;
}

// The reference points into the static table, so callers may keep it. An unknown name throws,
// since a default spec would give wrong input counts and step counts for the module called.
const ModuleSpec &module_named(const char *name)
{
    for (const ModuleSpec &m : modules())
        if (std::string(m.name) == name) return m;
    throw std::runtime_error(std::string("no module ") + name);
}

// The division comes first and drops the remainder, so only whole blocks count: with 3 blocks and
// 2 phases, N = 11 gives 2 * 3 = 6 steps, not 22 / 3 = 7.
uint32_t steps(const ModuleSpec &m, uint32_t N) { return m.phases * (N / m.blocks); }

// Step k = 0..S-1 counts N - k rows, which sums to S*N - S(S-1)/2. For gen_terms with N = 9 and n
// = 2, S is 3 and the result is 2 * (9 + 8 + 7) = 48.
double elements(const ModuleSpec &m, uint32_t N, uint32_t n)
{
    // Held as a double because S*N leaves 32 bits at large sizes (500000 * 10^6 = 5e11) and
    // because S - 1 would wrap around in unsigned arithmetic for S = 0.
    const double S = steps(m, N);
    return n * (S * N - S * (S - 1) / 2);
}

double dense_block(dense::Family f, int N)
{
    dense::Problem p;
    p.N = N;
    p.K = N / 3;
    return dense::block_size(f, p);
}

std::vector<mexhost::Matrix> module_inputs(const ModuleSpec &m, uint32_t N, uint32_t n,
                                           unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> X(static_cast<size_t>(N) * n);
    const uint32_t h = n / 2;
    // Column 0 lies in [1, 3), the rest of the first half in [-1, 1) and the second half in [-0.4,
    // 0.4). For n = 2, h is 1, so column 1 already belongs to the second half. The draws follow a
    // fixed order, so the same seed repeats the same matrix.
    for (uint32_t l = 0; l < n; ++l)
        for (uint32_t r = 0; r < N; ++r)
            X[r + static_cast<size_t>(l) * N] = l == 0 ? 2.0 + u(rng) : l < h ? u(rng) : 0.4 * u(rng);
    std::vector<mexhost::Matrix> in{mexhost::double_matrix(static_cast<int>(N), static_cast<int>(n), X)};
    if (m.family == dense::Family::predict) {
        in.push_back(mexhost::zeros(static_cast<int>(N / 3), 1));
    } else {
        std::vector<double> v(N);
        for (double &x : v) x = u(rng);
        in.push_back(mexhost::column(v));
    }
    if (m.inputs == 3) in.push_back(mexhost::scalar(0.9));
    return in;
}

namespace {

// Euclidean norm of a - b over that of b, so b is the reference. Lists of different lengths count
// as infinitely far apart, and an all-zero b falls back to the absolute norm, which avoids a
// division by zero.
double relative_difference(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size()) return INFINITY;
    double diff = 0.0, norm = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        diff += (a[i] - b[i]) * (a[i] - b[i]);
        norm += b[i] * b[i];
    }
    return norm > 0 ? std::sqrt(diff / norm) : std::sqrt(diff);
}

struct CheckCase {
    const char *module;
    dense::Family family;
};

}  // namespace

// Each case builds one matrix T and a generator G of it; the module gets G and the dense route
// gets T, so both work on the same problem in different representations. All cases draw from one
// random stream, so reordering them or changing a size alters the data of the cases after it.
std::string check_dense_against_modules()
{
    using namespace testing_support;
    std::mt19937_64 rng(20240601);
    const CheckCase cases[] = {{"gen_terms", dense::Family::terms},  {"gen_curv", dense::Family::curv},
                               {"gen_quad", dense::Family::quad},    {"gen_cross", dense::Family::cross},
                               {"gen_fastterms", dense::Family::fastterms},
                               {"gen_predict", dense::Family::predict}};
    std::ostringstream summary;
    summary.precision(2);
    double worst = 0.0;
    for (const CheckCase &c : cases) {
        BlockForm form;
        switch (c.family) {
        case dense::Family::terms:
        case dense::Family::curv: form = full_terms_form(40, rng); break;
        case dense::Family::quad: form = quadratic_trace_form(40, rng); break;
        case dense::Family::cross: form = cross_trace_form(30, rng); break;
        case dense::Family::fastterms: form = fast_terms_form(120, rng); break;
        case dense::Family::predict: form = prediction_form(120, 40, rng); break;
        }
        const Eigen::MatrixXd G = generator_from_matrix(form.T, form.starts);
        const int N = static_cast<int>(G.rows());
        dense::Problem p;
        p.N = N;
        p.T = to_column_major(form.T);
        p.v.resize(N);
        for (double &x : p.v) x = uniform(rng, -1.0, 1.0);
        p.z = 0.9;
        p.K = c.family == dense::Family::predict ? static_cast<int>(form.block) : 0;

        const ModuleSpec &m = module_named(c.module);
        std::vector<mexhost::Matrix> in{mexhost::double_matrix(N, static_cast<int>(G.cols()), to_column_major(G))};
        in.push_back(c.family == dense::Family::predict ? mexhost::zeros(p.K, 1) : mexhost::column(p.v));
        if (m.inputs == 3) in.push_back(mexhost::scalar(p.z));
        const mexhost::Module module =
            mexhost::Module::load(std::string(MEXSCHUR_STAGE_DIR) + "/" + c.module + MEXSCHUR_MEX_SUFFIX);
        const mexhost::CallResult r = module.call(m.results, in);
        const dense::Results d = dense::compute(c.family, p);
        // Starts at infinity when the call failed or returned another number of outputs, so such a
        // case cannot pass the tolerance below.
        double largest = r.ok && r.outputs.size() == d.size() ? 0.0 : INFINITY;
        for (size_t i = 0; r.ok && i < d.size() && i < r.outputs.size(); ++i)
            largest = std::max(largest, relative_difference(r.outputs[i].data, d[i]));
        summary << (summary.tellp() > 0 ? ", " : "") << c.module << " " << largest;
        worst = std::max(worst, largest);
    }
    if (!(worst <= 1e-8)) {
        std::fprintf(stderr, "dense route and modules disagree: %s\n", summary.str().c_str());
        std::exit(1);
    }
    return summary.str();
}

bool cpu_has_avx2()
{
    return core::fast::cpu_has_avx2();  // the engine's own dispatch test
}

const mexhost::Module &loaded_module(const char *dir, const char *name)
{
    static std::map<std::string, std::unique_ptr<mexhost::Module>> modules;
    const std::string path = std::string(dir) + "/" + name + MEXSCHUR_MEX_SUFFIX;
    auto &slot = modules[path];
    // An empty slot means that the path is new. If load throws, the slot stays empty and a later
    // call tries again.
    if (!slot) slot = std::make_unique<mexhost::Module>(mexhost::Module::load(path));
    return *slot;
}

}  // namespace bench
