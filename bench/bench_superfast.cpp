// Speed of the superfast Toeplitz engine, one thread:
//   superfast/toeplitz/m:<m>           ln det + A^-1 e0 (x wanted), fGn H = 0.8
//   superfast/logdet/m:<m>             ln det only
//   superfast/leaf:<s>/m:<m>           the leaf size sweep (crossover)
//   superfast/gen_fastterms/m:<m>      gen_fastterms' kernel on [A, I; I, 0]
//                                      (the step engine, same results)
//   fft/<backend>/L:<L>, fft/eigen/L:<L>  one forward + one inverse real FFT
//                                      of length L through core/fft.h (fftw:
//                                      FFTW_ESTIMATE; radix2: the Windows
//                                      backend, in bench_superfast_radix2),
//                                      against Eigen's kissfft
// bench_superfast_radix2 is the same program on the Windows backend.
// The growth exponent from 1e4 to 1e6 is read from superfast/toeplitz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include <unsupported/Eigen/FFT>

#include "core/fft.h"
#include "core/superfast_schur.h"
#include "modules/gen_fastterms/trace_invfast3.h"

namespace {

// Unit-variance fGn autocovariance, the first column of the Toeplitz matrix. The fabs matters at k
// = 0, where k - 1 is -1 and a fractional power of a negative base would be NaN. With H = 0.8,
// a[0] = 0.5 * (1 - 0 + 1) = 1 and a[1] = 0.5 * (2^1.6 - 2) = 0.516.
std::vector<double> fgn(uint32_t m, double H)
{
    std::vector<double> a(m);
    auto p = [H](double k) { return std::pow(std::fabs(k), 2 * H); };
    for (uint32_t k = 0; k < m; ++k) a[k] = 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
    return a;
}

// The column and the buffer for x are made before the timed loop, so only the engine call is
// measured. want_x = false hands over a null pointer in place of the solution buffer. leaf goes on
// unchanged: 0 from the toeplitz and logdet runs, the second benchmark argument from the leaf
// sweep.
void run_superfast(benchmark::State &state, bool want_x, uint32_t leaf)
{
    const uint32_t m = static_cast<uint32_t>(state.range(0));
    const std::vector<double> a = fgn(m, 0.8);
    std::vector<double> x(m);
    core::ToeplitzFactors f{};
    for (auto _ : state) {
        const core::ScratchStatus s =
            core::superfast_toeplitz(a.data(), m, &f, want_x ? x.data() : nullptr, nullptr, leaf);
        if (!s.ok) state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(f.logdet);
        benchmark::ClobberMemory();
    }
    state.counters["m"] = m;
}

void BM_SuperfastToeplitz(benchmark::State &state) { run_superfast(state, true, 0); }
void BM_SuperfastLogdet(benchmark::State &state) { run_superfast(state, false, 0); }
void BM_SuperfastLeaf(benchmark::State &state)
{
    run_superfast(state, true, static_cast<uint32_t>(state.range(1)));
}

void sizes(benchmark::internal::Benchmark *b)
{
    // Round orders stand beside nearby powers of two (1000 and 1024, 16000 and 16384, 1000000 and
    // 1048576), which shows how strongly the time depends on the order's factors.
    for (int64_t m : {100, 200, 300, 500, 1000, 1024, 2000, 4000, 8000, 10000, 16000, 16384, 32000, 65536, 100000, 128000,
                      262144, 500000, 1000000, 1048576})
        b->Arg(m);
}

BENCHMARK(BM_SuperfastToeplitz)->Name("superfast/toeplitz")->ArgName("m")->Apply(sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperfastLogdet)->Name("superfast/logdet")->ArgName("m")->Apply(sizes)
    ->Unit(benchmark::kMillisecond);
// The product gives 3 * 10 = 30 cases. The list of m must stay first and the leaf list second,
// because the code reads them as range(0) and range(1).
BENCHMARK(BM_SuperfastLeaf)->Name("superfast/leaf")->ArgNames({"m", "leaf"})
    ->ArgsProduct({{1000, 16000, 128000}, {8, 16, 32, 48, 64, 96, 128, 192, 256, 512}})
    ->Unit(benchmark::kMillisecond);

// The step engine: gen_fastterms' kernel on the generator of [A, I; I, 0].
void BM_GenFastterms(benchmark::State &state)
{
    const uint32_t m = static_cast<uint32_t>(state.range(0)), N = 2 * m;
    const std::vector<double> a = fgn(m, 0.8);
    std::vector<double> G(2 * static_cast<size_t>(N), 0.0), v(m, 0.0), w(m);
    const double s = 1.0 / std::sqrt(2.0);
    for (uint32_t r = 0; r < N; ++r) {
        // w0 is the matrix's first column with its top entry halved. The columns (w0 + e0)/sqrt(2)
        // and (w0 - e0)/sqrt(2) then satisfy g1 g1' - g2 g2' = w0 e0' + e0 w0', and the halving
        // keeps a[0] from counting twice. For a[0] = 1 the top entries are 1.061 and -0.354, and
        // 1.125 - 0.125 = 1.
        const double w0 = r == 0 ? a[0] / 2 : r < m ? a[r] : r == m ? 1.0 : 0.0;
        G[r] = (w0 + (r == 0)) * s;
        G[r + N] = (w0 - (r == 0)) * s;
    }
    // The right-hand side e0 makes this the same solve as A^-1 e0 in the superfast runs.
    v[0] = 1.0;
    double r1, r2, r3, r4;
    for (auto _ : state) {
        r3 = 0.0;
        gen_fastterms::trace_invfast3(N, 2, G.data(), v.data(),
                                      gen_fastterms::Results{&r1, &r2, &r3, &r4, w.data()});
        benchmark::DoNotOptimize(r1);
    }
    state.counters["m"] = m;
}
BENCHMARK(BM_GenFastterms)->Name("superfast/gen_fastterms")->ArgName("m")
    ->Arg(100)->Arg(200)->Arg(300)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)
    ->Unit(benchmark::kMillisecond);
// Iterations(1) fixes this order at one call instead of letting the library repeat it until enough
// time has passed, so the figure is a single sample.
BENCHMARK(BM_GenFastterms)->Name("superfast/gen_fastterms")->ArgName("m")->Arg(128000)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

void fft_lengths(benchmark::internal::Benchmark *b)
{
    for (int64_t e = 10; e <= 20; ++e) b->Arg(int64_t(1) << e);
    // 76800 = 2^10 * 3 * 5^2. The case is added only if the backend keeps that length as it is; a
    // backend that rounds it to another size drops it, from the Eigen list too.
    if (core::fft_size(76800) == 76800) b->Arg(76800);  // factors 3 and 5 (FFTW only)
}

void BM_FftBackend(benchmark::State &state)
{
    const uint32_t L = static_cast<uint32_t>(state.range(0));
    core::FftPlan *plan = nullptr;
    // The plan comes first, so a failure here returns before either buffer exists and nothing has
    // to be freed.
    if (!core::fft_plan_create(L, &plan).ok) return state.SkipWithError("plan");
    double *x = core::fft_alloc(L), *X = core::fft_alloc(core::fft_spectrum_doubles(L));
    for (uint32_t t = 0; t < L; ++t) x[t] = std::sin(0.1 * t);
    for (auto _ : state) {
        core::fft_forward(plan, x, X);
        core::fft_inverse(plan, X, x);
        x[0] *= 1.0 / L;
        benchmark::ClobberMemory();
    }
    core::fft_free(X);
    core::fft_free(x);
    core::fft_plan_destroy(plan);
}
#ifndef MEXSCHUR_BENCH_FFT_BACKEND
// The value must be a quoted string literal, since it is joined to "fft/" at compile time; the
// default gives names such as fft/fftw/L:1024.
#define MEXSCHUR_BENCH_FFT_BACKEND "fftw"
#endif
BENCHMARK(BM_FftBackend)->Name("fft/" MEXSCHUR_BENCH_FFT_BACKEND)->ArgName("L")->Apply(fft_lengths)->Unit(benchmark::kMicrosecond);

void BM_FftEigen(benchmark::State &state)
{
    const uint32_t L = static_cast<uint32_t>(state.range(0));
    Eigen::FFT<double> fft;
    // HalfSpectrum limits the forward output to L/2 + 1 values, 513 for L = 1024; without it Eigen
    // would also write the mirrored half, past the end of X. Unscaled leaves out the 1/L factor of
    // the inverse.
    fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    fft.SetFlag(Eigen::FFT<double>::Unscaled);
    std::vector<double> x(L);
    std::vector<std::complex<double>> X(L / 2 + 1);
    for (uint32_t t = 0; t < L; ++t) x[t] = std::sin(0.1 * t);
    for (auto _ : state) {
        fft.fwd(X.data(), x.data(), L);
        fft.inv(x.data(), X.data(), L);
        x[0] *= 1.0 / L;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FftEigen)->Name("fft/eigen")->ArgName("L")->Apply(fft_lengths)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
