// The model's accuracy against 60-digit references (mpmath, N = 50 .. 400,
// tests/octave/likelihood_reference.txt), beside a fixed Cholesky
// factorization's error on the same doubles; the __float128 reference of
// high_precision.h validated on the same cases.
#include <gtest/gtest.h>

#include <cstdio>

#include "accuracy_support.h"
#include "high_precision.h"
#include "large_cases.h"

using namespace accuracy;
using stationary::FisherConvolution;
using stationary::ModelOptions;
using stationary::ModelRoute;

namespace {

constexpr double eps = 2.220446049250313e-16;

model_cases::Covariance covariance_of(const FileCase &f)
{
    model_cases::Covariance c;
    c.name = f.name;
    c.acf = f.doubles("acf");
    c.N = static_cast<uint32_t>(c.acf.size());
    c.p = 2;
    c.dacf = f.doubles("dacf1");
    const std::vector<double> d2 = f.doubles("dacf2");
    c.dacf.insert(c.dacf.end(), d2.begin(), d2.end());
    return c;
}

TEST(StationaryAccuracy, WithinTenTimesFixedCholeskyAgainstSixtyDigits)
{
    const auto cases = read_cases(MEXSCHUR_SOURCE_DIR "/tests/octave/likelihood_reference.txt");
    ASSERT_GE(cases.size(), 14u);
    std::printf("\n%-26s %4s %8s | %-17s | %-17s | %-26s | %-17s | %s\n", "case", "N", "cond",
                "log-lik: ours chol", "gradient: ours chol", "Fisher: fft direct chol",
                "superfast: ll grad", "quad ref: ll grad F");
    for (const FileCase &f : cases) {
        const model_cases::Covariance c = covariance_of(f);
        const std::vector<double> x = f.doubles("x");
        const long double ll = f.values.at("loglik")[0];
        const std::vector<long double> grad = f.values.at("grad"), F3 = f.values.at("fisher");
        const std::vector<long double> F = {F3[0], F3[1], F3[1], F3[2]};
        const Computed fft = compute(c, x.data(), {ModelRoute::automatic, 512, FisherConvolution::fft});
        const Computed direct = compute(c, x.data(), {ModelRoute::automatic, 512, FisherConvolution::direct});
        const Computed sf = compute(c, x.data(), {ModelRoute::superfast, 512, FisherConvolution::fft});
        ASSERT_TRUE(fft.ok && direct.ok && sf.ok) << f.name;
        const auto chol = high_precision::cholesky(c, x.data());
#ifndef _WIN32
        const auto hp = high_precision::reference<high_precision::quad>(c, x.data());
#else
        // 32-bit MinGW's malloc aligns to 8 bytes, __float128 vectors need 16:
        // the reference is validated on the other targets.
        high_precision::Values<long double> hp;
        hp.ll = ll;
        hp.grad.assign(grad.begin(), grad.end());
        hp.fisher.assign(F.begin(), F.end());
#endif
        const double err[6] = {relative(fft.ll, ll), relative(fft.grad, grad), relative(fft.fisher, F),
                               relative(direct.fisher, F), relative(sf.ll, ll), relative(sf.grad, grad)};
        const double errc[3] = {relative(chol.ll, ll), relative(chol.grad, grad), relative(chol.fisher, F)};
        const double errq[3] = {relative(static_cast<long double>(hp.ll), ll),
                                relative(std::vector<long double>(hp.grad.begin(), hp.grad.end()), grad),
                                relative(std::vector<long double>(hp.fisher.begin(), hp.fisher.end()), F)};
        const double floor = eps;  // where chol is exact by luck
        const int which[6] = {0, 1, 2, 2, 0, 1};
        std::string note;
        for (int i = 0; i < 6; ++i) {
            const double target = 10 * std::max(errc[which[i]], floor);
            EXPECT_LE(err[i], target) << f.name << " N=" << c.N << " quantity " << i;
            if (err[i] > target) note += " [" + std::to_string(i) + "] " + std::to_string(err[i] / target) + "x";
        }
        // The quad reference: far below Cholesky's error.
        for (int i = 0; i < 3; ++i) EXPECT_LE(errq[i], 0.01 * std::max(errc[i], floor)) << f.name << " quad " << i;
        std::printf("%-26s %4u %8.1Le | %8.1e %8.1e | %8.1e %8.1e | %8.1e %8.1e %8.1e | %8.1e %8.1e | %8.1e %8.1e %8.1e%s\n",
                    f.name.c_str(), c.N, f.values.at("cond")[0], err[0], errc[0], err[1], errc[1], err[2],
                    err[3], errc[2], err[4], err[5], errq[0], errq[1], errq[2], note.c_str());
    }
}

// At N = 2000 (and 8000 where the file has it): the superfast route
// (automatic above N = 512) and the schur route, against the stored
// high-precision values and the fixed Cholesky's stored errors
// (make_large_reference writes them).
TEST(StationaryAccuracy, LargeOrdersWithinTenTimesFixedCholesky)
{
    const auto cases = read_cases(MEXSCHUR_SOURCE_DIR "/tests/stationary/large_reference.txt");
    ASSERT_GE(cases.size(), 6u);
    std::printf("\n%-26s %5s | %-26s | %-26s | %-26s\n", "case", "N", "log-lik: auto schur chol",
                "gradient: auto schur chol", "Fisher: auto direct chol");
    for (const FileCase &f : cases) {
        const uint32_t N = static_cast<uint32_t>(f.values.at("N")[0]);
        const model_cases::Covariance c = large_cases::make(f.name, N);
        const std::vector<double> x = large_cases::data(N);
        EXPECT_EQ(large_cases::inputs_hash(c, x), f.inputs) << f.name << ": the doubles moved";
        const long double ll = f.values.at("loglik")[0];
        const std::vector<long double> &grad = f.values.at("grad"), &F = f.values.at("fisher");
        const std::vector<double> errc = f.doubles("chol_error");
        const Computed aut = compute(c, x.data(), {ModelRoute::automatic, 512, FisherConvolution::fft});
        const Computed sch = compute(c, x.data(), {ModelRoute::schur, 512, FisherConvolution::direct});
        ASSERT_TRUE(aut.ok && sch.ok) << f.name;
        const double err[3] = {relative(aut.ll, ll), relative(aut.grad, grad), relative(aut.fisher, F)};
        const double errs[3] = {relative(sch.ll, ll), relative(sch.grad, grad), relative(sch.fisher, F)};
        std::string note;
        for (int i = 0; i < 3; ++i) {
            const double target = 10 * std::max(errc[i], eps);
            EXPECT_LE(err[i], target) << f.name << " N=" << N << " quantity " << i;
            if (err[i] > target) note += " [" + std::to_string(i) + "] " + std::to_string(err[i] / target) + "x";
        }
        std::printf("%-26s %5u | %8.1e %8.1e %8.1e | %8.1e %8.1e %8.1e | %8.1e %8.1e %8.1e%s\n", f.name.c_str(), N,
                    err[0], errs[0], errc[0], err[1], errs[1], errc[1], err[2], errs[2], errc[2], note.c_str());
    }
}

// A parameter whose S is alpha Sigma but for lag 0 (acf_0 = 3, S's lag 0 is 1,
// its other lags alpha acf exactly with alpha = fl(1/3)): S - alpha Sigma is
// (1 - 3 alpha) I, a lag-0 remainder alone, beside an ordinary parameter
// (dacf_k = k acf_k). Against Eigen (Sigma's condition is below 5), term by
// term and by FFT.
TEST(StationaryAccuracy, LagZeroRemainderAloneAgainstDense)
{
    for (uint32_t N : {100u, 520u}) {
        model_cases::Covariance c;
        c.N = N;
        c.p = 2;
        c.acf.resize(N);
        c.dacf.resize(2 * static_cast<size_t>(N));
        const double alpha = 1.0 / 3.0;
        for (uint32_t k = 0; k < N; ++k) {
            c.acf[k] = k == 0 ? 3.0 : std::ldexp(1.0, -static_cast<int>(k));
            c.dacf[k] = k == 0 ? 1.0 : alpha * c.acf[k];
            c.dacf[N + k] = k * c.acf[k];
        }
        const std::vector<double> x = model_cases::data(N, 1);
        const auto ref = model_cases::dense<double>(c, x.data(), 1, nullptr, nullptr, false);
        const Computed got = compute(c, x.data(), {ModelRoute::automatic, 512, FisherConvolution::fft});
        ASSERT_TRUE(got.ok) << N;
        EXPECT_LE(relative(got.fisher, ref.fisher), 1e-13) << N;
    }
}

}  // namespace
