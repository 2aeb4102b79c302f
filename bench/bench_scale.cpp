/*
 * Registers three kinds of measurement: one module over a wide range of N, a streaming pass over a
 * buffer, and the arithmetic peak of a core. The module benchmark takes its spec, inputs and
 * element count from bench_modules and reads its memory use from the process status in /proc.
 * Iteration counts are fixed at registration from an estimated speed, so that small sizes repeat
 * often and the largest run once.
 */
#include "bench_scale.h"

#include <cstdio>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <string>
#include <vector>

#include "bench_modules.h"

namespace bench {

namespace {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
long status_kb(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    // The colon test makes the match exact, so a longer field name with the same beginning is
    // passed over. atol skips the blanks before the number and stops at the unit.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
    std::fclose(f);
    return value;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
void reset_peak_rss()
{
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    // Without this file the old peak stands, and the difference taken later can include memory
    // from earlier work.
    if (!f) return;
    std::fputs("5", f);
    std::fclose(f);
}

void register_module_at(uint32_t N, uint32_t n)
{
    const ModuleSpec &m = module_named("gen_fastterms");
    // The qualifier is needed because the new variable hides the function of the same name from
    // its own initializer.
    const double elements = bench::elements(m, N, n);
    const std::string name = "scale/gen_fastterms/N:" + std::to_string(N) + "/n:" + std::to_string(n);
    auto *b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
        const mexhost::Module &module = loaded_module(MEXSCHUR_STAGE_DIR, m.name);
        const std::vector<mexhost::Matrix> inputs = module_inputs(m, N, n, 1234 + N + n);
        long peak_kb = 0;
        for (auto _ : state) {
            // The peak is reset before the baseline is read, so that VmHWM afterwards reflects
            // this call and not an earlier, larger one. If the status file is missing, both reads
            // give -1 and the difference is 0.
            reset_peak_rss();
            const long before = status_kb("VmRSS");
            const mexhost::CallResult r = module.call(m.results, inputs);
            const long peak = status_kb("VmHWM") - before;
            peak_kb = peak > peak_kb ? peak : peak_kb;
            if (!r.ok) {
                state.SkipWithError(r.error.c_str());
                break;
            }
            benchmark::DoNotOptimize(r.outputs.data());
        }
        state.counters["elements"] = elements;
        // The counter is multiplied by the iterations and divided by the seconds; the factor 1e-9
        // turns that rate into elements per nanosecond.
        state.counters["elements_per_ns"] =
            benchmark::Counter(elements * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
        state.counters["peak_rss_mb"] = peak_kb / 1024.0;
    });
    // Assumes 5e9 elements per second. N = 1000 and n = 2 give 750500 elements, about 0.15 ms,
    // hence 1333 iterations to fill 0.2 s; N = 100000 gives 1.5 s and runs once.
    const double seconds = elements / 5e9;
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (seconds > 1.0) b->Iterations(1)->Repetitions(1);
    else b->Iterations(static_cast<int64_t>(0.2 / seconds) + 1)->Repetitions(3);
}

void register_bandwidth(double megabytes)
{
    // Megabytes are decimal: 16 MB hold 2000000 doubles, the 10^6 x 2 entries of the generator.
    const size_t values = static_cast<size_t>(megabytes * 1e6 / sizeof(double));
    char mb[32];
    std::snprintf(mb, sizeof mb, "%g", megabytes);
    auto *b = benchmark::RegisterBenchmark((std::string("bandwidth/read_write/MB:") + mb).c_str(),
                                           [=](benchmark::State &state) {
        std::vector<double> x(values, 1.0);
        // Read through a volatile, so the compiler cannot use the constant's value. Just below
        // one, it keeps repeated passes from overflowing.
        volatile double factor = 0.999999;
        const double s = factor;
        for (auto _ : state) {
            double *p = x.data();
            for (size_t i = 0; i < values; ++i) p[i] = p[i] * s;
            benchmark::ClobberMemory();
        }
        // Each pass reads and writes the whole buffer, so its bytes count twice.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(values * sizeof(double)));
    });
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->MinTime(0.3);
}

#if defined(__x86_64__) || defined(__i386__)
// The most additions and multiplications of doubles one core makes per
// nanosecond, with AVX2 and without FMA (as the modules compute): sixteen
// independent chains x = (x*a) + b, each operation rounded on its own.
__attribute__((target("avx2"), noinline)) double multiply_add_chains(int64_t rounds)
{
    __m256d x[16];
    for (int k = 0; k < 16; ++k) x[k] = _mm256_set1_pd(1.0 + k * 1e-3);
    // The map x*a + b has its fixed point at 1e-6 / (1 - 0.999999) = 1, so chains that start
    // between 1 and 1.015 stay near 1 for any number of rounds and meet neither overflow nor
    // denormals.
    const __m256d a = _mm256_set1_pd(0.999999), b = _mm256_set1_pd(1e-6);
    for (int64_t r = 0; r < rounds; ++r)
        for (int k = 0; k < 16; ++k) x[k] = _mm256_add_pd(_mm256_mul_pd(x[k], a), b);
    __m256d sum = _mm256_setzero_pd();
    // Summing all chains into the result keeps every one of them needed, so the compiler cannot
    // drop any.
    for (int k = 0; k < 16; ++k) sum = _mm256_add_pd(sum, x[k]);
    double out[4];
    _mm256_storeu_pd(out, sum);
    return out[0] + out[1] + out[2] + out[3];
}

void register_peak_arithmetic()
{
    auto *b = benchmark::RegisterBenchmark("peak/avx2_multiply_add", [](benchmark::State &state) {
        const int64_t rounds = 1 << 20;
        for (auto _ : state) {
            int64_t r = rounds;
            benchmark::DoNotOptimize(r);  // a new call every time
            benchmark::DoNotOptimize(multiply_add_chains(r));
        }
        // 16 chains of 4 lanes, a multiplication and an addition each.
        state.counters["flops_per_ns"] = benchmark::Counter(
            static_cast<double>(rounds) * 16 * 4 * 2 * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    });
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
}
#endif

}  // namespace

void register_scale_benchmarks()
{
    for (uint32_t N : {1000u, 3000u, 10000u, 30000u, 100000u, 300000u, 1000000u}) register_module_at(N, 2);
    register_bandwidth(16.0);   // the generator at N = 10^6, n = 2
    register_bandwidth(512.0);  // beyond the last-level cache
#if defined(__x86_64__) || defined(__i386__)
    register_peak_arithmetic();
#endif
}

}  // namespace bench
