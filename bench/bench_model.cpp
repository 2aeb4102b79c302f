// The stationary model (stationary/model.h) on fGn, H = 0.8, p = 2 (H and
// sigma^2), data x_i = sin(0.37 i) + 0.1 (i mod 7): create + log-likelihood
// + gradient, and + the Fisher information, at N = 100, 512 (the schur
// route's term-by-term products), 513 and 10^3 .. 10^6, with the parts timed
// apart (the superfast factorization alone; create, which adds the
// refinement of x and the traces; the log-likelihood and gradient, whose
// solves refine r = Sigma^-1 x; the Fisher traces with the generators).
//   bench_model --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <vector>

#include "core/superfast_schur.h"
#include "model_cases.h"
#include "stationary/model.h"

namespace {

struct Problem {
    model_cases::Covariance c;
    std::vector<double> x;
    explicit Problem(uint32_t N) : c(model_cases::fgn(N, 0.8, 1.0)), x(model_cases::data(N, 1)) {}
};

const Problem &problem(uint32_t N)
{
    static std::vector<Problem *> made;
    for (Problem *p : made)
        if (p->c.N == N) return *p;
    made.push_back(new Problem(N));
    return *made.back();
}

void create(stationary::Model &m, const Problem &p, benchmark::State &state)
{
    const stationary::ModelStatus s =
        stationary::model_create(m, p.c.acf.data(), p.c.N, p.c.dacf.data(), 2, nullptr);
    if (s.error != stationary::ModelError::none) state.SkipWithError("model_create failed");
}

void BM_Factor(benchmark::State &state)
{
    const Problem &p = problem(static_cast<uint32_t>(state.range(0)));
    std::vector<double> x(p.c.N);
    for (auto _ : state) {
        core::ToeplitzFactors f{0.0, 0};
        core::superfast_toeplitz(p.c.acf.data(), p.c.N, &f, x.data(), nullptr, 0);
        benchmark::DoNotOptimize(f.logdet);
    }
}

void BM_Create(benchmark::State &state)
{
    const Problem &p = problem(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        stationary::Model m;
        create(m, p, state);
        stationary::model_free(m);
    }
}

void BM_CreateLoglikGrad(benchmark::State &state)
{
    const Problem &p = problem(static_cast<uint32_t>(state.range(0)));
    double ll = 0, grad[2];
    for (auto _ : state) {
        stationary::Model m;
        create(m, p, state);
        stationary::model_loglik(m, p.x.data(), 1, nullptr, &ll, grad);
        stationary::model_free(m);
    }
    benchmark::DoNotOptimize(ll);
}

void BM_CreateLoglikGradFisher(benchmark::State &state)
{
    const Problem &p = problem(static_cast<uint32_t>(state.range(0)));
    double ll = 0, grad[2], F[4];
    for (auto _ : state) {
        stationary::Model m;
        create(m, p, state);
        stationary::model_loglik(m, p.x.data(), 1, nullptr, &ll, grad);
        stationary::model_fisher(m, nullptr, 1, F);
        stationary::model_free(m);
    }
    benchmark::DoNotOptimize(F[0]);
}

// The calls on a model made once: the solves (log-likelihood + gradient)
// and the traces (Fisher) apart from the factorization.
void BM_LoglikGrad(benchmark::State &state)
{
    const Problem &p = problem(static_cast<uint32_t>(state.range(0)));
    stationary::Model m;
    create(m, p, state);
    double ll = 0, grad[2];
    for (auto _ : state) stationary::model_loglik(m, p.x.data(), 1, nullptr, &ll, grad);
    stationary::model_free(m);
}

void BM_Fisher(benchmark::State &state)
{
    const Problem &p = problem(static_cast<uint32_t>(state.range(0)));
    stationary::Model m;
    create(m, p, state);
    double F[4];
    for (auto _ : state) stationary::model_fisher(m, nullptr, 1, F);
    stationary::model_free(m);
}

void orders(benchmark::internal::Benchmark *b)
{
    for (int64_t N : {100, 512, 513, 1000, 4000, 16000, 64000, 256000, 1000000}) b->Arg(N);
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(BM_Factor)->Apply(orders);
BENCHMARK(BM_Create)->Apply(orders);
BENCHMARK(BM_LoglikGrad)->Apply(orders);
BENCHMARK(BM_Fisher)->Apply(orders);
BENCHMARK(BM_CreateLoglikGrad)->Apply(orders);
BENCHMARK(BM_CreateLoglikGradFisher)->Apply(orders);

}  // namespace

BENCHMARK_MAIN();
