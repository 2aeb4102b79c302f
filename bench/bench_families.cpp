// The covariance families' speed: simulation of 10^6 values by circulant
// embedding, and maximum-likelihood fits at N = 10^5 (fGn from a poor start,
// ARFIMA(1, d, 1)), each on one core, best of `repeats` runs, printed as a
// table (bench/results/families.md keeps a run).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stationary/fit.h"
#include "stationary/simulate.h"

namespace {

using namespace stationary;

// Measures simulation and fitting for several covariance families and prints one Markdown table
// row per job. Each job parses its family name, repeats the library call and keeps the smallest
// time. Simulation is timed here around the call, while a fit receives this clock through its
// options and reports its own seconds. A name that does not parse or a simulation that fails
// aborts the program, so no row is printed from such a run.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

CovarianceTerms parse(const char *text)
{
    CovarianceTerms s;
    if (!covname_parse(text, &s)) std::abort();
    return s;
}

void simulate_bench(const char *covname_text, std::vector<double> theta, uint32_t N, uint32_t K, int repeats)
{
    const CovarianceTerms s = parse(covname_text);
    // Widened before multiplying, so N * K is not computed in 32 bits.
    std::vector<double> x(size_t(N) * K);
    // Larger than any real run, so the first repeat replaces it.
    double best = 1e300;
    SimulationReport rep{};
    for (int r = 0; r < repeats; ++r) {
        const double t0 = now();
        if (simulate_family(s, theta.data(), N, K, 1 + r, x.data(), &rep).error != SimulationError::none) std::abort();
        const double t = now() - t0;
        if (t < best) best = t;
    }
    std::printf("| simulate %-12s | N = %u, K = %u | %s, L = %u | %.3f s |\n", covname_text, N, K,
                rep.method == SimulationMethod::circulant ? "circulant" : "levinson", rep.embedding, best);
}

void fit_bench(const char *covname_text, std::vector<double> truth, std::vector<double> start, uint32_t N, int repeats)
{
    const CovarianceTerms s = parse(covname_text);
    std::vector<double> y(N);
    // The data are simulated once, outside the fit's time, and every repeat fits the same y.
    if (simulate_family(s, truth.data(), N, 1, 77, y.data(), nullptr).error != SimulationError::none) std::abort();
    FitOptions opt;
    opt.clock = now;
    FitResult res, best;
    best.seconds = 1e300;
    for (int r = 0; r < repeats; ++r) {
        fit_model(s, y.data(), N, 1, nullptr, 0, start.data(), opt, &res);
        // The whole result is copied, so the status, iterations and estimate printed below belong
        // to the run whose time is shown.
        if (res.seconds < best.seconds) best = res;
    }
    std::printf("| fit %-12s | N = %u, start", covname_text, N);
    for (double v : start) std::printf(" %g", v);
    std::printf(" | status %d, %u iterations (%u Newton), estimate", int(best.status), best.iterations,
                best.newton_steps);
    for (uint32_t i = 0; i < best.P; ++i) std::printf(" %.4f", best.estimate[i]);
    std::printf(" | %.2f s |\n", best.seconds);
}

}  // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    std::printf("| job | size | outcome | time |\n|---|---|---|---|\n");
    simulate_bench("fgn", {0.8, 1.0}, 1000000, 1, repeats);
    simulate_bench("arfima(1,1)", {0.5, 0.3, -0.2, 1.0}, 1000000, 1, repeats);
    simulate_bench("matern", {1.5, 20.0, 1.0}, 1000000, 1, repeats);
    // The same 10^6 values as the first job, but as N = 1000 by K = 1000.
    simulate_bench("fgn", {0.8, 1.0}, 1000, 1000, repeats);
    // Truth comes first, then the start. Both are passed on as bare pointers without a length, so
    // each list needs as many values as the family has parameters: two for fgn, four for
    // arfima(1,1).
    fit_bench("fgn", {0.8, 2.0}, {0.55, 1.0}, 100000, repeats);
    fit_bench("arfima(1,1)", {0.5, 0.3, -0.2, 1.0}, {0.1, 0.1, 0.0, 1.0}, 100000, repeats);
    return 0;
}
