// Series with gaps and several series jointly (stationary/gaps.h, joint.h):
// log-likelihood + gradient against the dense route with OpenBLAS on one
// thread (dpotrf, dpotrs, dpotri: ln det, the quadratic form and the traces
// tr(Sigma^-1 S_i) from the explicit inverse, about N^3 flops), in one run.
//   bench_structured [quick | routes | fisher | step | dense]   (quick: no dense OpenBLAS; routes: up to the
//   route table; fisher: the joint Fisher information only, against dense dpotri + dsymm; step: the
//   three gap routes against s and M, and the step route against dense OpenBLAS; dense: our blocked
//   Cholesky and triangular solve against dpotrf and dtrsm, then the routes on them)
// Prints markdown tables (bench/results/gaps.md).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "stationary/dense_cholesky.h"
#include "stationary/gaps.h"
#include "stationary/gaps_step.h"
#include "stationary/joint.h"

extern "C" {
void openblas_set_num_threads(int);
// LAPACK and BLAS follow the Fortran convention: scalars go by pointer, matrices are column-major,
// and each character argument has a hidden length at the end of the list. That is why dtrsm_, with
// four character arguments, ends in four size_t values; the calls pass 1 for each.
void dpotrf_(const char *uplo, const int *n, double *a, const int *lda, int *info, size_t);
void dpotri_(const char *uplo, const int *n, double *a, const int *lda, int *info, size_t);
void dpotrs_(const char *uplo, const int *n, const int *nrhs, const double *a, const int *lda, double *b,
             const int *ldb, int *info, size_t);
void dtrsm_(const char *side, const char *uplo, const char *transa, const char *diag, const int *m, const int *n,
            const double *alpha, const double *a, const int *lda, double *b, const int *ldb, size_t, size_t, size_t,
            size_t);
void dsymm_(const char *side, const char *uplo, const int *m, const int *n, const double *alpha, const double *a,
            const int *lda, const double *b, const int *ldb, const double *beta, double *c, const int *ldc, size_t,
            size_t);
}

namespace {

// Wall time on a steady clock, so adjustments of the system time cannot distort it.
double seconds(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of `runs`.
double best(int runs, const std::function<void()> &f)
{
    // Larger than any real time, so the first run replaces it. Results that f writes to captured
    // variables are those of the last run, not of the fastest.
    double b = 1e300;
    for (int r = 0; r < runs; ++r) b = std::min(b, seconds(f));
    return b;
}

// fGn(H) autocovariance and its derivatives in H (central difference) and in the scale.
void fgn(double H, int N, std::vector<double> &acf, std::vector<double> &dacf)
{
    // Half the second difference of |t|^(2h). The absolute value matters at k = 0, where k - 1 is
    // negative and pow with a fractional exponent would give NaN; there the result is 0.5 * (1 +
    // 1) = 1. For h = 0.8 and k = 1 it is 0.5 * (2^1.6 - 2), about 0.516.
    auto col = [](double h, int k) {
        auto p = [&](double t) { return std::pow(std::fabs(t), 2 * h); };
        return 0.5 * (p(k + 1.0) - 2 * p(k) + p(k - 1.0));
    };
    acf.resize(N);
    dacf.resize(2 * static_cast<size_t>(N));
    for (int k = 0; k < N; ++k) {
        acf[k] = col(H, k);
        // The derivatives lie one after the other: entries 0..N-1 for H, N..2N-1 for the scale.
        // The covariance is linear in the scale, so at scale 1 that derivative is the
        // autocovariance itself.
        dacf[k] = (col(H + 1e-6, k) - col(H - 1e-6, k)) / 2e-6;
        dacf[N + k] = acf[k];
    }
}

// `gaps` gaps of lengths cycling through `lengths`, spread evenly.
std::vector<unsigned char> gap_mask(int N, int gaps, const std::vector<int> &lengths)
{
    std::vector<unsigned char> observed(N, 1);
    for (int g = 0; g < gaps; ++g) {
        // Gaps start in the middle of equal stretches of N / gaps values: N = 20000 with 10 gaps
        // gives 1000, 3000, up to 19000. The loop below clips a gap at the end of the series.
        const int start = static_cast<int>((g + 0.5) * N / gaps);
        for (int t = start; t < start + lengths[g % lengths.size()] && t < N; ++t) observed[t] = 0;
    }
    return observed;
}

// A fixed, irregular series instead of random draws, so runs are repeatable and both sides of a
// comparison see the same values.
std::vector<double> data(size_t n)
{
    std::vector<double> e(n);
    for (size_t i = 0; i < n; ++i) e[i] = std::sin(0.37 * i) + 0.3 * std::cos(2.3 * i * i);
    return e;
}

// Dense: n x n covariance from cov(i, j), p derivative entries from dcov(q, i, j).
double dense_route(int n, const std::function<double(int, int)> &cov, int p,
                   const std::function<double(int, int, int)> &dcov, const std::vector<double> &y,
                   double *ll, double *grad)
{
    // Only the lower triangle is filled, as the LAPACK calls are told to use "L". The assembly of
    // the covariance stays outside the timed part, while the derivative entries are evaluated
    // inside it.
    std::vector<double> A(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) A[i + static_cast<size_t>(j) * n] = cov(i, j);
    return seconds([&] {
        int info = 0, one = 1;
        dpotrf_("L", &n, A.data(), &n, &info, 1);
        if (info) std::printf("dpotrf failed: %d\n", info);
        double logdet = 0;
        // With Sigma = L L', ln det Sigma is twice the sum of the logarithms of L's diagonal.
        for (int i = 0; i < n; ++i) logdet += 2 * std::log(A[i + static_cast<size_t>(i) * n]);
        std::vector<double> z = y;
        // z becomes Sigma^-1 y. This solve has to come before dpotri, which overwrites the factor
        // in A with the inverse.
        dpotrs_("L", &n, &one, A.data(), &n, z.data(), &n, &info, 1);
        double quad = 0;
        for (int i = 0; i < n; ++i) quad += y[i] * z[i];
        *ll = -0.5 * (n * std::log(2 * M_PI) + logdet + quad);
        dpotri_("L", &n, A.data(), &n, &info, 1);
        for (int q = 0; q < p; ++q) {
            double tr = 0, rsr = 0;
            for (int j = 0; j < n; ++j)
                for (int i = j; i < n; ++i) {
                    // For symmetric matrices tr(Sigma^-1 S) is the sum of the products of their
                    // entries. Since only the lower triangle is visited, an entry off the diagonal
                    // stands for two and gets weight 2; for n = 2 the entries (0,0), (1,0), (1,1)
                    // weigh 1, 2, 1.
                    const double s = dcov(q, i, j), w = i == j ? 1.0 : 2.0;
                    tr += w * A[i + static_cast<size_t>(j) * n] * s;
                    rsr += w * z[i] * s * z[j];
                }
            // The derivative of the log-likelihood, 0.5 * (z' S z - tr(Sigma^-1 S)) with z =
            // Sigma^-1 y.
            grad[q] = 0.5 * (rsr - tr);
        }
    });
}

// The table's dense columns (empty when dense is 0): time, ratio, differences.
void dense_columns(double dense, double ours, double ll, double ll_d, const double *grad, const double *grad_d)
{
    // The dense values are the reference, and the gradient column shows the worse of the two
    // components. Without a dense time the cells stay blank and the other arguments are not used.
    if (dense > 0)
        std::printf(" %8.2f | %7.1f | %.1e | %.1e |\n", dense, dense / ours, std::fabs(ll - ll_d) / std::fabs(ll_d),
                    std::max(std::fabs(grad[0] - grad_d[0]) / std::fabs(grad_d[0]),
                             std::fabs(grad[1] - grad_d[1]) / std::fabs(grad_d[1])));
    else
        std::printf(" | | | |\n");
    // Rows can take long, so each is flushed when it is done.
    std::fflush(stdout);
}

void gaps_row(int N, int gaps, const std::vector<int> &lengths, bool with_dense)
{
    std::vector<double> acf, dacf;
    fgn(0.8, N, acf, dacf);
    const auto observed = gap_mask(N, gaps, lengths);
    const auto e = data(N);
    stationary::GapModel g;
    double ll = 0, grad[2];
    // Creation, evaluation and release are all inside the timed function, so this is the cost of
    // one complete evaluation at new parameters.
    const double ours = best(3, [&] {
        stationary::gap_model_create(g, acf.data(), N, dacf.data(), 2, observed.data());
        stationary::gap_loglik(g, e.data(), 1, &ll, grad, nullptr);
        stationary::gap_model_free(g);
    });
    // o lists the observed times, so row i of the dense covariance belongs to time o[i]. With o =
    // {0, 1, 5}, entry (2, 1) is acf[4]. The missing count printed below comes from this list.
    std::vector<int> o;
    for (int t = 0; t < N; ++t)
        if (observed[t]) o.push_back(t);
    std::printf("| %6d | %4d | %5d | %8.3f |", N, gaps + 1, N - static_cast<int>(o.size()), ours);
    if (with_dense) {
        std::vector<double> y(o.size());
        // The dense route gets only the observed values, while the gap model gets the full series
        // together with the mask.
        for (size_t i = 0; i < o.size(); ++i) y[i] = e[o[i]];
        double ll_d = 0, grad_d[2];
        const double dense = dense_route(
            static_cast<int>(o.size()), [&](int i, int j) { return acf[std::abs(o[i] - o[j])]; }, 2,
            [&](int q, int i, int j) { return dacf[static_cast<size_t>(q) * N + std::abs(o[i] - o[j])]; }, y, &ll_d,
            grad_d);
        dense_columns(dense, ours, ll, ll_d, grad, grad_d);
    } else {
        dense_columns(0, ours, ll, ll, grad, grad);
    }
}

// The two routes of the gap model against each other (our own dense
// Cholesky), for the automatic route's switch.
void route_row(int N, int gaps, int length)
{
    std::vector<double> acf, dacf;
    fgn(0.8, N, acf, dacf);
    const auto observed = gap_mask(N, gaps, {length});
    const auto e = data(N);
    double t[2];
    uint32_t M = 0;
    int k = 0;
    // The order fixes the columns: t[0] is the Schur route and t[1] the dense one.
    for (stationary::GapRoute route : {stationary::GapRoute::schur, stationary::GapRoute::dense}) {
        stationary::GapModel g;
        double ll = 0, grad[2];
        t[k++] = best(1, [&] {
            stationary::gap_model_create(g, acf.data(), N, dacf.data(), 2, observed.data(), route);
            stationary::gap_loglik(g, e.data(), 1, &ll, grad, nullptr);
            // Read before the model is freed; the model's own count of missing values is what the
            // switch below is asked about.
            M = g.M;
            stationary::gap_model_free(g);
        });
    }
    // The last column is what the cost rule predicts, not the faster of the two times, so a row
    // where they differ shows the switch to be off.
    std::printf("| %5d | %5u | %.2f | %8.3f | %8.3f | %s |\n", N, M, static_cast<double>(M) / N, t[0], t[1],
                stationary::gap_dense_is_cheaper(N, M) ? "dense" : "schur");
    std::fflush(stdout);
}

// `gaps` gaps of `length` each, spread evenly (the first segment starts at 0).
std::vector<unsigned char> even_gaps(int N, int gaps, int length)
{
    std::vector<unsigned char> observed(N, 1);
    // The observed values are shared among gaps + 1 segments, and the last one takes the
    // remainder. N = 20000 with 10 gaps of 500 leaves 15000, so ten segments have 1363 values and
    // the last has 1370. For N = 4000 and two gaps of 500 the gaps start at 1000 and 2500.
    const int run = (N - gaps * length) / (gaps + 1);
    for (int g = 0; g < gaps; ++g) {
        const int start = (g + 1) * run + g * length;
        for (int t = start; t < start + length; ++t) observed[t] = 0;
    }
    return observed;
}

// Create + log-likelihood + gradient on one route (2 parameters); the route taken into *taken.
double route_seconds(const std::vector<double> &acf, const std::vector<double> &dacf,
                     const std::vector<unsigned char> &observed, stationary::GapRoute route, double *ll, double *grad,
                     int *taken = nullptr)
{
    const int N = static_cast<int>(acf.size());
    const auto e = data(N);
    return best(1, [&] {
        stationary::GapModel g;
        if (stationary::gap_model_create(g, acf.data(), N, dacf.data(), 2, observed.data(), route).error !=
            stationary::StructuredError::none)
            std::printf("(create failed) ");
        stationary::gap_loglik(g, e.data(), 1, ll, grad, nullptr);
        // Taken from the model before it is freed: after an automatic request this is the route
        // that was chosen.
        if (taken) *taken = static_cast<int>(g.route);
        stationary::gap_model_free(g);
    });
}

// The numbers have to match those of stationary::GapRoute, because route_seconds hands the route
// over as a plain int.
const char *route_name(int r) { return r == 1 ? "schur" : r == 2 ? "dense" : r == 3 ? "step" : "auto"; }

// Dense Cholesky with OpenBLAS (one thread) on the observed values, ll + gradient.
double openblas_seconds(const std::vector<double> &acf, const std::vector<double> &dacf,
                        const std::vector<unsigned char> &observed, double *ll, double *grad)
{
    const int N = static_cast<int>(acf.size());
    const auto e = data(N);
    std::vector<int> o;
    for (int t = 0; t < N; ++t)
        if (observed[t]) o.push_back(t);
    // The same reduction to observed values as in gaps_row, so the dense likelihood describes the
    // same data as the gap routes.
    std::vector<double> y(o.size());
    for (size_t i = 0; i < o.size(); ++i) y[i] = e[o[i]];
    return dense_route(
        static_cast<int>(o.size()), [&](int i, int j) { return acf[std::abs(o[i] - o[j])]; }, 2,
        [&](int q, int i, int j) { return dacf[static_cast<size_t>(q) * N + std::abs(o[i] - o[j])]; }, y, ll, grad);
}

// The three routes at N = 4000, against s (M fixed) and against M (s fixed),
// with the cost model's prediction and the automatic choice.
void step_routes_row(int N, int gaps, int length, bool with_dense)
{
    std::vector<double> acf, dacf;
    fgn(0.8, N, acf, dacf);
    const auto observed = even_gaps(N, gaps, length);
    const uint32_t M = static_cast<uint32_t>(gaps * length), s = static_cast<uint32_t>(gaps + 1);
    double ll[3], grad[3][2], t[3] = {0, 0, 0};
    // ll, grad and t share this order, and the printed columns and the final comparison (step
    // against Schur, the latter as reference) index it directly.
    const stationary::GapRoute routes[3] = {stationary::GapRoute::schur, stationary::GapRoute::step,
                                            stationary::GapRoute::dense};
    for (int r = 0; r < 3; ++r)
        if (r < 2 || with_dense) t[r] = route_seconds(acf, dacf, observed, routes[r], &ll[r], grad[r]);
    // One more full evaluation, run only to learn which route the automatic choice takes; its time
    // and results are not printed.
    int taken = 0;
    double lla, grada[2];
    route_seconds(acf, dacf, observed, stationary::GapRoute::automatic, &lla, grada, &taken);
    std::printf("| %5d | %4u | %5u | %8.3f | %8.3f |", N, s, M, t[0], t[1]);
    double ll_d = 0, grad_d[2];
    if (with_dense) std::printf(" %8.3f | %8.3f |", t[2], openblas_seconds(acf, dacf, observed, &ll_d, grad_d));
    else std::printf(" | |");
    std::printf(" %.3f / %.3f / %.3f | %s | %.1e |\n", stationary::gap_schur_seconds(N, M),
                stationary::gap_step_seconds(N, M, s, 2), stationary::gap_dense_seconds(N, M), route_name(taken),
                std::fabs(ll[1] - ll[0]) / std::fabs(ll[0]));
    std::fflush(stdout);
}

// The step route against dense OpenBLAS (one thread) on N = 20000.
void step_target_row(int N, int gaps, int length, bool with_dense)
{
    std::vector<double> acf, dacf;
    fgn(0.8, N, acf, dacf);
    const auto observed = even_gaps(N, gaps, length);
    double ll = 0, grad[2], lls = 0, grads[2];
    int taken = 0;
    const double ours = route_seconds(acf, dacf, observed, stationary::GapRoute::step, &ll, grad);
    const double automatic = route_seconds(acf, dacf, observed, stationary::GapRoute::automatic, &lls, grads, &taken);
    std::printf("| %6d | %4d | %5d | %8.3f | %8.3f (%s) |", N, gaps + 1, gaps * length, ours, automatic,
                route_name(taken));
    // Preset to our own results so that the arguments are defined when the dense run is left out;
    // dense_columns then prints blanks because the time is 0.
    double ll_d = ll, grad_d[2] = {grad[0], grad[1]};
    const double dense = with_dense ? openblas_seconds(acf, dacf, observed, &ll_d, grad_d) : 0.0;
    dense_columns(dense, ours, ll, ll_d, grad, grad_d);
}

void step_tables(bool with_dense, bool targets)
{
    if (targets) {
    std::printf("The step route against dense OpenBLAS (one thread), fGn H = 0.8, ll + gradient (2 parameters)\n\n");
    std::printf("| N | s | M | step (s) | automatic (s) | dense (s) | dense/step | ll rel. diff | grad rel. diff |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    step_target_row(20000, 1, 5000, with_dense);
    step_target_row(20000, 10, 500, with_dense);
    // With only 100 missing values some 19900 remain, and a dense matrix of that order takes about
    // 3.2 GB, so the dense run is left out here in every mode.
    step_target_row(20000, 10, 10, false);
    }
    std::printf("\nThe three routes, N = 4000: time (s) against s at M = 1000 and against M at s = 2; the cost "
                "model (s) and the automatic choice\n\n");
    std::printf("| N | s | M | Schur | step | dense (ours) | dense (OpenBLAS) | model schur / step / dense | automatic "
                "| step-schur ll |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    // The integer division keeps M close to 1000 but not always equal: 16 and 32 gaps give 992, 64
    // gaps give 960. The rows print the actual M.
    for (int gaps : {1, 2, 4, 8, 16, 32, 64, 125})
        step_routes_row(4000, gaps, 1000 / gaps, with_dense);
    for (int M : {100, 250, 500, 2000, 3000}) step_routes_row(4000, 1, M, with_dense);
}

// VAR(1) lags of d series (Phi = 0.6 I + 0.3/d ones, Omega = I + 0.3 offdiag).
void var1_lags(int d, int N, std::vector<double> &g, std::vector<double> &dg)
{
    std::vector<double> Phi(d * d), G0(d * d, 0.0), A(d * d), T(d * d);
    // Product of column-major d x d matrices, X Y or, with yt set, X Y'.
    auto mul = [d](const std::vector<double> &X, const std::vector<double> &Y, bool yt) {
        std::vector<double> Z(d * d, 0.0);
        for (int r = 0; r < d; ++r)
            for (int c = 0; c < d; ++c)
                for (int l = 0; l < d; ++l) Z[r + c * d] += X[r + l * d] * (yt ? Y[c + l * d] : Y[l + c * d]);
        return Z;
    };
    for (int r = 0; r < d; ++r)
        for (int c = 0; c < d; ++c) {
            Phi[r + c * d] = (r == c ? 0.6 : 0.0) + 0.3 / d;  // largest eigenvalue 0.9
            G0[r + c * d] = r == c ? 1.0 : 0.3;
        }
    A = Phi;
    // Doubling for the stationary covariance, the sum of Phi^k Omega Phi'^k. G0 starts as Omega,
    // and each pass adds A G0 A' and squares A, which doubles the number of terms. For d = 1, Phi
    // is 0.9: the first pass gives 1.81, the second 2.9975, and the limit is 1 / (1 - 0.81) =
    // 5.263. Forty passes are far more than needed, since ten already cover 1024 terms.
    for (int it = 0; it < 40; ++it) {
        const auto AG = mul(A, G0, false);
        const auto AGA = mul(AG, A, true);
        for (int i = 0; i < d * d; ++i) G0[i] += AGA[i];
        // Squared only after both products have used the old power; earlier, the sum would skip
        // terms.
        A = mul(A, A, false);
    }
    const size_t blocks = static_cast<size_t>(d) * d * N;
    g.assign(blocks, 0.0);
    dg.assign(2 * blocks, 0.0);
    std::vector<double> Gk = G0;
    // Lag k is Phi^k G0, stored as a column-major d x d block at offset k d^2.
    for (int k = 0; k < N; ++k) {
        for (int i = 0; i < d * d; ++i) g[static_cast<size_t>(k) * d * d + i] = Gk[i];
        Gk = mul(Phi, Gk, false);
    }
    // Two parameter directions: the first is the covariance itself, as for a scale, and the second
    // grows with the lag. i / (d * d) is an integer division that recovers the lag: for d = 2,
    // entry 9 belongs to lag 2 and gets the factor 0.02. Lag 0 does not change in the second
    // direction.
    for (size_t i = 0; i < blocks; ++i) {
        dg[i] = g[i];
        dg[blocks + i] = g[i] * (i / (d * d)) * 0.01;
    }
}

void joint_row(int d, int N, bool with_dense)
{
    std::vector<double> g, dg;
    var1_lags(d, N, g, dg);
    const size_t n = static_cast<size_t>(d) * N;
    const auto e = data(n);
    stationary::JointModel j;
    double ll = 0, grad[2];
    // A single run when the dense route follows, otherwise the better of two.
    const double ours = best(with_dense ? 1 : 2, [&] {
        stationary::joint_model_create(j, g.data(), d, N, dg.data(), 2);
        stationary::joint_loglik(j, e.data(), 1, &ll, grad);
        stationary::joint_model_free(j);
    });
    std::printf("| %d | %5d | %6zu | %8.3f |", d, N, n, ours);
    if (with_dense) {
        // Time-major order: index t d + a.
        auto at = [&](const double *lag, int i, int k) {
            // Index 7 with d = 3 is time 2, series 1. For t < s the block is needed at a negative
            // lag, which is the transpose of the block at the positive one, hence the swapped a
            // and b.
            const int t = i / d, a = i % d, s = k / d, b = k % d;
            const int lagk = std::abs(t - s);
            return t >= s ? lag[static_cast<size_t>(lagk) * d * d + a + b * d] : lag[static_cast<size_t>(lagk) * d * d + b + a * d];
        };
        std::vector<double> y(n);
        // e holds one whole series after another, whereas the dense matrix orders by time first,
        // so the values are permuted. Covariance and data use the same order, which leaves
        // likelihood and gradient unchanged.
        for (int t = 0; t < N; ++t)
            for (int a = 0; a < d; ++a) y[static_cast<size_t>(t) * d + a] = e[t + static_cast<size_t>(a) * N];
        double ll_d = 0, grad_d[2];
        const double dense = dense_route(
            static_cast<int>(n), [&](int i, int k) { return at(g.data(), i, k); }, 2,
            [&](int q, int i, int k) { return at(dg.data() + q * static_cast<size_t>(d) * d * N, i, k); }, y, &ll_d,
            grad_d);
        dense_columns(dense, ours, ll, ll_d, grad, grad_d);
    } else {
        dense_columns(0, ours, ll, ll, grad, grad);
    }
}

// The joint Fisher information (2 parameters) alone, model creation apart;
// dense: Sigma^-1 by dpotrf + dpotri, C_i = Sigma^-1 S_i by dsymm, tr(C_i C_j).
void fisher_row(int d, int N, bool with_dense)
{
    std::vector<double> g, dg;
    var1_lags(d, N, g, dg);
    const int n = d * N;
    stationary::JointModel j;
    stationary::joint_model_create(j, g.data(), d, N, dg.data(), 2);
    double F[4];
    // The model was created before the clock starts and is freed after it, so only the information
    // matrix is timed.
    const double ours = best(with_dense ? 1 : 2, [&] { stationary::joint_fisher(j, 1, F); });
    stationary::joint_model_free(j);
    std::printf("| %d | %5d | %6d | %8.3f |", d, N, n, ours);
    if (!with_dense) {
        std::printf(" | | |\n");
        return;
    }
    auto at = [&](const double *lag, int i, int k) {
        const int t = i / d, a = i % d, s = k / d, b = k % d;
        const int lagk = std::abs(t - s);
        return t >= s ? lag[static_cast<size_t>(lagk) * d * d + a + b * d] : lag[static_cast<size_t>(lagk) * d * d + b + a * d];
    };
    const size_t nn = static_cast<size_t>(n) * n;
    // Four full matrices: at d = 3 and N = 2000, n is 6000 and each takes 288 MB, about 1.15 GB
    // together.
    std::vector<double> P(nn), S(nn), C[2] = {std::vector<double>(nn), std::vector<double>(nn)};
    double F_d[4];
    // Unlike in dense_route, filling the matrices counts towards the dense time here.
    const double dense = seconds([&] {
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i) P[i + static_cast<size_t>(k) * n] = at(g.data(), i, k);
        int info = 0;
        dpotrf_("L", &n, P.data(), &n, &info, 1);
        // Leaves the inverse in the lower triangle only; the upper one still holds covariance
        // entries. dsymm below is told to read the lower triangle, so no mirroring is needed.
        dpotri_("L", &n, P.data(), &n, &info, 1);
        const double one = 1.0, zero = 0.0;
        for (int q = 0; q < 2; ++q) {
            for (int k = 0; k < n; ++k)
                for (int i = 0; i < n; ++i) S[i + static_cast<size_t>(k) * n] = at(dg.data() + q * static_cast<size_t>(d) * d * N, i, k);
            dsymm_("L", "L", &n, &n, &one, P.data(), &n, S.data(), &n, &zero, C[q].data(), &n, 1, 1);
        }
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                double sum = 0;
                // tr(C_a C_b) needs only the diagonal of the product, so it is summed as C_a(i,k)
                // * C_b(k,i) in n^2 operations instead of forming the product in n^3. Half of it
                // is the entry of the information matrix.
                for (int k = 0; k < n; ++k)
                    for (int i = 0; i < n; ++i) sum += C[a][i + static_cast<size_t>(k) * n] * C[b][k + static_cast<size_t>(i) * n];
                F_d[a + 2 * b] = 0.5 * sum;
            }
    });
    // The largest absolute error over the largest entry, so a small entry cannot dominate the
    // figure.
    double diff = 0, size = 0;
    for (int i = 0; i < 4; ++i) {
        diff = std::max(diff, std::fabs(F[i] - F_d[i]));
        size = std::max(size, std::fabs(F_d[i]));
    }
    std::printf(" %8.2f | %7.1f | %.1e |\n", dense, dense / ours, diff / size);
}

}  // namespace

// Our blocked Cholesky (best kernel and SSE2) and triangular solve with many
// right-hand sides against OpenBLAS on one thread, alternating: GFlop/s
// (n^3/3 for the factor, n^2 r for the solve), best of 2.
void dense_kernel_row(int n)
{
    std::vector<double> A(static_cast<size_t>(n) * n);
    // 0.9^|i-j| is positive definite, and the added identity lifts the eigenvalues above 1, so the
    // factorization succeeds at each order.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) A[i + static_cast<size_t>(j) * n] = std::pow(0.9, std::abs(i - j)) + (i == j);
    std::vector<double> L = A, work = A;
    double t_ours = 1e300, t_sse2 = 1e300, t_blas = 1e300;
    for (int r = 0; r < 2; ++r) {
        // The factorizations overwrite their input, so each one starts from a new copy, made
        // outside the timed part.
        work = A;
        t_ours = std::min(t_ours, seconds([&] { stationary::cholesky_lower(work.data(), n); }));
        // Our factor is kept and used for both triangular solves, so they work on identical input.
        L = work;
        work = A;
        t_blas = std::min(t_blas, seconds([&] {
            int info = 0;
            dpotrf_("L", &n, work.data(), &n, &info, 1);
        }));
        // Left out above order 4000; t_sse2 then keeps its starting value of 1e300, which the
        // print below takes as a blank cell.
        if (n <= 4000) {
            work = A;
            t_sse2 = std::min(t_sse2, seconds([&] { stationary::cholesky_lower(work.data(), n, stationary::DenseIsa::sse2); }));
        }
    }
    // X := L^-1 X with X n x 4000 (the Schur route's R with M = n, N = 4000).
    const int rhs = 4000;
    std::vector<double> X(static_cast<size_t>(n) * rhs), Y;
    for (size_t i = 0; i < X.size(); ++i) X[i] = std::sin(0.1 * i);
    Y = X;
    const double s_ours = seconds([&] { stationary::solve_lower_many(L.data(), n, Y.data(), n, rhs); });
    // The first solve overwrote Y, so the right-hand sides are restored before the second.
    Y = X;
    const double s_blas = seconds([&] {
        const double one = 1.0;
        dtrsm_("L", "L", "N", "N", &n, &rhs, &one, L.data(), &n, Y.data(), &n, 1, 1, 1, 1);
    });
    // For n = 1000 this is 3.3e8 operations for the factor and 4e9 for the solve; divided by the
    // seconds and scaled by 1e-9 they give GFlop/s.
    const double f = static_cast<double>(n) * n * n / 3.0, fs = static_cast<double>(n) * n * rhs;
    std::printf("| %5d | %7.3f | %5.1f | %s | %7.3f | %5.1f | %4.2f | %7.3f (%4.1f) | %7.3f (%4.1f) | %4.2f |\n", n, t_ours,
                f / t_ours * 1e-9, t_sse2 < 1e300 ? (std::to_string(f / t_sse2 * 1e-9).substr(0, 4)).c_str() : "",
                t_blas, f / t_blas * 1e-9, t_ours / t_blas, s_ours, fs / s_ours * 1e-9, s_blas, fs / s_blas * 1e-9,
                s_ours / s_blas);
    std::fflush(stdout);
}

void dense_tables()
{
    std::printf("Blocked Cholesky (cholesky_lower) and L^-1 X (solve_lower_many, X n x 4000) against OpenBLAS dpotrf "
                "and dtrsm, one thread\n\n");
    std::printf("| n | ours (s) | GFlop/s | SSE2 GFlop/s | dpotrf (s) | GFlop/s | ours/dpotrf | solve (s, GFlop/s) | "
                "dtrsm (s, GFlop/s) | ours/dtrsm |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (int n : {1000, 2000, 4000, 6000, 8000}) dense_kernel_row(n);
    std::printf("\nThe routes on the blocked kernels, N = 4000 (one gap of M; then 10 gaps)\n\n");
    std::printf("| N | s | M | Schur | step | dense (ours) | dense (OpenBLAS) | model schur / step / dense | automatic "
                "| step-schur ll |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (int M : {1000, 1500, 2000}) step_routes_row(4000, 1, M, true);
    for (int M : {1000, 1500, 2000}) step_routes_row(4000, 10, M / 10, true);
    std::printf("\nN = 20000, 10 gaps of 500\n\n");
    std::printf("| N | s | M | Schur | step | dense (ours) | dense (OpenBLAS) | model schur / step / dense | automatic "
                "| step-schur ll |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    // 15000 values stay observed, so a dense covariance takes about 1.8 GB.
    step_routes_row(20000, 10, 500, true);
}

int main(int argc, char **argv)
{
    // Set before any table runs, since every dense reference time is meant for one thread.
    openblas_set_num_threads(1);
    if (argc > 1 && std::strcmp(argv[1], "fisher") == 0) {
        std::printf("Several series, VAR(1), Fisher information (2 parameters)\n\n");
        std::printf("| d | N | dN | ours (s) | dense (s) | dense/ours | F rel. diff |\n|---|---|---|---|---|---|---|\n");
        for (int N : {1000, 2000}) fisher_row(3, N, true);
        fisher_row(3, 5000, false);
        for (int d : {1, 2, 4}) fisher_row(d, 2000, false);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "dense") == 0) {
        dense_tables();
        return 0;
    }
    // Compares only the first four characters, so the variants with a suffix enter here too; the
    // two flags then tell them apart by the full word.
    if (argc > 1 && std::strncmp(argv[1], "step", 4) == 0) {
        // "step-quick": without the dense runs; "step-routes": the route table alone, without them
        step_tables(std::strcmp(argv[1], "step") == 0, std::strcmp(argv[1], "step-routes") != 0);
        return 0;
    }
    // "routes" also skips the dense OpenBLAS runs and returns after the route table. An argument
    // that matches no mode gives the full run, the same as none.
    const bool quick = argc > 1 && (std::strcmp(argv[1], "quick") == 0 || std::strcmp(argv[1], "routes") == 0);
    // Mixed gap lengths for the first row; the ten gaps there use each length once, which makes
    // 100 missing values.
    const std::vector<int> lengths = {1, 3, 5, 8, 12, 20, 30, 2, 15, 4};
    std::printf("Gaps, fGn H = 0.8, log-likelihood + gradient (2 parameters); s = segments\n\n");
    std::printf("| N | s | M | ours (s) | dense (s) | dense/ours | ll rel. diff | grad rel. diff |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    gaps_row(20000, 10, lengths, !quick);
    for (int gaps : {1, 40, 100}) gaps_row(20000, gaps, {10}, false);
    // Where dense wins: a growing missing share at N = 4000.
    for (int gaps : {10, 40, 100, 200}) gaps_row(4000, gaps, {10}, !quick);
    for (int gaps : {25, 100}) gaps_row(1000, gaps, {10}, !quick);
    std::printf("\nThe two routes (our own dense Cholesky of Sigma_oo), and the automatic choice\n\n");
    std::printf("| N | M | M/N | Schur route (s) | dense route (s) | automatic |\n|---|---|---|---|---|---|\n");
    // With gaps of 10 values these counts make about 10, 25, 40, 50 and 66 percent of the series
    // missing, to bracket the point where the dense route becomes the cheaper one.
    for (int N : {1000, 2000, 4000})
        for (int gaps : {N / 100, N / 40, N / 25, N / 20, N / 15})
            route_row(N, gaps, 10);
    if (argc > 1 && std::strcmp(argv[1], "routes") == 0) return 0;
    std::printf("\nSeveral series, VAR(1), log-likelihood + gradient (2 parameters)\n\n");
    std::printf("| d | N | dN | ours (s) | dense (s) | dense/ours | ll rel. diff | grad rel. diff |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // The same total of 15000 values as in the largest gap table of the dense mode, so the dense
    // reference again needs about 1.8 GB for its matrix.
    joint_row(3, 5000, !quick);
    for (int d : {1, 2, 4}) joint_row(d, 2000, false);
    for (int N : {1000, 2000}) joint_row(3, N, !quick);
    return 0;
}
