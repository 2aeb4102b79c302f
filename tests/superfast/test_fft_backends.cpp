// The Windows FFT backend (core/fft_radix2.cpp) against a long double FFT and
// against FFTW, at every power of two up to 2^20:
//   ||X - X_ref||_2 <= c * log2(L) * eps * ||X_ref||_2,   c = 1,
// for the forward transform of uniform data, each backend, and
//   ||inverse(forward(x)) - L x||_2 <= 2c * log2(L) * eps * L ||x||_2.
// The inverse alone, of the reference spectrum: within (log2(L) + 1) eps,
// each backend; a second plan gives the forward's bits again. (Measured on
// this data: c = 0.15 for radix 4, 0.14 for FFTW, 0.08 for the round trip.)
// From 2^19 on the Windows backend splits the transform into rows and columns
// (four steps) with a buffer of the call: up to 2^23 against FFTW, and
// without the buffer (its malloc refused) the same bits.
// A transform of accurate
// twiddles has an error bound proportional to log2(L) eps; the bound holds
// the radix-4 passes, the split of the real transform and the twiddle table.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "alloc_control.h"
#include "core/fft.h"
#include "radix2_beside_fftw.h"
#include "support/random_matrices.h"

namespace {

using LD = long double;
using ComplexLD = std::complex<LD>;
constexpr double eps = std::numeric_limits<double>::epsilon();

// In-place radix-2 FFT in long double (64-bit significands), twiddles from
// cosl and sinl of 2*pi*k/n reduced exactly.
void long_double_fft(std::vector<ComplexLD> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    const LD pi = 3.141592653589793238462643383279502884L;
    for (size_t len = 2; len <= n; len *= 2) {
        std::vector<ComplexLD> w(len / 2);
        for (size_t k = 0; k < len / 2; ++k)
            w[k] = ComplexLD(std::cos(2 * pi * k / len), -std::sin(2 * pi * k / len));
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const ComplexLD u = a[i + k], v = a[i + k + len / 2] * w[k];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// ||X - R||_2 / ||R||_2 over the half spectrum.
double spectrum_error(const double *X, const std::vector<ComplexLD> &R, uint32_t L)
{
    LD num = 0, den = 0;
    for (uint32_t k = 0; k <= L / 2; ++k) {
        const LD dr = X[2 * k] - R[k].real(), di = X[2 * k + 1] - R[k].imag();
        num += dr * dr + di * di;
        den += std::norm(R[k]);
    }
    return static_cast<double>(std::sqrt(num / den));
}

TEST(SuperfastFftBackends, RadixFourAndFftwWithinLogLengthTimesEps)
{
    auto rng = testing_support::seeded_rng("SuperfastFftBackends");
    double worst_radix = 0, worst_fftw = 0, worst_round_trip = 0;
    for (uint32_t p = 1; p <= 20; ++p) {
        const uint32_t L = UINT32_C(1) << p;
        SCOPED_TRACE(testing::Message() << "L = " << L);
        const uint64_t S = core::fft_spectrum_doubles(L);
        double *x = core::fft_alloc(L), *X = core::fft_alloc(S), *Y = core::fft_alloc(S);
        double *y = core::fft_alloc(L);
        std::vector<ComplexLD> ref(L);
        LD norm_x = 0;
        for (uint32_t t = 0; t < L; ++t) {
            x[t] = testing_support::uniform(rng, -1, 1);
            ref[t] = x[t];
            norm_x += static_cast<LD>(x[t]) * x[t];
        }
        long_double_fft(ref);

        radix2_beside_fftw::Plan *radix = radix2_beside_fftw::plan_create(L);
        ASSERT_NE(radix, nullptr);
        core::FftPlan *fftw = nullptr;
        ASSERT_TRUE(core::fft_plan_create(L, &fftw).ok);
        radix2_beside_fftw::forward(radix, x, X);
        core::fft_forward(fftw, x, Y);
        const double bound = p * eps;
        const double e_radix = spectrum_error(X, ref, L), e_fftw = spectrum_error(Y, ref, L);
        EXPECT_LE(e_radix, bound);
        EXPECT_LE(e_fftw, bound);
        worst_radix = std::fmax(worst_radix, e_radix / bound);
        worst_fftw = std::fmax(worst_fftw, e_fftw / bound);
        std::printf("L = 2^%u: ||X - X_ref|| / ||X_ref|| = %.3f eps (radix 4), %.3f eps (FFTW)\n", p,
                    e_radix / eps, e_fftw / eps);

        // A second plan of the same length gives the same bits (every table
        // entry is set, nothing depends on the heap's state).
        radix2_beside_fftw::Plan *again = radix2_beside_fftw::plan_create(L);
        ASSERT_NE(again, nullptr);
        double *Z = core::fft_alloc(S);
        radix2_beside_fftw::forward(again, x, Z);
        EXPECT_EQ(std::memcmp(Z, X, S * sizeof(double)), 0);

        // The inverse alone, of the reference spectrum rounded to doubles:
        // within (log2(L) + 1) eps * L ||x|| of L x (the rounding of the
        // spectrum adds one eps), each backend.
        for (int backend = 0; backend < 2; ++backend) {
            for (uint32_t k = 0; k <= L / 2; ++k) {
                Z[2 * k] = static_cast<double>(ref[k].real());
                Z[2 * k + 1] = static_cast<double>(ref[k].imag());
            }
            if (backend == 0)
                radix2_beside_fftw::inverse(again, Z, y);
            else
                core::fft_inverse(fftw, Z, y);
            LD err = 0;
            for (uint32_t t = 0; t < L; ++t) {
                const LD d = y[t] - static_cast<LD>(L) * x[t];
                err += d * d;
            }
            EXPECT_LE(static_cast<double>(std::sqrt(err / norm_x) / L), (p + 1) * eps)
                << (backend == 0 ? "radix 4" : "FFTW") << " inverse";
        }
        core::fft_free(Z);
        radix2_beside_fftw::plan_destroy(again);

        radix2_beside_fftw::inverse(radix, X, y);
        LD num = 0;
        for (uint32_t t = 0; t < L; ++t) {
            const LD d = y[t] - static_cast<LD>(L) * x[t];
            num += d * d;
        }
        const double e_round_trip = static_cast<double>(std::sqrt(num / norm_x) / L);
        EXPECT_LE(e_round_trip, 2 * bound);
        worst_round_trip = std::fmax(worst_round_trip, e_round_trip / (2 * bound));

        core::fft_plan_destroy(fftw);
        radix2_beside_fftw::plan_destroy(radix);
        core::fft_free(y);
        core::fft_free(Y);
        core::fft_free(X);
        core::fft_free(x);
    }
    std::printf("largest error over log2(L) eps: radix 4 %.2f, FFTW %.2f; round trip over "
                "2 log2(L) eps: %.2f\n", worst_radix, worst_fftw, worst_round_trip);
}

// ||X - Y||_2 / ||Y||_2 over the half spectrum.
double spectrum_difference(const double *X, const double *Y, uint32_t L)
{
    LD num = 0, den = 0;
    for (uint64_t k = 0; k < core::fft_spectrum_doubles(L); ++k) {
        const LD d = static_cast<LD>(X[k]) - Y[k];
        num += d * d;
        den += static_cast<LD>(Y[k]) * Y[k];
    }
    return static_cast<double>(std::sqrt(num / den));
}

TEST(SuperfastFftBackends, FourStepLengthsAgreeWithFftwAndNeedNoBuffer)
{
    auto rng = testing_support::seeded_rng("SuperfastFftBackendsFourStep");
    // Rows and columns 512 x 512, 1024 x 1024, 4096 x 1024 (columns at most 1024).
    for (uint32_t p : {19u, 21u, 23u}) {
        const uint32_t L = UINT32_C(1) << p;
        SCOPED_TRACE(testing::Message() << "L = 2^" << p);
        const uint64_t S = core::fft_spectrum_doubles(L);
        double *x = core::fft_alloc(L), *X = core::fft_alloc(S), *Y = core::fft_alloc(S);
        double *Z = core::fft_alloc(S), *y = core::fft_alloc(L), *z = core::fft_alloc(L);
        ASSERT_TRUE(x && X && Y && Z && y && z);
        for (uint32_t t = 0; t < L; ++t) x[t] = testing_support::uniform(rng, -1, 1);
        radix2_beside_fftw::Plan *radix = radix2_beside_fftw::plan_create(L);
        core::FftPlan *fftw = nullptr;
        ASSERT_NE(radix, nullptr);
        ASSERT_TRUE(core::fft_plan_create(L, &fftw).ok);
        radix2_beside_fftw::forward(radix, x, X);
        core::fft_forward(fftw, x, Y);
        // Each within about 0.15 log2(L) eps of the exact spectrum (above).
        EXPECT_LE(spectrum_difference(X, Y, L), 0.5 * p * eps);

        std::memcpy(Y, X, S * sizeof(double));
        radix2_beside_fftw::inverse(radix, Y, y);
        LD num = 0, den = 0;
        for (uint32_t t = 0; t < L; ++t) {
            const LD d = y[t] - static_cast<LD>(L) * x[t];
            num += d * d;
            den += static_cast<LD>(L) * x[t] * L * x[t];
        }
        EXPECT_LE(static_cast<double>(std::sqrt(num / den)), p * eps) << "round trip";

        if (alloc_control::available()) {
            alloc_control::open(alloc_control::Window{1, UINT64_MAX});
            radix2_beside_fftw::forward(radix, x, Z);
            std::memcpy(Y, X, S * sizeof(double));
            const bool forward_refused = alloc_control::close().failed;
            alloc_control::open(alloc_control::Window{1, UINT64_MAX});
            radix2_beside_fftw::inverse(radix, Y, z);
            const bool inverse_refused = alloc_control::close().failed;
            EXPECT_TRUE(forward_refused && inverse_refused);
            EXPECT_EQ(std::memcmp(Z, X, S * sizeof(double)), 0) << "forward without its buffer";
            EXPECT_EQ(std::memcmp(z, y, L * sizeof(double)), 0) << "inverse without its buffer";
        }
        core::fft_plan_destroy(fftw);
        radix2_beside_fftw::plan_destroy(radix);
        for (double *b : {x, X, Y, Z, y, z}) core::fft_free(b);
    }
}

}  // namespace
