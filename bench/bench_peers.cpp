/*
 * Times several ways of solving the same Toeplitz problem and checks that they agree. Each route
 * is a function from a Problem to a flat list of Values, in one fixed order per family, so that
 * results can be compared entry by entry. The two route tables drive both entry points: one turns
 * their entries into benchmarks at several orders, the other runs them all at one order and stops
 * the program on disagreement. A failed module call yields an empty list, which the comparison
 * treats as infinitely far off.
 */
#include "bench_peers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "bench_modules.h"
#include "dense_algebra.h"
#include "host/mex_host.h"
#include "toeplitz_peers.h"

namespace bench {

namespace {

constexpr double hurst = 0.8;

// The problem of order m: A = toeplitz(fGn(H)), B = toeplitz(fGn(0.6)) (an
// autocovariance of another model, as in a likelihood ratio), v a fixed
// vector of mixed signs.
struct Problem {
    std::vector<double> a, bcol, v;
};

// Uses no random numbers, so the same m gives each route the same problem.
Problem problem(int m)
{
    Problem p{toeplitz::fgn_autocovariance(m, hurst), toeplitz::fgn_autocovariance(m, 0.6),
              std::vector<double>(m)};
    for (int k = 0; k < m; ++k) p.v[k] = std::sin(0.37 * k + 1.0);
    return p;
}

const mexhost::Module &module(const char *name) { return loaded_module(MEXSCHUR_STAGE_DIR, name); }

// The generator has 2m rows, so the module runs at N = 2m: 128000 for m = 64000.
std::vector<mexhost::Matrix> fastterms_inputs(const Problem &p)
{
    const int m = static_cast<int>(p.a.size());
    return {mexhost::double_matrix(2 * m, 2, toeplitz::fastterms_generator(p.a)), mexhost::column(p.v)};
}

// One generator carries both A and B and has 3m rows and 4 columns, so the module runs at N = 3m:
// 3000 for m = 1000.
std::vector<mexhost::Matrix> terms_inputs(const Problem &p)
{
    const int m = static_cast<int>(p.a.size());
    return {mexhost::double_matrix(3 * m, 4, toeplitz::terms_generator(p.a, p.bcol)), mexhost::column(p.v)};
}

// Results of each route as one list of numbers, in the same order:
// fastterms: ln det, -v'A^-1 v, -tr A^-1, v'A^-2 v, then -A^-1 v;
// terms: ln det, -tr(A^-1 B), b'A^-1 B A^-1 b.
using Values = std::vector<double>;

// The vector goes last, so that relative_difference can treat the first four entries as scalars.
Values values(const toeplitz::FastTerms &r)
{
    Values out{r.log_det, r.quad, r.trace, r.quad2};
    out.insert(out.end(), r.w.begin(), r.w.end());
    return out;
}

Values values(const toeplitz::Terms &r) { return {r.log_det, r.trace, r.quad}; }

// The generator is built inside this function, so a timed run covers that work as well as the
// module call.
Values module_fastterms(const Problem &p)
{
    const mexhost::CallResult r = module("gen_fastterms").call(5, fastterms_inputs(p));
    if (!r.ok) return {};
    Values out{r.outputs[0].data[0], r.outputs[1].data[0], r.outputs[2].data[0], r.outputs[3].data[0]};
    out.insert(out.end(), r.outputs[4].data.begin(), r.outputs[4].data.end());
    return out;
}

Values module_terms(const Problem &p)
{
    const mexhost::CallResult r = module("gen_terms").call(8, terms_inputs(p));
    if (!r.ok) return {};
    // The log-determinant is output 4, the trace and quadratic terms are outputs 0 and 1; they are
    // reordered here to match the other routes. dense_terms picks the same positions.
    return {r.outputs[4].data[0], r.outputs[0].data[0], r.outputs[1].data[0]};
}

Values dense_fastterms(const Problem &p)
{
    const int m = static_cast<int>(p.a.size());
    const dense::Results d = dense::fastterms_of_block(toeplitz::dense_toeplitz(p.a), p.v, m);
    Values out{d[0][0], d[1][0], d[2][0], d[3][0]};
    out.insert(out.end(), d[4].begin(), d[4].end());
    return out;
}

Values dense_terms(const Problem &p)
{
    const int m = static_cast<int>(p.a.size());
    const dense::Results d =
        dense::terms_of_blocks(toeplitz::dense_toeplitz(p.a), toeplitz::dense_toeplitz(p.bcol), p.v, m);
    return {d[4][0], d[0][0], d[1][0]};
}

// Scalars each relative to themselves, the vector relative to its largest entry.
double relative_difference(const Values &x, const Values &y, size_t scalars)
{
    // Two empty lists come from two failed runs and must not count as agreement.
    if (x.size() != y.size() || x.empty()) return INFINITY;
    double worst = 0.0, scale = 0.0;
    // Vector entries can lie near zero, where an error relative to the entry itself says little,
    // so they share the largest magnitude as their scale. For the terms family there are 3 values
    // and 3 scalars, so this loop does nothing.
    for (size_t i = scalars; i < x.size(); ++i) scale = std::max(scale, std::fabs(y[i]));
    for (size_t i = 0; i < x.size(); ++i) {
        const double s = i < scalars ? std::fabs(y[i]) : scale;
        const double d = std::fabs(x[i] - y[i]) / (s > 0 ? s : 1.0);
        // std::max would drop a NaN, so it is turned into infinity, which the maxima of later
        // entries keep.
        worst = std::isnan(d) ? INFINITY : std::max(worst, d);
    }
    return worst;
}

struct Route {
    const char *name;
    std::function<Values(const Problem &)> run;
    int largest_dense_m;  // 0: every order
};

const std::vector<Route> &fastterms_routes()
{
    static const std::vector<Route> routes = {
        {"module", module_fastterms, 0},
        {"levinson", [](const Problem &p) { return values(toeplitz::levinson_fastterms(p.a, p.v)); }, 0},
        {"slicot", [](const Problem &p) { return values(toeplitz::slicot_fastterms(p.a, p.v)); }, 0},
        {"dense", dense_fastterms, 8000},
    };
    return routes;
}

const std::vector<Route> &terms_routes()
{
    static const std::vector<Route> routes = {
        {"module", module_terms, 0},
        {"levinson", [](const Problem &p) { return values(toeplitz::levinson_terms(p.a, p.bcol, p.v)); }, 0},
        {"slicot", [](const Problem &p) { return values(toeplitz::slicot_terms(p.a, p.bcol, p.v)); }, 0},
        {"dense", dense_terms, 4000},
    };
    return routes;
}

// Seconds of one call, only to choose the number of calls.
double expected_seconds(const char *family, const char *route, int m)
{
    // Dense cost grows with m^3 and the others with m^2; the terms family counts three times as
    // much except on the dense route. At m = 64000 fastterms gives 3 * 4.096e9 / 2e9, about 6.1 s,
    // for the module and about 20 s for levinson.
    const double mm = static_cast<double>(m) * m;
    const std::string r = route;
    if (r == "dense") return mm * m / 1.5e10;
    const double terms = std::string(family) == "terms" ? 3.0 : 1.0;
    if (r == "module") return terms * 3.0 * mm / 2e9;
    return terms * mm / 2e8;
}

}  // namespace

// A route with a dense limit takes the listed orders up to it, so dense runs 1000, 4000 and 8000
// for fastterms but only 1000 and 4000 for terms. The other routes run 1000, 4000, 16000 and
// 64000. The estimate goes to set_iterations, which is left to fix the number of calls.
void register_peer_benchmarks(void (*set_iterations)(benchmark::internal::Benchmark *, double))
{
    const struct {
        const char *family;
        const std::vector<Route> *routes;
    } families[] = {{"fastterms", &fastterms_routes()}, {"terms", &terms_routes()}};
    for (const auto &f : families)
        for (const Route &route : *f.routes)
            for (int m : {1000, 4000, 8000, 16000, 64000}) {
                // Order 8000 only for the dense route (its largest).
                if (route.largest_dense_m > 0 ? m > route.largest_dense_m : m == 8000) continue;
                const std::string name =
                    std::string("peers/") + f.family + "/" + route.name + "/m:" + std::to_string(m);
                // The lambda below captures this copy and m by value, because the benchmark runs
                // after this function has returned.
                const std::function<Values(const Problem &)> run = route.run;
                auto *b = benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
                    // Built before the timed loop, so the autocovariances are not part of the
                    // measurement.
                    const Problem p = problem(m);
                    for (auto _ : state) {
                        const Values r = run(p);
                        benchmark::DoNotOptimize(r.data());
                    }
                    state.counters["m"] = m;
                });
                const double seconds = expected_seconds(f.family, route.name, m);
                set_iterations(b, seconds);
                if (seconds <= 2.0) b->Repetitions(3);  // a ratio needs more than one sample
            }
}

// Compares each pair of routes once, six pairs for four routes, with the later one as the
// reference. Comparing all pairs rather than all against one route means that no route is assumed
// to be right.
std::string check_peers()
{
    std::ostringstream summary;
    double worst = 0.0;
    const Problem p = problem(1000);
    for (const auto &f : {std::make_pair("fastterms", &fastterms_routes()), std::make_pair("terms", &terms_routes())}) {
        const size_t scalars = std::string(f.first) == "terms" ? 3 : 4;
        std::vector<Values> results;
        for (const Route &route : *f.second) results.push_back(route.run(p));
        double largest = 0.0;
        for (size_t i = 0; i < results.size(); ++i)
            for (size_t k = i + 1; k < results.size(); ++k)
                largest = std::max(largest, relative_difference(results[i], results[k], scalars));
        summary << (summary.tellp() > 0 ? ", " : "") << f.first << " " << largest;
        worst = std::max(worst, largest);
    }
    if (!(worst <= peer_tolerance)) {
        std::fprintf(stderr, "peer routes disagree (%s), tolerance %g\n", summary.str().c_str(), peer_tolerance);
        std::exit(1);
    }
    return summary.str();
}

}  // namespace bench
