// Several series jointly (stationary/joint.h) against the dense block
// Toeplitz covariance in long double: VAR(1) lags up to a near unit root and
// a VMA(2), and the refusals of lags that are not a covariance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dense_reference.h"
#include "stationary/joint.h"

namespace {

using dense_reference::Matrix;
using dense_reference::Vector;
using stationary::StructuredError;

// Builds lag sequences that are covariances by construction and compares what the joint model
// returns with the same quantities from a dense Cholesky factorization. The generators fill the
// lags and two derivative directions, and block_toeplitz expands either into a full matrix, from
// which the tests derive likelihood, gradient, solve, Fisher information and forecasts. The
// library takes data series by series while the dense side is ordered time by time, so the
// comparisons reorder indices. Errors are counted in units of n eps kappa and must stay below 1.
// The last test feeds lags and sizes that must be refused.
const double eps = 2.220446049250313e-16;

// Entry (r, c) of lag k sits at g[k*d*d + r + c*d], so each block is column-major and the blocks
// follow one another by lag. dg holds two arrays of that shape back to back, direction 0 first.
struct Lags {
    std::string name;
    int d, N;
    std::vector<double> g;   // d x d x N
    std::vector<double> dg;  // d x d x N x 2
};

using Mat = Eigen::MatrixXd;

void put(std::vector<double> &v, int d, int k, const Mat &M)
{
    for (int c = 0; c < d; ++c)
        for (int r = 0; r < d; ++r) v[static_cast<size_t>(k) * d * d + r + c * d] = M(r, c);
}

// The second derivative direction: any block Toeplitz with a symmetric lag 0.
void second_direction(Lags &L)
{
    // Needs g already filled and dg sized for both directions, because the first half of dg is
    // copied from g.
    const int d = L.d, N = L.N;
    const size_t blocks = static_cast<size_t>(d) * d * N;
    for (int k = 0; k < N; ++k) {
        Mat S(d, d);
        for (int r = 0; r < d; ++r)
            for (int c = 0; c < d; ++c) S(r, c) = std::pow(0.7, k) * std::cos(1.3 * r + 0.4 * c + 0.9 * k);
        // Lag 0 is its own transpose in a symmetric block Toeplitz matrix, while the other lags
        // are free. The eval() forms the sum before S is overwritten, since S also appears
        // transposed on the right.
        if (k == 0) S = 0.5 * (S + S.transpose()).eval();
        for (int c = 0; c < d; ++c)
            for (int r = 0; r < d; ++r) L.dg[blocks + static_cast<size_t>(k) * d * d + r + c * d] = S(r, c);
    }
    // Scaling the whole covariance by exp(s) has the covariance itself as its derivative at s = 0,
    // so direction 0 is a copy of the lags.
    for (size_t i = 0; i < blocks; ++i) L.dg[i] = L.g[i];  // the scale
}

// Lags of x_t = Phi x_(t-1) + u_t with Var(u) = Omega. The eigenvalues of Phi must lie inside the
// unit circle, or the sum for Gamma(0) diverges.
Lags var1(const Mat &Phi, const Mat &Omega, int N, const std::string &name)
{
    const int d = Phi.rows();
    Lags L{name, d, N, std::vector<double>(static_cast<size_t>(d) * d * N), std::vector<double>(2 * static_cast<size_t>(d) * d * N)};
    Mat G0 = Omega, A = Phi;  // Gamma(0) = sum_l Phi^l Omega Phi'^l by doubling
    // Before pass i, G0 holds the first 2^i terms and A is Phi^(2^i): one pass gives Omega + Phi
    // Omega Phi', the next gives four terms. After 40 passes even a root of 0.999 has decayed to
    // nothing. G0 must be updated before A is squared, or terms would be skipped.
    for (int i = 0; i < 40; ++i) {
        G0 = (G0 + A * G0 * A.transpose()).eval();
        A = (A * A).eval();
    }
    Mat Gk = G0;
    for (int k = 0; k < N; ++k) {
        put(L.g, d, k, Gk);
        // Gamma(k+1) = Phi Gamma(k), with Phi on the left, which fixes the convention that
        // Gamma(k) is the covariance of x_(t+k) with x_t.
        Gk = (Phi * Gk).eval();
    }
    second_direction(L);
    return L;
}

Lags vma2(int d, int N)
{
    Lags L{"vma2_d" + std::to_string(d), d, N, std::vector<double>(static_cast<size_t>(d) * d * N),
           std::vector<double>(2 * static_cast<size_t>(d) * d * N)};
    Mat Theta[3];
    for (int l = 0; l < 3; ++l) {
        Theta[l] = Mat(d, d);
        // Theta[0] is the identity plus a perturbation, so even the lag 0 coefficient mixes the
        // series.
        for (int r = 0; r < d; ++r)
            for (int c = 0; c < d; ++c) Theta[l](r, c) = (l == 0 && r == c ? 1.0 : 0.0) + 0.4 * std::sin(1.0 + r + 2.0 * c + 3.0 * l);
    }
    for (int k = 0; k < N; ++k) {
        Mat G = Mat::Zero(d, d);
        // Gamma(k) = sum_l Theta[l+k] Theta[l]'. For k = 1 this is Theta[1] Theta[0]' + Theta[2]
        // Theta[1]'; from k = 3 on the loop is empty and the lag is exactly zero.
        for (int l = 0; l + k < 3; ++l) G += Theta[l + k] * Theta[l].transpose();
        put(L.g, d, k, G);
    }
    second_direction(L);
    return L;
}

// Expands lags, or one direction of dg, into the full matrix with all series of one time adjacent:
// row t*d + a is series a at time t.
Matrix block_toeplitz(const double *g, int d, int N)
{
    Matrix T(d * N, d * N);
    for (int t = 0; t < N; ++t)
        for (int s = 0; s < N; ++s)
            for (int a = 0; a < d; ++a)
                for (int b = 0; b < d; ++b) {
                    // With d = 2, the entry for t = 0, s = 1, a = 0, b = 1 lies above the diagonal
                    // and reads g[4 + 1 + 0] = g[5], which is Gamma(1)(1, 0).
                    const int k = std::abs(t - s);
                    // Gamma(-k) = Gamma(k)'
                    const double v = t >= s ? g[static_cast<size_t>(k) * d * d + a + b * d]
                                            : g[static_cast<size_t>(k) * d * d + b + a * d];
                    T(t * d + a, s * d + b) = v;
                }
    return T;
}

std::vector<Lags> cases()
{
    std::vector<Lags> all;
    // Both lengths get the same five models. The forecast test uses just those of length 200, so
    // dropping that length would leave its loop with nothing to check.
    for (int N : {40, 200}) {
        Mat Phi(2, 2), Omega(2, 2);
        Phi << 0.5, 0.2, -0.1, 0.3;
        Omega << 1.0, 0.3, 0.3, 0.5;
        all.push_back(var1(Phi, Omega, N, "var1_0.5"));
        // The comma initializer fills by rows, so this Phi is upper triangular and its eigenvalues
        // are the diagonal, 0.95 and 0.6. The next one is lower triangular with 0.999 and 0.5.
        Phi << 0.95, 0.04, 0.0, 0.6;
        all.push_back(var1(Phi, Omega, N, "var1_0.95"));
        Phi << 0.999, 0.0, 0.3, 0.5;
        all.push_back(var1(Phi, Omega, N, "var1_0.999"));
        Mat Phi3(3, 3), Omega3 = Mat::Identity(3, 3);
        Phi3 << 0.9, 0.0, 0.0, -0.2, 0.7, 0.0, 0.05, 0.1, 0.99;  // eigenvalues 0.9, 0.7, 0.99
        Omega3(0, 1) = Omega3(1, 0) = 0.8;
        all.push_back(var1(Phi3, Omega3, N, "var1_d3_0.99"));
        all.push_back(vma2(3, N));
    }
    return all;
}

TEST(Joint, MatchesDenseBlockToeplitz)
{
    for (const Lags &L : cases()) {
        const int d = L.d, N = L.N, n = d * N;
        SCOPED_TRACE(L.name + " N=" + std::to_string(N));
        // A failed factorization here would mean that the test's own lags are no covariance, so it
        // stops before the library is called.
        const Matrix Sigma = block_toeplitz(L.g.data(), d, N);
        Eigen::LLT<Matrix> llt(Sigma);
        ASSERT_EQ(llt.info(), Eigen::Success);
        const double kappa = dense_reference::condition(Sigma);
        long double logdet = 0;
        // log det Sigma is twice the sum of the logs of the Cholesky diagonal.
        for (int i = 0; i < n; ++i) logdet += 2 * std::log(static_cast<long double>(llt.matrixL()(i, i)));
        const Matrix P = llt.solve(Matrix::Identity(n, n));
        const int k = 2;
        std::vector<double> e(static_cast<size_t>(n) * k);
        for (size_t i = 0; i < e.size(); ++i) e[i] = std::sin(0.37 * i) + 0.3 * std::cos(2.3 * i * i);
        long double ll = 0, grad[2] = {0, 0};
        Matrix S[2] = {block_toeplitz(L.dg.data(), d, N), block_toeplitz(L.dg.data() + static_cast<size_t>(d) * d * N, d, N)};
        std::vector<long double> solve_ref;
        // The k columns are independent samples of the same model, so likelihood and gradient add
        // up over them.
        for (int c = 0; c < k; ++c) {
            Vector y(n);  // time-major
            for (int t = 0; t < N; ++t)
                for (int a = 0; a < d; ++a) y(t * d + a) = e[static_cast<size_t>(c) * n + t + a * N];
            const Vector r = llt.solve(y);
            // The solve is compared for the first column only, and its reference is put back into
            // series-by-series order to match the library's output.
            if (c == 0)
                for (int a = 0; a < d; ++a)
                    for (int t = 0; t < N; ++t) solve_ref.push_back(r(t * d + a));
            ll += -0.5L * (n * std::log(2 * 3.14159265358979323846264L) + logdet + y.dot(r));
            // The gradient is (r'S r - tr(P S)) / 2 with r = P y. Both matrices are symmetric, so
            // the sum of the elementwise product is the trace.
            for (int i = 0; i < 2; ++i) grad[i] += 0.5L * (r.dot(S[i] * r) - P.cwiseProduct(S[i]).sum());
        }
        stationary::JointModel j;
        ASSERT_EQ(stationary::joint_model_create(j, L.g.data(), d, N, L.dg.data(), 2).error, StructuredError::none);
        double ll_j = 0, grad_j[2];
        std::vector<double> solved(n);
        ASSERT_EQ(stationary::joint_loglik(j, e.data(), k, &ll_j, grad_j).error, StructuredError::none);
        ASSERT_EQ(stationary::joint_solve(j, e.data(), solved.data()).error, StructuredError::none);
        double F_j[4];
        ASSERT_EQ(stationary::joint_fisher(j, k, F_j).error, StructuredError::none);
        stationary::joint_model_free(j);
        const Matrix PS[2] = {P * S[0], P * S[1]};
        long double F[4], fmax = 0;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                // Fisher information is k/2 tr(P S_a P S_b), and the transpose gives the trace
                // without a full product. For a = b = 0, P S_0 is the identity, so the entry is k
                // n / 2: 80 for d = 2, N = 40, k = 2.
                F[a + 2 * b] = 0.5L * k * PS[a].cwiseProduct(PS[b].transpose()).sum();
                fmax = std::max(fmax, std::fabs(F[a + 2 * b]));
            }
        const double unit = n * eps * kappa;
        double e_fisher = 0;
        // Measured against the largest entry, since an off-diagonal entry may be close to zero.
        for (int i = 0; i < 4; ++i) e_fisher = std::max(e_fisher, static_cast<double>(std::fabs(F_j[i] - F[i]) / fmax) / unit);
        // The terms of the log-likelihood can cancel, so k*n is added to keep the scale from
        // collapsing when the total is small.
        const double e_ll = static_cast<double>(std::fabs(ll_j - ll) / (std::fabs(ll) + k * n)) / unit;
        double e_grad = 0, e_solve = 0;
        long double smax = 0;
        for (auto v : solve_ref) smax = std::max(smax, std::fabs(v));
        for (int i = 0; i < 2; ++i)
            e_grad = std::max(e_grad, static_cast<double>(std::fabs(grad_j[i] - grad[i]) / (1 + std::fabs(grad[i]) + k * n)) / unit);
        for (int i = 0; i < n; ++i) e_solve = std::max(e_solve, static_cast<double>(std::fabs(solved[i] - solve_ref[i]) / smax) / unit);
        std::printf("%-14s d=%d N=%4d kappa=%8.2e  /(dN eps kappa): ll %7.1e grad %7.1e solve %7.1e fisher %7.1e\n",
                    L.name.c_str(), d, N, kappa, e_ll, e_grad, e_solve, e_fisher);
        EXPECT_LT(e_ll, 1.0);
        EXPECT_LT(e_grad, 1.0);
        EXPECT_LT(e_solve, 1.0);
        EXPECT_LT(e_fisher, 1.0);
    }
}

// Forecasts h steps ahead: the dense conditional means and covariances of
// the last h blocks given the first N, from the block Toeplitz covariance
// of N + h values.
TEST(Joint, ForecastsMatchDenseConditionals)
{
    const int h = 4;
    for (const Lags &all : cases()) {
        if (all.N != 200) continue;
        // The model sees the first 196 of 200 times. The remaining lags, 196 to 199, are handed to
        // the forecast as the lags ahead.
        const int d = all.d, N = all.N - h, n = d * N, dd = d * d;
        SCOPED_TRACE(all.name);
        const Matrix Full = block_toeplitz(all.g.data(), d, N + h);
        // Time-major order keeps the last h times in the trailing rows, so plain corner blocks
        // separate observed from future values.
        const Matrix Soo = Full.topLeftCorner(n, n), Sfo = Full.bottomLeftCorner(d * h, n);
        Eigen::LLT<Matrix> llt(Soo);
        const double kappa = dense_reference::condition(Soo);
        const int k = 2;
        std::vector<double> e(static_cast<size_t>(n) * k);
        for (size_t i = 0; i < e.size(); ++i) e[i] = std::cos(0.61 * i) + 0.2 * std::sin(1.7 * i * i);
        stationary::JointModel j;
        ASSERT_EQ(stationary::joint_model_create(j, all.g.data(), d, N, nullptr, 0).error, StructuredError::none);
        std::vector<double> f(static_cast<size_t>(h) * d * k), V(static_cast<size_t>(dd) * h);
        ASSERT_EQ(stationary::joint_forecast(j, all.g.data() + static_cast<size_t>(dd) * N, h, e.data(), k, f.data(), V.data()).error,
                  StructuredError::none);
        stationary::joint_model_free(j);
        // Schur complement: the covariance of the future values less the part explained by the
        // observed ones.
        const Matrix cond = Full.bottomRightCorner(d * h, d * h) - Sfo * llt.solve(Sfo.transpose());
        double e_f = 0, e_v = 0;
        long double vmax = cond.cwiseAbs().maxCoeff();
        for (int c = 0; c < k; ++c) {
            Vector y(n);
            for (int t = 0; t < N; ++t)
                for (int a = 0; a < d; ++a) y(t * d + a) = e[static_cast<size_t>(c) * n + t + a * N];
            const Vector mean = Sfo * llt.solve(y);
            const long double fmax = mean.cwiseAbs().maxCoeff();
            // Forecast means run over the horizon fastest, then series, then sample, while the
            // dense mean is ordered by series within each step.
            for (int l = 0; l < h; ++l)
                for (int a = 0; a < d; ++a)
                    e_f = std::max(e_f, static_cast<double>(std::fabs(f[l + (static_cast<size_t>(c) * d + a) * h] - mean(l * d + a)) / fmax));
        }
        for (int l = 0; l < h; ++l)
            for (int b = 0; b < d; ++b)
                for (int a = 0; a < d; ++a)
                    e_v = std::max(e_v, static_cast<double>(std::fabs(V[static_cast<size_t>(l) * dd + a + b * d] - cond(l * d + a, l * d + b)) / vmax));
        const double unit = n * eps * kappa;
        std::printf("%-14s forecasts /(dN eps kappa): mean %7.1e covariance %7.1e\n", all.name.c_str(), e_f / unit, e_v / unit);
        EXPECT_LT(e_f / unit, 1.0);
        EXPECT_LT(e_v / unit, 1.0);
    }
    // Lags ahead that break positive definiteness: Gamma(N) = 3 Gamma(0) for a white noise.
    const int d = 2, N = 5;
    std::vector<double> g(d * d * (N + 1), 0.0), e(d * N, 1.0), f(d), V(d * d);
    g[0] = g[3] = 1.0;
    // Conditioning the sixth value on the first gives I - (3I)(3I) = -8I. The model itself is
    // accepted, because its own lags 0 to 4 are those of white noise.
    g[d * d * N] = g[d * d * N + 3] = 3.0;
    stationary::JointModel j;
    ASSERT_EQ(stationary::joint_model_create(j, g.data(), d, N, nullptr, 0).error, StructuredError::none);
    const auto st = stationary::joint_forecast(j, g.data() + d * d * N, 1, e.data(), 1, f.data(), V.data());
    stationary::joint_model_free(j);
    EXPECT_EQ(st.error, StructuredError::not_positive_definite);
}

TEST(Joint, RefusesLagsThatAreNoCovariance)
{
    const int d = 2, N = 10;
    std::vector<double> g(d * d * N, 0.0);
    g[0] = g[3] = 1.0;
    stationary::JointModel j;
    // Gamma(0) not symmetric.
    g[1] = 0.3;
    // Gamma(0) gets 0.3 below the diagonal and 0.2 above it.
    g[2] = 0.2;
    EXPECT_EQ(stationary::joint_model_create(j, g.data(), d, N, nullptr, 0).error, StructuredError::inconsistent_lag_zero);
    g[2] = 0.3;
    // Lag 1 too strong for lag 0: the innovation variance of step 1 is indefinite.
    g[4] = 1.2;
    // Lag 0 is now valid, but the first series has variance 1 and lag 1 covariance 1.2. The first
    // diagonal entry of the step 1 innovation variance is 1 - 1.44/0.91, about -0.58, and detail
    // reports that step.
    g[7] = 0.1;
    auto st = stationary::joint_model_create(j, g.data(), d, N, nullptr, 0);
    EXPECT_EQ(st.error, StructuredError::not_positive_definite);
    EXPECT_EQ(st.detail, 1.0);
    // Gamma(0) itself indefinite.
    g[4] = 0.0;
    // Symmetric, so it gets past the symmetry check, but the eigenvalues are 2.5 and -0.5.
    g[1] = g[2] = 1.5;
    EXPECT_EQ(stationary::joint_model_create(j, g.data(), d, N, nullptr, 0).error, StructuredError::not_positive_definite);
    // g still holds the indefinite lag 0, so these calls also show that a bad size is reported
    // ahead of bad lags.
    EXPECT_EQ(stationary::joint_model_create(j, g.data(), 0, N, nullptr, 0).error, StructuredError::bad_size);
    EXPECT_EQ(stationary::joint_model_create(j, g.data(), d, 0, nullptr, 0).error, StructuredError::bad_size);
}

}  // namespace
