// Speed of the modules: every module on the fast step engine (the staged
// module) and on the reference engine (its twin built with
// MEXSCHUR_REFERENCE_ENGINE), called by file name through the stand-in host as
// MATLAB would, in the same run; and the same results computed densely from T
// with LAPACK (OpenBLAS, one thread).
//
// Names: module/<name>/<engine>/N:<N>/n:<n>, engine/... (bench_engine.cpp) and
// dense/<family>/N:<N>. Counters:
// elements = sum over the steps of R*n (the generator entries a step reads),
// elements_per_ns. bench/report.py turns the JSON output into the README's
// table and plot.
//
// Before the benchmarks, the dense route is checked against gen_<family> on a
// matrix of the family's block form (bench_check_dense.cpp): they must agree
// to rounding, or the program stops.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_engine.h"
#include "bench_modules.h"
#include "bench_peers.h"
#include "bench_scale.h"
#include "dense_algebra.h"
#include "host/mex_host.h"

namespace {

using bench::ModuleSpec;

// Calls per measurement: enough for a tenth of a second, at least one.
void set_iterations(benchmark::internal::Benchmark *b, double expected_seconds)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (expected_seconds > 0.5) {
        b->Iterations(1)->Repetitions(1);
    } else {
        const double calls = 0.1 / std::max(expected_seconds, 1e-6);
        b->Iterations(static_cast<int64_t>(std::max(1.0, std::min(calls, 1e5))))->Repetitions(3);
    }
}

void register_module(const ModuleSpec &m, uint32_t N, uint32_t n, bool fast)
{
    const double elements = bench::elements(m, N, n);
    const std::string name = std::string("module/") + m.name + (fast ? "/fast" : "/reference") +
                             "/N:" + std::to_string(N) + "/n:" + std::to_string(n);
    const char *dir = fast ? MEXSCHUR_STAGE_DIR : MEXSCHUR_REFERENCE_ENGINE_DIR;
    // The staged module is loaded first, so that its twin finds the host
    // libraries in memory.
    bench::loaded_module(MEXSCHUR_STAGE_DIR, m.name);
    auto *b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
        const mexhost::Module &module = bench::loaded_module(dir, m.name);
        const std::vector<mexhost::Matrix> inputs = bench::module_inputs(m, N, n, 1234 + N + n);
        bool finite = true;
        for (auto _ : state) {
            const mexhost::CallResult r = module.call(m.results, inputs);
            if (!r.ok) {
                state.SkipWithError(r.error.c_str());
                break;
            }
            benchmark::DoNotOptimize(r.outputs.data());
            for (const mexhost::Matrix &out : r.outputs)
                for (double x : out.data) finite = finite && std::isfinite(x);
        }
        state.counters["elements"] = elements;
        state.counters["elements_per_ns"] =
            benchmark::Counter(elements * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["finite"] = finite ? 1 : 0;
    });
    // Expected speeds, only to choose the number of calls.
    set_iterations(b, elements / (fast ? 4e9 : 3e8));
}

void register_dense(dense::Family f, const char *family, int N)
{
    const std::string name = std::string("dense/") + family + "/N:" + std::to_string(N);
    const double m = bench::dense_block(f, N);
    auto *b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
        const dense::Problem p = dense::random_problem(f, N, 99 + N);
        for (auto _ : state) {
            const dense::Results r = dense::compute(f, p);
            benchmark::DoNotOptimize(r.data());
        }
    });
    set_iterations(b, 3.0 * m * m * m / 2e10);
}

}  // namespace

int main(int argc, char **argv)
{
    // OpenBLAS starts its threads when it is loaded; with more than one they
    // spin beside the benchmarks. Run again with one.
    const char *threads = std::getenv("OPENBLAS_NUM_THREADS");
    if (!threads || std::string(threads) != "1") {
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
    dense::use_one_thread();
    benchmark::AddCustomContext("blas", dense::blas_description());
    benchmark::AddCustomContext("blas_threads", "1");
    benchmark::AddCustomContext("avx2", bench::cpu_has_avx2() ? "yes" : "no");
    benchmark::AddCustomContext("dense_check", bench::check_dense_against_modules());
    benchmark::AddCustomContext("peer_check", bench::check_peers());

    // Every module at the sizes of the table, on both engines.
    for (const ModuleSpec &m : bench::modules())
        for (uint32_t N : {300u, 3000u, 30000u})
            for (uint32_t n : {2u, 4u, 8u})
                for (bool fast : {true, false}) register_module(m, N, n, fast);
    // The engines alone, on every kernel's plan.
    bench::register_engine_benchmarks(set_iterations);
    // More sizes for the plot, one large case, and the sizes of the dense
    // comparison.
    const ModuleSpec &terms = bench::module_named("gen_terms");
    const ModuleSpec &fastterms = bench::module_named("gen_fastterms");
    for (uint32_t N : {1000u, 2000u, 4000u, 8000u, 10000u})
        for (bool fast : {true, false}) {
            register_module(fastterms, N, 2, fast);
            register_module(terms, N, 4, fast);
        }
    for (uint32_t n : {4u, 8u})
        for (uint32_t N : {4000u, 8000u})
            for (bool fast : {true, false}) register_module(fastterms, N, n, fast);
    for (bool fast : {true, false}) register_module(fastterms, 120000, 2, fast);

    // Dense: every family up to N = 4000; fast terms also at N = 8000 (A of
    // order 4000).
    const struct {
        dense::Family family;
        const char *name;
    } families[] = {{dense::Family::terms, "terms"}, {dense::Family::curv, "curv"},
                    {dense::Family::quad, "quad"},   {dense::Family::cross, "cross"},
                    {dense::Family::fastterms, "fastterms"}, {dense::Family::predict, "predict"}};
    for (const auto &f : families)
        for (int N : {300, 1000, 2000, 3000, 4000}) register_dense(f.family, f.name, N);
    register_dense(dense::Family::fastterms, "fastterms", 8000);

    // The Toeplitz peers of gen_fastterms and gen_terms.
    bench::register_peer_benchmarks(set_iterations);
    // N up to 10^6 and the streaming bandwidth (run apart by report.sh).
    bench::register_scale_benchmarks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
