// The main job: every module called through the stand-in host, by file name,
// on a built-in example, each result printed beside the dense value it stands
// for. The example matrices are built from the covariance of a stationary
// AR(1) time series, x_t = phi*x_{t-1} + e_t, and their generators are
// computed from the dense matrices as a user would (eigenvectors of the
// displacement).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/mex_host.h"
#include "support/testing_support.h"

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;
using namespace testing_support;

namespace {

constexpr double phi = 0.9;

struct Example {
    MatrixXd T;
    BlockStarts starts;
};

mexhost::Matrix host(const MatrixXd &M)
{
    return mexhost::double_matrix(static_cast<int>(M.rows()), static_cast<int>(M.cols()),
                                  std::vector<double>(M.data(), M.data() + M.size()));
}

VectorXd values(const mexhost::Matrix &m)
{
    return Eigen::Map<const VectorXd>(m.data.data(), static_cast<Index>(m.data.size()));
}

// Block (i, k) of order m of a matrix: rows i*m, columns k*m.
Eigen::Block<MatrixXd> block(MatrixXd &T, Index m, Index i, Index k)
{
    return T.block(i * m, k * m, m, m);
}

// blocks x blocks layout of order m, with the AR(1) covariance of `filled`
// consecutive blocks in the leading part.
MatrixXd with_covariance(Index m, Index blocks, Index filled)
{
    MatrixXd T = MatrixXd::Zero(blocks * m, blocks * m);
    T.topLeftCorner(filled * m, filled * m) = ar1_covariance(filled * m, phi);
    return T;
}

BlockStarts starts_every(Index m, Index blocks)
{
    BlockStarts s;
    for (Index i = 0; i < blocks; ++i) s.push_back(i * m);
    return s;
}

void row(const char *label, double module_value, double dense_value)
{
    std::printf("    %-28s %24.16e %24.16e %10.1e\n", label, module_value, dense_value,
                relative_error(module_value, dense_value));
}

void row(const char *label, const VectorXd &module_value, const VectorXd &dense_value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s (%ld values)", label, static_cast<long>(dense_value.size()));
    const double first_module = module_value.size() ? module_value[0] : 0.0;
    const double first_dense = dense_value.size() ? dense_value[0] : 0.0;
    std::printf("    %-28s %24.16e %24.16e %10.1e\n", text, first_module, first_dense,
                relative_error(module_value, dense_value));
}

// Calls the module, prints a header with the times, returns its results.
std::vector<VectorXd> call(const std::string &name, const std::vector<mexhost::Matrix> &inputs,
                           int nlhs, double dense_seconds)
{
    const mexhost::Module module = mexhost::Module::load(mexhost::module_path(name));
    const auto start = std::chrono::steady_clock::now();
    const mexhost::CallResult r = module.call(nlhs, inputs);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n%s  (N = %d, n = %d; module %.2f ms, dense %.2f ms)\n", name.c_str(),
                inputs[0].rows, inputs[0].cols, 1e3 * seconds, 1e3 * dense_seconds);
    std::printf("    %-28s %24s %24s %10s\n", "result", "module", "dense", "rel. err");
    std::vector<VectorXd> out;
    if (!r.ok) {
        std::printf("    error: %s\n", r.error.c_str());
        return out;
    }
    for (const mexhost::Matrix &m : r.outputs) out.push_back(values(m));
    return out;
}

template <class F>
auto timed(double &seconds, F f)
{
    const auto start = std::chrono::steady_clock::now();
    auto value = f();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return value;
}

// cov(x_{t+lag+i}, x_{t+k}) for i, k < m.
MatrixXd lagged_covariance(Index m, Index lag)
{
    MatrixXd C(m, m);
    for (Index k = 0; k < m; ++k)
        for (Index i = 0; i < m; ++i)
            C(i, k) = std::pow(phi, static_cast<double>(std::abs(i + lag - k))) / (1.0 - phi * phi);
    return C;
}

// T = [A B' I; B A 0; I 0 0]: A the covariance of m consecutive observations,
// B their covariance with the same window one step later.
void full_terms_and_curvature(Index m, const VectorXd &b)
{
    MatrixXd T = with_covariance(m, 3, 1);
    block(T, m, 1, 1) = lagged_covariance(m, 0);
    block(T, m, 1, 0) = lagged_covariance(m, 1);
    block(T, m, 0, 1) = lagged_covariance(m, 1).transpose();
    block(T, m, 0, 2) = MatrixXd::Identity(m, m);
    block(T, m, 2, 0) = MatrixXd::Identity(m, m);
    const BlockStarts s = starts_every(m, 3);
    const MatrixXd G = generator_from_matrix(T, s);

    for (const char *name : {"gen_terms", "gen_terms_proper"}) {
        double dense_seconds = 0;
        const FullTermsReference ref =
            timed(dense_seconds, [&] { return full_terms_reference(T, m, b); });
        const std::vector<VectorXd> r = call(name, {host(G), host(b)}, 8, dense_seconds);
        if (r.size() != 8) continue;
        row("-tr(A^-1 B)", r[0][0], ref.r1);
        row("b'A^-1 B A^-1 b", r[1][0], ref.r2);
        row("y = -B A^-1 b", r[2], ref.r3);
        row("x = -A^-1 b", r[3], ref.r4);
        row("ln|det A|", r[4][0], ref.r5);
        row("-tr(A^-1)", r[5][0], ref.r6);
        row("-b'A^-1 b", r[6][0], ref.r7);
        row("b'A^-2 b", r[7][0], ref.r8);
    }
    for (const char *name : {"gen_curv", "gen_curv_proper", "gen_curv_alt"}) {
        double dense_seconds = 0;
        const CurvatureReference ref =
            timed(dense_seconds, [&] { return curvature_reference(T, m, b); });
        const std::vector<VectorXd> r = call(name, {host(G), host(b)}, 2, dense_seconds);
        if (r.size() != 2) continue;
        row("-trace(T21 T11^-1)", r[0][0], ref.r1);
        row("-T21 T11^-1 v", r[1], ref.r2);
    }
}

// T = [M I-coupling]: the covariance of 2*m observations, with I blocks in (2,3) and (3,2).
void quadratic_trace(Index m, const VectorXd &y)
{
    MatrixXd T = with_covariance(m, 3, 2);
    block(T, m, 1, 2) = MatrixXd::Identity(m, m);
    block(T, m, 2, 1) = MatrixXd::Identity(m, m);
    const BlockStarts s = starts_every(m, 3);
    const MatrixXd G = generator_from_matrix(T, s);
    for (const char *name : {"gen_quad", "gen_quad_proper"}) {
        double dense_seconds = 0;
        const QuadraticTraceReference ref =
            timed(dense_seconds, [&] { return quadratic_trace_reference(T, m, y); });
        const std::vector<VectorXd> r = call(name, {host(G), host(y)}, 2, dense_seconds);
        if (r.size() != 2) continue;
        row("-trace(C^-1)", r[0][0], ref.r1);
        row("-C^-1 y", r[1], ref.r2);
    }
}

// The covariance of 3*m observations in the leading three blocks, I in (2,4), (4,2).
void cross_trace(Index m, const VectorXd &y, double z)
{
    MatrixXd T = with_covariance(m, 4, 3);
    block(T, m, 1, 3) = MatrixXd::Identity(m, m);
    block(T, m, 3, 1) = MatrixXd::Identity(m, m);
    const BlockStarts s = starts_every(m, 4);
    const MatrixXd G = generator_from_matrix(T, s);
    for (const char *name : {"gen_cross", "gen_cross_proper"}) {
        double dense_seconds = 0;
        const CrossTraceReference ref =
            timed(dense_seconds, [&] { return cross_trace_reference(T, m, y, z); });
        MatrixXd zm(1, 1);
        zm(0, 0) = z;
        const std::vector<VectorXd> r = call(name, {host(G), host(y), host(zm)}, 3, dense_seconds);
        if (r.size() != 3) continue;
        row("-trace(H'C^-1)/z", r[0][0], ref.r1);
        row("-H'C^-1 y/z", r[1], ref.r2);
        row("-trace(C^-1)", r[2][0], ref.r3);
    }
}

// T = [A I; I A]: A the covariance of m observations.
void fast_terms(Index m, const VectorXd &v)
{
    MatrixXd T = with_covariance(m, 2, 1);
    block(T, m, 1, 1) = ar1_covariance(m, phi);
    block(T, m, 0, 1) = MatrixXd::Identity(m, m);
    block(T, m, 1, 0) = MatrixXd::Identity(m, m);
    const MatrixXd G = generator_from_matrix(T, starts_every(m, 2));
    double dense_seconds = 0;
    const FastTermsReference ref = timed(dense_seconds, [&] { return fast_terms_reference(T, v); });
    const std::vector<VectorXd> r = call("gen_fastterms", {host(G), host(v)}, 5, dense_seconds);
    if (r.size() != 5) return;
    row("ln|det A|", r[0][0], ref.r1);
    row("-v'A^-1 v", r[1][0], ref.r2);
    row("-trace(A^-1)", r[2][0], ref.r3);
    row("v'A^-2 v", r[3][0], ref.r4);
    row("-A^-1 v", r[4], ref.r5);
}

// Prediction of observations K .. N-2 from observations 0 .. K-1; the last
// row holds observed values y of the first K observations.
void prediction(Index N, Index K)
{
    MatrixXd T = ar1_covariance(N, phi);
    VectorXd y(K);
    for (Index i = 0; i < K; ++i) y[i] = std::sin(0.3 * static_cast<double>(i));
    T.row(N - 1).head(K) = y.transpose();
    T.col(N - 1).head(K) = y;
    const BlockStarts s = {0, K, N - 1};
    const MatrixXd G = generator_from_matrix(T, s);
    const MatrixXd K_rows = MatrixXd::Zero(K, 1);
    for (const char *name : {"gen_predict", "gen_predict_proper"}) {
        double dense_seconds = 0;
        const PredictionReference ref = timed(dense_seconds, [&] { return prediction_reference(T, K); });
        const std::vector<VectorXd> r = call(name, {host(G), host(K_rows)}, 2, dense_seconds);
        if (r.size() != 2) continue;
        row("-cond. mean given y", r[0], ref.r1);
        row("variance drop", r[1], ref.r2);
    }
}

}  // namespace

int main()
{
    std::printf("Every module on the covariance of an AR(1) series (phi = %.1f); the dense column is\n"
                "Eigen on the matrix itself. Vectors: first value and relative error of the whole.\n",
                phi);
    const Index m = 20;
    VectorXd v(m);
    for (Index i = 0; i < m; ++i) v[i] = std::cos(0.2 * static_cast<double>(i));
    full_terms_and_curvature(m, v);
    quadratic_trace(m, v);
    cross_trace(m, v, 2.5);
    fast_terms(m, v);
    prediction(200, 150);
    return 0;
}
