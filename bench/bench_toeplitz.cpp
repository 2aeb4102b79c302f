// toeplitz_terms and toeplitz_score through the stand-in host against
// gen_fastterms on the same matrix (fGn, H = 0.8, its generator of
// [A, I; I, 0] built exactly: G = [e0 + w/2, e0 - w/2]), one thread; and the
// two factorizations under the Toeplitz functions, Levinson-Durbin and the
// superfast engine, for the switch between them.
//   build/bench/bench/bench_toeplitz --benchmark_filter=...
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/levinson_durbin.h"
#include "core/superfast_schur.h"
#include "host/mex_host.h"

namespace {

// Lag k = 0 gives 1 for any H > 0, so matrices with different H share a unit diagonal. Lag 1 is
// 0.516 for H = 0.8 and 0.320 for H = 0.7, the two columns toeplitz_score passes.
std::vector<double> fgn(double H, int m)
{
    std::vector<double> a(m);
    auto p = [&](double k) { return std::pow(std::fabs(k), 2 * H); };
    for (int k = 0; k < m; ++k) a[k] = 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
    return a;
}

// A fixed formula instead of random numbers, so every run sees the same vector; v[0] = 0.3.
std::vector<double> data(int m)
{
    std::vector<double> v(m);
    for (int i = 0; i < m; ++i) v[i] = std::sin(0.7 * i) + 0.3 * std::cos(2.3 * i);
    return v;
}

// Loads each module once and finds it again by name. The returned reference holds only until
// another name is loaded, because emplace_back may move the stored elements; run therefore asks
// once and keeps it just for its own loop.
const mexhost::Module &module(const char *name)
{
    static std::vector<std::pair<std::string, mexhost::Module>> loaded;
    for (auto &e : loaded)
        if (e.first == name) return e.second;
    loaded.emplace_back(name, mexhost::Module::load(mexhost::module_path(name)));
    return loaded.back().second;
}

// The module lookup and the inputs lie outside the timed loop, while creating and releasing the
// outputs of each call lies inside it. nlhs is the number of outputs requested, and range(0) must
// be the order m, as it is reported as the counter.
void run(benchmark::State &state, const char *name, const std::vector<mexhost::Matrix> &in, int nlhs)
{
    const mexhost::Module &m = module(name);
    for (auto _ : state) {
        const mexhost::CallResult r = m.call(nlhs, in);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.outputs.data());
    }
    state.counters["m"] = static_cast<double>(state.range(0));
}

void toeplitz_terms(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    run(state, "toeplitz_terms", {mexhost::column(fgn(0.8, m)), mexhost::column(data(m))}, 7);
}

void toeplitz_score(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    run(state, "toeplitz_score",
        {mexhost::column(fgn(0.8, m)), mexhost::column(fgn(0.7, m)), mexhost::column(data(m))}, 10);
}

// The log-likelihood alone: ln det and the quadratic form (two results asked,
// the same work).
void gen_fastterms(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    const std::vector<double> a = fgn(0.8, m);
    mexhost::Matrix G = mexhost::zeros(2 * m, 2);
    std::vector<double> w(2 * m, 0.0);
    w[0] = a[0] / 2;
    for (int k = 1; k < m; ++k) w[k] = a[k];
    w[m] = 1.0;
    for (int r = 0; r < 2 * m; ++r) {
        // The columns lie one after the other, so the second starts at 2 * m. Halving a[0] in w
        // makes g1 g1' - g2 g2' = e0 w' + w e0' reproduce it once: for a[0] = 1 the top entries
        // are 1.25 and 0.75, and 1.5625 - 0.5625 = 1.
        G.data[r] = (r == 0 ? 1.0 : 0.0) + w[r] / 2;
        G.data[r + 2 * m] = (r == 0 ? 1.0 : 0.0) - w[r] / 2;
    }
    std::vector<double> v = data(m);
    run(state, "gen_fastterms", {G, mexhost::column(v)}, 5);
}

void factor_levinson(benchmark::State &state)
{
    const uint32_t m = static_cast<uint32_t>(state.range(0));
    const std::vector<double> a = fgn(0.8, static_cast<int>(m));
    std::vector<double> x(m);
    for (auto _ : state) {
        double logdet;
        uint32_t neg;
        // Asks for the solution as well as ln det, as factor_superfast does, so both timings cover
        // the same outputs.
        core::levinson_durbin(a.data(), m, &logdet, &neg, x.data());
        benchmark::DoNotOptimize(logdet);
    }
}

void factor_superfast(benchmark::State &state)
{
    const uint32_t m = static_cast<uint32_t>(state.range(0));
    const std::vector<double> a = fgn(0.8, static_cast<int>(m));
    std::vector<double> x(m);
    for (auto _ : state) {
        core::ToeplitzFactors f;
        if (!core::superfast_toeplitz(a.data(), m, &f, x.data(), nullptr, 0).ok)
            state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(f.logdet);
    }
}

// Both lists must stay above the BENCHMARK lines. Registration runs during static initialization,
// in the order of definition, and Apply calls its function at once, so a list defined further down
// would be read before it is constructed.
const std::vector<int64_t> orders = {1000, 4000, 16000, 32000, 128000, 1000000};
const std::vector<int64_t> small = {100, 300, 500, 700, 1000, 1500, 2000, 3000, 4000, 16000};

// Can be applied repeatedly to one benchmark: the orders add up and the settings are just set
// again, which is how toeplitz_terms gets its second list. UseRealTime measures wall time instead
// of CPU time.
void orders_of(benchmark::internal::Benchmark *b, const std::vector<int64_t> &list)
{
    for (int64_t m : list) b->Arg(m);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(toeplitz_terms)->Apply([](auto *b) { orders_of(b, orders); orders_of(b, {100, 300, 500, 700, 1023, 1500, 2000, 3000, 8000, 10000}); });
BENCHMARK(toeplitz_score)->Apply([](auto *b) { orders_of(b, orders); });
BENCHMARK(gen_fastterms)->Apply([](auto *b) { orders_of(b, small); });
BENCHMARK(gen_fastterms)->Arg(128000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// This list and the one for factor_superfast must stay equal, so that the crossover can be read
// order by order.
BENCHMARK(factor_levinson)->Apply([](auto *b) { orders_of(b, {64, 128, 256, 384, 512, 768, 1000, 2000, 3000, 4000, 6000, 8000}); });
BENCHMARK(factor_superfast)->Apply([](auto *b) { orders_of(b, {64, 128, 256, 384, 512, 768, 1000, 2000, 3000, 4000, 6000, 8000}); });

}  // namespace

BENCHMARK_MAIN();
