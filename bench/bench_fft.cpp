// The two FFT backends of core/fft.h side by side in one program, one thread:
//   fftw    FFTW 3 (FFTW_ESTIMATE), the Linux backend
//   radix4  core/fft_radix2.cpp, the Windows backend, compiled here for
//           x86-64 with SSE2 (as the i686 DLL is), through radix2_beside_fftw.h
// Time of one forward and one inverse real transform of length L = 2^6 ..
// 2^22 (the engine's transforms start at 2^7), and the ratio radix4 / fftw.
// The two backends run in alternating batches (about 5 ms each): each keeps
// its fastest batch of the rounds (on a shared machine the minimum is what
// the other processes disturb least), and the ratio of each round's two
// adjacent batches gives the median ratio (the load changes slowly against a
// round, so a round's two batches see about the same load).
// Usage: bench_fft [rounds = 41]   (pin it: taskset -c K bench_fft)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/fft.h"
#include "radix2_beside_fftw.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds per call of f, the fastest of the batches given to it.
template <class F>
double batch_seconds(F f, int calls)
{
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double>(Clock::now() - t0).count() / calls;
}

}  // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    std::printf("%10s %12s %12s %8s %8s\n", "L", "fftw (us)", "radix4 (us)", "ratio", "median");
    for (int p = 6; p <= 22; ++p) {
        const uint32_t L = UINT32_C(1) << p;
        core::FftPlan *fftw = nullptr;
        radix2_beside_fftw::Plan *radix = radix2_beside_fftw::plan_create(L);
        // x stays the input: the inverse (which destroys X) writes y.
        double *x = core::fft_alloc(L), *X = core::fft_alloc(core::fft_spectrum_doubles(L));
        double *y = core::fft_alloc(L);
        if (!core::fft_plan_create(L, &fftw).ok || !radix || !x || !X || !y) {
            std::fprintf(stderr, "no plan or buffers at L = %u\n", L);
            return 1;
        }
        for (uint32_t t = 0; t < L; ++t) x[t] = static_cast<double>((t * 2654435761u) % 1000) * 1e-3 - 0.5;
        const auto run_fftw = [&] {
            core::fft_forward(fftw, x, X);
            core::fft_inverse(fftw, X, y);
        };
        const auto run_radix = [&] {
            radix2_beside_fftw::forward(radix, x, X);
            radix2_beside_fftw::inverse(radix, X, y);
        };
        run_fftw();
        run_radix();
        // Calls per batch: about 5 ms of FFTW.
        const double once = batch_seconds(run_fftw, 1);
        const int calls = std::max(1, static_cast<int>(0.005 / std::max(once, 1e-9)));
        double best_fftw = 1e30, best_radix = 1e30;
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r) {
            const double f = batch_seconds(run_fftw, calls), q = batch_seconds(run_radix, calls);
            best_fftw = std::min(best_fftw, f);
            best_radix = std::min(best_radix, q);
            ratios.push_back(q / f);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("%10u %12.2f %12.2f %8.2f %8.2f\n", L, best_fftw * 1e6, best_radix * 1e6,
                    best_radix / best_fftw, ratios[ratios.size() / 2]);
        std::fflush(stdout);
        core::fft_free(y);
        core::fft_free(X);
        core::fft_free(x);
        core::fft_plan_destroy(fftw);
        radix2_beside_fftw::plan_destroy(radix);
    }
    return 0;
}
