// gen_fastterms' kernel (its own step objects, the fast engine) on the module
// benchmarks' generator for the first S steps of a large N: seconds instead of
// minutes, to find what slows the steps down beyond the caches.
//
//   scale_probe N S [J0] [mode]
//
// J0 shifts the step count the accumulation sees (its window of the pivot
// columns, rows N-m .. N-m+j+J0, and its sums) to that of step j + J0, so the
// first S steps cost what steps J0 .. J0+S cost in the memory the ring and the
// accumulation touch (the generator keeps N - j rows instead of N - j - J0).
// mode: module (the kernel's steps), sweep (no window, an accumulation that
// reads one value per step: the sweep alone).
// Prints, per run, the time in the sweeps and in the accumulations (clock
// around each batch's accumulation), elements/ns of each, and the process's
// AnonHugePages (for runs with GLIBC_TUNABLES=glibc.malloc.hugetlb=1, which
// makes malloc ask for transparent huge pages).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_modules.h"
#include "modules/gen_fastterms/trace_invfast3.h"

namespace {

using Clock = std::chrono::steady_clock;

long anon_huge_kb()
{
    FILE *f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "AnonHugePages:", 14) == 0) kb = std::atol(line + 14);
    std::fclose(f);
    return kb;
}

// The sweeps' time of the batches from step `warm` on (the first ones also
// take the page faults of the scratch's first touch) and of all.
struct Timing {
    uint32_t warm, S;
    double sweep_s = 0, steady_sweep_s = 0, accumulate_s = 0;
    double quarter_sweep_s[4] = {}, quarter_accumulate_s[4] = {};  // by j0 in quarters of S
    Clock::time_point last;
    long huge_kb = -1;
    void batch_begins(uint32_t j0)
    {
        const Clock::time_point now = Clock::now();
        const double t = std::chrono::duration<double>(now - last).count();
        sweep_s += t;
        if (j0 >= warm) steady_sweep_s += t;
        quarter_sweep_s[quarter(j0)] += t;
        if (huge_kb < 0) huge_kb = anon_huge_kb();  // while the scratch is held
    }
    uint32_t quarter(uint32_t j0) const { return static_cast<uint32_t>(4ull * j0 / S); }
    void batch_ends() { last = Clock::now(); }
};

// The kernel's steps, as if every step were J0 steps further on.
struct ShiftedSteps {
    gen_fastterms::Steps inner;
    uint32_t J0;
    Timing &timing;
    core::Boundaries boundaries(uint32_t j, uint32_t R) const { return inner.boundaries(j, R); }
    core::RowRange column_rows(uint32_t j, uint32_t R) const { return inner.column_rows(j + J0, R); }
    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        timing.batch_begins(j0);
        const Clock::time_point t0 = Clock::now();
        inner.accumulate_batch(j0 + J0, count, steps);
        timing.batch_ends();
        const double t = std::chrono::duration<double>(timing.last - t0).count();
        timing.accumulate_s += t;
        timing.quarter_accumulate_s[timing.quarter(j0)] += t;
    }
};

// The sweep alone: whole pivot columns, one value read per step.
struct SweepSteps {
    uint32_t m;
    Timing &timing;
    double sink = 0;
    core::Boundaries boundaries(uint32_t, uint32_t R) const { return core::boundaries(R - m, R - 2 * m); }
    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        timing.batch_begins(j0);
        for (uint32_t i = 0; i < count; ++i) sink = sink + steps[i].c[steps[i].R - 1];
        timing.batch_ends();
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: scale_probe N S [J0] [module|sweep]\n");
        return 2;
    }
    const uint32_t N = static_cast<uint32_t>(std::atol(argv[1]));
    const uint32_t S = static_cast<uint32_t>(std::atol(argv[2]));
    const uint32_t J0 = argc > 3 ? static_cast<uint32_t>(std::atol(argv[3])) : 0;
    const std::string mode = argc > 4 ? argv[4] : "module";
    const uint32_t n = 2, m = N / 2;
    if (S == 0 || J0 + S > m) {
        std::fprintf(stderr, "need 0 < S and J0 + S <= N/2\n");
        return 2;
    }
    const bench::ModuleSpec &module = bench::module_named("gen_fastterms");
    const std::vector<mexhost::Matrix> in = bench::module_inputs(module, N, n, 1234 + N + n);
    const double *X = in[0].data.data(), *v = in[1].data.data();
    std::vector<double> w(m, 0.0);
    double r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    const core::StepPlan plan{S, N - 2, N, core::log_term_into(&r1)};
    Timing timing;
    timing.warm = S / 4 / 16 * 16;
    timing.S = S;
    timing.last = Clock::now();
    const Clock::time_point t0 = timing.last;
    core::ScratchStatus status;
    double sink = 0;
    if (mode == "sweep") {
        SweepSteps steps{m, timing};
        status = core::run_schur_steps<core::Variant::plain>(plan, N, n, X, steps);
        sink = steps.sink;
    } else {
        ShiftedSteps steps{gen_fastterms::Steps{m, v, gen_fastterms::Results{&r1, &r2, &r3, &r4, w.data()}}, J0,
                           timing};
        status = core::run_schur_steps<core::Variant::plain>(plan, N, n, X, steps);
    }
    const double total = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!status.ok) {
        std::fprintf(stderr, "scratch of %llu bytes refused\n", static_cast<unsigned long long>(status.requested_bytes));
        return 1;
    }
    // Elements of steps j0 .. S-1: n * sum of N - j.
    const auto elements_from = [&](double j0) { return n * ((S - j0) * N - (S * (S - 1.0) - j0 * (j0 - 1)) / 2); };
    const double elements = elements_from(0);
    std::printf("N=%u S=%u J0=%u mode=%s total=%.4f s sweep=%.4f s (%.2f elements/ns, from step %u on %.2f) accumulate=%.4f s "
                "overall %.2f elements/ns AnonHugePages=%ld kB (r1 %.6g r3 %.6g sink %.3g)\n",
                N, S, J0, mode.c_str(), total, timing.sweep_s, elements / timing.sweep_s * 1e-9, timing.warm,
                elements_from(timing.warm) / timing.steady_sweep_s * 1e-9,
                timing.accumulate_s, elements / total * 1e-9, timing.huge_kb, r1, r3, sink);
    // The process's CPU time (set-up included) against the steps' wall-clock time: less
    // means the core was shared.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    std::printf("  process cpu time %.3f s, steps %.3f s\n", cpu, total);
    for (uint32_t k = 0; k < 4; ++k) {
        const double a = static_cast<double>(S) * k / 4, b = static_cast<double>(S) * (k + 1) / 4;
        const double e = elements_from(a) - elements_from(b);
        std::printf("  steps %.0f .. %.0f: sweep %.3f s (%.2f elements/ns), accumulate %.3f s\n", a + J0, b + J0,
                    timing.quarter_sweep_s[k], e / timing.quarter_sweep_s[k] * 1e-9, timing.quarter_accumulate_s[k]);
    }
    return 0;
}
