// The Gaussian log-likelihood of fGn (H = 0.8, sigma^2 = 1) through
// toeplitz_loglik and toeplitz_terms in the stand-in host, on the data of
// bench/supergauss (x[i] = sin(0.37 i) + 0.1 (i mod 7)), and where the time
// of a call goes. One thread; pin it with taskset.
//   bench_loglik table [N ...]   N  loglik_ms  terms_ms  loglik_value, tab-separated
//                                (medians of 5 measurements, each of calls
//                                repeated for 50 ms, after one warm-up call)
//   bench_loglik once N          one toeplitz_loglik call (for /usr/bin/time -v)
//   bench_loglik profile N       the superfast engine level by level (nodes,
//                                transform lengths and count, the transforms
//                                alone timed at those lengths), its leaves,
//                                and the parts of the call after it
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "core/fft.h"
#include "core/superfast_schur.h"
#include "core/toeplitz_inverse.h"
#include "core/toeplitz_path.h"
#include "host/mex_host.h"

namespace {

std::vector<double> fgn(uint32_t m)
{
    std::vector<double> a(m);
    auto p = [](double k) { return std::pow(std::fabs(k), 1.6); };
    for (uint32_t k = 0; k < m; ++k) a[k] = 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
    return a;
}

std::vector<double> data(uint32_t m)
{
    std::vector<double> v(m);
    for (uint32_t i = 0; i < m; ++i) v[i] = std::sin(0.37 * i) + 0.1 * (i % 7);
    return v;
}

double seconds(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Median of 5 measurements, each the mean of calls repeated for 50 ms; a
// call of 2 s or more is measured once.
double median_ms(const std::function<void()> &f)
{
    const double once = seconds(f);
    if (once >= 2.0) return 1e3 * once;  // N = 10^7: one measurement
    const int reps = once >= 0.05 ? 1 : static_cast<int>(std::ceil(0.05 / std::max(once, 1e-7)));
    std::vector<double> t;
    for (int i = 0; i < 5; ++i)
        t.push_back(seconds([&] {
                        for (int r = 0; r < reps; ++r) f();
                    }) / reps);
    std::sort(t.begin(), t.end());
    return 1e3 * t[2];
}

const mexhost::Module &module(const char *name)
{
    static std::map<std::string, mexhost::Module> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) it = loaded.emplace(name, mexhost::Module::load(mexhost::module_path(name))).first;
    return it->second;
}

std::vector<double> call(const char *name, int nlhs, const std::vector<mexhost::Matrix> &in)
{
    const mexhost::CallResult r = module(name).call(nlhs, in);
    if (!r.ok) {
        std::fprintf(stderr, "%s: %s\n", name, r.error.c_str());
        std::exit(1);
    }
    return {r.outputs[0].data[0], r.outputs[1].data[0]};
}

void table(const std::vector<uint32_t> &sizes)
{
    std::printf("N\tloglik_ms\tterms_ms\tloglik_value\n");
    for (uint32_t N : sizes) {
        const std::vector<mexhost::Matrix> in{mexhost::column(fgn(N)), mexhost::column(data(N))};
        const std::vector<double> r = call("toeplitz_loglik", 4, in);
        const double value = -(N * std::log(2 * M_PI) + r[0] - r[1]) / 2;
        const double l = median_ms([&] { call("toeplitz_loglik", 4, in); });
        const double t = median_ms([&] { call("toeplitz_terms", 7, in); });
        std::printf("%u\t%.4g\t%.4g\t%.17g\n", N, l, t, value);
        std::fflush(stdout);
    }
}

// The engine's recursion: nodes of n steps split n/2 + (n - n/2), leaves of at
// most superfast_default_leaf steps, transform length 2 fft_size((n+1)/2);
// 6 forward and 4 inverse transforms a node (the top: 6 and 3).
struct Level {
    std::map<uint32_t, uint32_t> nodes;   // transform length -> nodes
    std::map<uint32_t, uint32_t> leaves;  // leaf steps -> leaves
};

void walk(uint32_t n, uint32_t depth, std::vector<Level> &levels)
{
    if (levels.size() <= depth) levels.resize(depth + 1);
    if (n <= core::superfast_default_leaf) {
        ++levels[depth].leaves[n];
        return;
    }
    ++levels[depth].nodes[2 * core::fft_size((static_cast<uint64_t>(n) + 1) / 2)];
    walk(n / 2, depth + 1, levels);
    walk(n - n / 2, depth + 1, levels);
}

// Milliseconds of `count` forward and `count` inverse transforms of length L.
double transforms_ms(uint32_t L, double count)
{
    core::FftPlan *plan = nullptr;
    core::fft_plan_create(L, &plan);
    double *x = core::fft_alloc(L), *X = core::fft_alloc(core::fft_spectrum_doubles(L));
    for (uint32_t t = 0; t < L; ++t) x[t] = std::sin(0.1 * t);
    const int whole = static_cast<int>(count);
    const double ms = median_ms([&] {
        for (int k = 0; k < whole; ++k) {
            core::fft_forward(plan, x, X);
            core::fft_inverse(plan, X, x);
        }
    });
    core::fft_free(X);
    core::fft_free(x);
    core::fft_plan_destroy(plan);
    return ms * count / whole;
}

void profile(uint32_t m)
{
    const std::vector<double> a = fgn(m), v = data(m);
    std::vector<double> x(m), y(m);
    core::ToeplitzFactors f{};
    const double engine = median_ms([&] { core::superfast_toeplitz(a.data(), m, &f, x.data(), nullptr, 0); });
    std::vector<Level> levels;
    walk(m - 1, 0, levels);
    std::printf("## m = %u: the superfast engine, %.1f ms\n\n", m, engine);
    std::printf("| level | nodes | length L | forward + inverse transforms | transforms alone (ms) | leaves | leaves (ms) |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    double fft_total = 0, leaf_total = 0;
    for (size_t d = 0; d < levels.size(); ++d) {
        const Level &lv = levels[d];
        double ms = 0, count = 0;
        std::string lengths;
        uint32_t nodes = 0, leaves = 0;
        for (auto [L, k] : lv.nodes) {
            const double pairs = d == 0 ? 4.5 : 5.0 * k;  // (6 + 4) / 2; the top (6 + 3) / 2
            ms += transforms_ms(L, pairs);
            count += 2 * pairs;
            nodes += k;
            lengths += (lengths.empty() ? "" : ", ") + std::to_string(L);
        }
        double leaf_ms = 0;
        for (auto [n, k] : lv.leaves) {
            std::vector<double> al(a.begin(), a.begin() + n + 1);
            core::ToeplitzFactors g{};
            leaf_ms += k * median_ms([&] { core::superfast_toeplitz(al.data(), n + 1, &g, nullptr, nullptr, 0); });
            leaves += k;
        }
        fft_total += ms;
        leaf_total += leaf_ms;
        std::printf("| %zu | %u | %s | %.0f | %.2f | %u | %.2f |\n", d, nodes, lengths.c_str(), count, ms,
                    leaves, leaf_ms);
    }
    std::printf("\nTransforms alone %.1f ms, leaves %.1f ms, the rest (products, copies, scratch) %.1f ms.\n\n",
                fft_total, leaf_total, engine - fft_total - leaf_total);

    // The call after the engine, piece by piece (transform length 2 fft_size(m)).
    core::ToeplitzInverse t;
    core::toeplitz_inverse_init(t, a.data(), x.data(), nullptr, m);
    std::vector<double> e0(m, 0.0), r(m);
    e0[0] = 1.0;
    const double init = median_ms([&] {
        core::ToeplitzInverse u;
        core::toeplitz_inverse_init(u, a.data(), x.data(), nullptr, m);
        core::toeplitz_inverse_free(u);
    });
    const double eta = median_ms([&] { core::backward_error(t, e0.data(), x.data()); });
    const double apply = median_ms([&] { core::apply_inverse(t, v.data(), y.data()); });
    const double product = median_ms([&] { core::toeplitz_times(t, core::Operand::A, y.data(), r.data()); });
    const double update = median_ms([&] { core::toeplitz_inverse_update_x(t); });
    const double trace = median_ms([&] { core::trace_inverse(t); });
    const double pair = transforms_ms(t.L, 1.0);
    core::toeplitz_inverse_free(t);
    const double loglik = median_ms([&] {
        call("toeplitz_loglik", 4, {mexhost::column(a), mexhost::column(v)});
    });
    // toeplitz_loglik after the engine: the products set up, eta_x (A x from
    // the kept spectrum of x: one inverse transform, about half of
    // backward_error's two), the superfast x left unrefined at rounding
    // level, one solve and its residual.
    const double check = 0.5 * eta;
    std::printf("After the engine (length %u; one forward + inverse pair %.2f ms):\n\n", t.L, pair);
    std::printf("| part | transforms | ms |\n|---|---:|---:|\n");
    std::printf("| products set up (plan, spectra of x, Zx~, A) | 3 | %.2f |\n", init);
    std::printf("| the check: eta_x (A x from the spectrum of x) | 1 | %.2f |\n", check);
    std::printf("| the solve A\\v (Gohberg-Semencul) | 6 | %.2f |\n", apply);
    std::printf("| its residual (one product by A) | 2 | %.2f |\n", product);
    std::printf("| toeplitz_terms: x refined (when above rounding level), spectra of x again | 8 + 2 | %.2f |\n",
                apply + product + update);
    std::printf("| toeplitz_terms: one more refinement step of the solve | 8 | %.2f |\n", apply + product);
    std::printf("| trace(A^-1) (toeplitz_terms) | 0 | %.3f |\n", trace);
    std::printf("\ntoeplitz_loglik through the host: %.1f ms (engine %.1f + the parts of a toeplitz_loglik "
                "call above %.1f).\n\n",
                loglik, engine, init + check + apply + product);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_loglik table [N ...] | once N | profile N\n");
        return 2;
    }
    std::vector<uint32_t> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(static_cast<uint32_t>(std::atof(argv[i])));
    if (!std::strcmp(argv[1], "table")) {
        if (sizes.empty()) sizes = {1000, 4000, 16000, 64000, 256000, 1000000};
        table(sizes);
    } else if (!std::strcmp(argv[1], "once") && sizes.size() == 1) {
        const uint32_t N = sizes[0];
        std::vector<double> r;
        const double s = seconds([&] {
            r = call("toeplitz_loglik", 4, {mexhost::column(fgn(N)), mexhost::column(data(N))});
        });
        std::printf("N = %u: toeplitz_loglik %.3f s (with building the inputs), loglik %.17g\n", N, s,
                    -(N * std::log(2 * M_PI) + r[0] - r[1]) / 2);
    } else if (!std::strcmp(argv[1], "profile")) {
        for (uint32_t m : sizes) profile(m);
    } else {
        return 2;
    }
    return 0;
}
