// The step engines alone: each kernel's plan (step count, limits, block
// starts) on the fast and on the reference engine, in this process, with an
// accumulation that reads one value of each pivot column. What the engine
// costs without the kernel's own sums, which both engines run alike.
//
// Names: engine/<kernel>/<plain|proper>/<fast|reference>/N:<N>/n:<n>.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "core/step_engine.h"

namespace bench {

namespace {

// Times the step loop by itself for a grid of kernels, sizes and variants. Registration turns each
// kernel name and N into a plan, copies that plan into a benchmark body, and picks one of four
// template instantiations when the body runs. The body fills a random generator matrix before its
// timed loop, then hands the engine a light step object that derives block boundaries from the
// plan. Values read from the pivot columns flow into a sum that stays observable, so the work
// cannot be optimized away.
struct Plan {
    const char *kernel;
    uint32_t steps, zero_fill, update_rows;
    uint32_t m;       // block size
    uint32_t blocks;  // block starts R - m, R - 2m (, R - 3m); 0: prediction (K - j, R - 1)
};

Plan plan_of(const char *kernel, uint32_t N)
{
    const std::string k = kernel;
    const uint32_t m3 = N / 3;
    if (k == "terms") return {kernel, m3, N - m3, N - m3 + 2, m3, 2};
    if (k == "curv") return {kernel, m3, N - 3, N - 1, m3, 2};
    if (k == "quad") return {kernel, 2 * m3, N - m3, N - m3 + 2, m3, 2};
    if (k == "cross") return {kernel, 2 * (N / 4), N - N / 4, N - N / 4 + 2, N / 4, 3};
    if (k == "fastterms") return {kernel, N / 2, N - 2, N, N / 2, 2};
    // Any name not matched above ends here, as "predict" does. Both limits are UINT32_MAX, larger
    // than every N registered below.
    return {kernel, m3, UINT32_MAX, UINT32_MAX, m3, 0};  // prediction, K = N/3
}

struct LightSteps {
    const Plan &plan;
    double sink = 0.0;

    core::Boundaries boundaries(uint32_t j, uint32_t R) const
    {
        // The first start shrinks with the step: with m = 100 it is 100 at j = 0 and 1 at j = 99,
        // the last step. The other layouts depend on R alone; for "cross" at N = 300, m = 75 and R
        // = 300 gives 225, 150, 75.
        if (plan.blocks == 0) return core::boundaries(plan.m - j, R - 1);
        if (plan.blocks == 3) return core::boundaries(R - plan.m, R - 2 * plan.m, R - 3 * plan.m);
        return core::boundaries(R - plan.m, R - 2 * plan.m);
    }
    void accumulate(uint32_t, uint32_t R, const double *c, double d, double) { sink = sink + c[R - 1] + d; }
};

template <core::Variant variant, class Engine>
void run(benchmark::State &state, const Plan &plan, uint32_t N, uint32_t n)
{
    // The seed depends only on N and n, so both engines get identical entries.
    std::mt19937_64 rng(N + n);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> X(static_cast<size_t>(N) * n);
    // Columns are stored one after another, N values each. Column 0 lies around 2, the rest of the
    // first half within 1 of zero, the second half within 0.4.
    for (uint32_t l = 0; l < n; ++l)
        for (uint32_t r = 0; r < N; ++r)
            X[r + static_cast<size_t>(l) * N] = l == 0 ? 2.0 + u(rng) : l < n / 2 ? u(rng) : 0.4 * u(rng);
    const core::StepPlan step_plan{plan.steps, plan.zero_fill, plan.update_rows, nullptr};
    double sink = 0.0;
    for (auto _ : state) {
        LightSteps steps{plan};
        core::run_schur_steps_with<Engine, variant>(step_plan, N, n, X.data(), steps);
        sink = sink + steps.sink;
    }
    benchmark::DoNotOptimize(sink);
    const double S = plan.steps;
    // Sum of (N - j) * n over steps j = 0 .. S - 1. For "terms" at N = 300, n = 2: S = 100, so 2 *
    // (30000 - 4950) = 50100.
    const double elements = n * (S * N - S * (S - 1) / 2);
    state.counters["elements"] = elements;
    state.counters["elements_per_ns"] =
        benchmark::Counter(elements * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

void register_engine_benchmarks(void (*set_iterations)(benchmark::internal::Benchmark *, double))
{
    for (const char *kernel : {"terms", "curv", "quad", "cross", "fastterms", "predict"})
        for (bool proper : {false, true})
            for (uint32_t N : {300u, 3000u, 30000u})
                for (uint32_t n : {2u, 4u, 8u})
                    for (bool fast : {true, false}) {
                        const Plan plan = plan_of(kernel, N);
                        const std::string name = std::string("engine/") + kernel +
                                                 (proper ? "/proper" : "/plain") +
                                                 (fast ? "/fast" : "/reference") +
                                                 "/N:" + std::to_string(N) + "/n:" + std::to_string(n);
                        // The body runs after these loops have ended, so it captures plan, N, n
                        // and the flags by value.
                        auto *b = benchmark::RegisterBenchmark(
                            name.c_str(), [=](benchmark::State &state) {
                                if (proper && fast)
                                    run<core::Variant::proper, core::FastEngine>(state, plan, N, n);
                                else if (proper)
                                    run<core::Variant::proper, core::ReferenceEngine>(state, plan, N, n);
                                else if (fast)
                                    run<core::Variant::plain, core::FastEngine>(state, plan, N, n);
                                else
                                    run<core::Variant::plain, core::ReferenceEngine>(state, plan, N, n);
                            });
                        const double S = plan.steps;
                        const double elements = n * (S * N - S * (S - 1) / 2);
                        // Assumed speeds in elements per second, used only to choose the call
                        // count: 50100 elements on the fast engine give about 12.5 microseconds.
                        set_iterations(b, elements / (fast ? 4e9 : 3e8));
                    }
}

}  // namespace bench
