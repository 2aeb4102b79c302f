// The FFT wrapper against the direct sums, over lengths of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "core/fft.h"
#include "support/random_matrices.h"

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
const double pi = std::acos(-1.0);

bool smooth(uint64_t n)
{
    for (uint64_t p : {2u, 3u, 5u})
        while (n % p == 0) n /= p;
    return n == 1;
}

// fft_size gives a length the backend plans (FFTW: 2^a 3^b 5^c; Windows:
// powers of two), at least k and less than twice k, never smaller for a
// larger k, and the same when given one of its own lengths.
TEST(SuperfastFft, SizeIsASmoothLengthAtLeastK)
{
    uint32_t previous = 1;
    for (uint64_t k = 1; k < 5000; ++k) {
        const uint32_t L = core::fft_size(k);
        ASSERT_GE(L, k);
        ASSERT_LT(L, 2 * k + 1);
        ASSERT_TRUE(smooth(L)) << L;
        ASSERT_GE(L, previous);
        ASSERT_EQ(core::fft_size(L), L);
        core::FftPlan *plan = nullptr;
        if (L != previous || k == 1) {
            ASSERT_TRUE(core::fft_plan_create(L, &plan).ok) << L;
            core::fft_plan_destroy(plan);
        }
        previous = L;
    }
    EXPECT_EQ(core::fft_size(1u << 20), 1u << 20);
    EXPECT_EQ(core::fft_size(UINT64_C(1) << 33), 0u);
    EXPECT_EQ(core::fft_size(UINT64_MAX), 0u);
}

// FFTW's lengths up to 2^16 are 2^a 3^b 5^c with b <= 4, c <= 6, a >= b, c
// (the shapes FFTW_ESTIMATE transforms fast), the smallest such length >= k:
// e.g. not 2*3^9 = 39366, which the recursion of 10^7 asked for. Above 2^16
// only 2^a * {16, 18, 20, 24, 27, 30} / 16 (from 2^17 up, the lengths of
// shipped plans; so are their doubles).
TEST(SuperfastFft, SizeAvoidsLengthsOfFewTwosAndManyOddFactors)
{
    if (core::fft_size(3) == 4 && core::fft_size(5) == 8) return;  // powers of two only
    const uint64_t dense = UINT64_C(1) << 16;
    std::vector<uint64_t> allowed;
    for (uint64_t p5 = 1, c = 0; c <= 6; ++c, p5 *= 5)
        for (uint64_t p35 = p5, b = 0; b <= 4; ++b, p35 *= 3)
            for (uint64_t n = p35 << (b > c ? b : c); n <= dense; n *= 2) allowed.push_back(n);
    for (uint64_t octave = dense / 16; octave < (UINT64_C(1) << 28); octave *= 2)
        for (uint64_t s : {16, 18, 20, 24, 27, 30})
            if (octave * s > dense) allowed.push_back(octave * s);
    std::sort(allowed.begin(), allowed.end());
    for (uint64_t k : {UINT64_C(1), UINT64_C(3), UINT64_C(5), UINT64_C(7), UINT64_C(1000), UINT64_C(19531),
                       UINT64_C(78125), UINT64_C(156250), UINT64_C(250000), UINT64_C(1000000),
                       UINT64_C(5000000), UINT64_C(10000000), UINT64_C(20000000)}) {
        const uint64_t want = *std::lower_bound(allowed.begin(), allowed.end(), k);
        EXPECT_EQ(core::fft_size(k), want) << "k = " << k;
    }
    EXPECT_EQ(core::fft_size(65536), 65536u);
    EXPECT_EQ(core::fft_size(65537), 73728u);
    EXPECT_EQ(core::fft_size(78125), 81920u);
    EXPECT_EQ(core::fft_size(19531), 20000u);
    EXPECT_EQ(core::fft_size(131072), 131072u);
    EXPECT_EQ(core::fft_size(131073), 147456u);
    EXPECT_EQ(core::fft_size(1000000), 1048576u);
    EXPECT_EQ(core::fft_size(5000000), 5242880u);
}

// Forward against the direct DFT, inverse(forward(x)) = L*x.
TEST(SuperfastFft, ForwardIsTheDftAndInverseUndoesItTimesL)
{
    auto rng = testing_support::seeded_rng("SuperfastFft.Forward");
    for (uint32_t L : {1u, 2u, 3u, 4u, 5u, 8u, 15u, 16u, 17u, 32u, 64u, 100u, 243u, 1000u, 1024u}) {
        SCOPED_TRACE(testing::Message() << "L = " << L);
        core::FftPlan *plan = nullptr;
        const bool planned = core::fft_plan_create(L, &plan).ok;
        if (!planned && core::fft_size(L) != L) continue;  // the Windows backend: not its length
        ASSERT_TRUE(planned);
        ASSERT_EQ(core::fft_plan_length(plan), L);
        const uint64_t S = core::fft_spectrum_doubles(L);
        double *x = core::fft_alloc(L), *X = core::fft_alloc(S), *y = core::fft_alloc(L);
        for (uint32_t t = 0; t < L; ++t) x[t] = testing_support::uniform(rng, -1, 1);
        core::fft_forward(plan, x, X);
        double worst = 0;
        for (uint32_t k = 0; k <= L / 2; ++k) {
            double re = 0, im = 0;
            for (uint32_t t = 0; t < L; ++t) {
                const double w = 2 * pi * static_cast<double>((static_cast<uint64_t>(k) * t) % L) / L;
                re += x[t] * std::cos(w);
                im -= x[t] * std::sin(w);
            }
            worst = std::fmax(worst, std::hypot(X[2 * k] - re, X[2 * k + 1] - im));
        }
        EXPECT_LE(worst, 10.0 * L * eps);
        core::fft_inverse(plan, X, y);
        for (uint32_t t = 0; t < L; ++t) EXPECT_NEAR(y[t], L * x[t], 10.0 * L * eps);
        core::fft_free(y);
        core::fft_free(X);
        core::fft_free(x);
        core::fft_plan_destroy(plan);
    }
}

TEST(SuperfastFft, ConvolutionAndCorrelationAreTheDirectSums)
{
    auto rng = testing_support::seeded_rng("SuperfastFft.Convolution");
    for (auto [na, nb] : {std::pair<uint32_t, uint32_t>{1, 1}, {1, 7}, {13, 4}, {100, 100}, {257, 31}}) {
        SCOPED_TRACE(testing::Message() << na << " x " << nb);
        std::vector<double> a(na), b(nb), c(na + nb - 1), r(na);
        for (double &v : a) v = testing_support::uniform(rng, -1, 1);
        for (double &v : b) v = testing_support::uniform(rng, -1, 1);
        ASSERT_TRUE(core::fft_convolve(a.data(), na, b.data(), nb, c.data()).ok);
        for (uint32_t k = 0; k < na + nb - 1; ++k) {
            double s = 0;
            for (uint32_t t = 0; t < nb; ++t)
                if (k >= t && k - t < na) s += a[k - t] * b[t];
            EXPECT_NEAR(c[k], s, 20.0 * (na + nb) * eps);
        }
        ASSERT_TRUE(core::fft_correlate(a.data(), na, b.data(), nb, r.data()).ok);
        for (uint32_t k = 0; k < na; ++k) {
            double s = 0;
            for (uint32_t t = 0; t < nb && t + k < na; ++t) s += a[t + k] * b[t];
            EXPECT_NEAR(r[k], s, 20.0 * (na + nb) * eps);
        }
    }
}

// Plans made and used from several threads at once (the planner is locked).
TEST(SuperfastFft, PlansFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &ok] {
            int good = 1;
            for (int rep = 0; rep < 50; ++rep) {
                const uint32_t n = 10 + 7 * i + rep;
                std::vector<double> a(n, 1.0), c(2 * n - 1);
                good &= core::fft_convolve(a.data(), n, a.data(), n, c.data()).ok;
                good &= std::fabs(c[n - 1] - n) < 1e-9 * n;
            }
            ok[i] = good;
        });
    for (auto &t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ok[i], 1) << "thread " << i;
}

}  // namespace

namespace {

// Twiddles within an ulp or two of the long double values, and the phase
// shift they give: the spectrum of z^d p(1/z) is W^(d*k mod L) conj(P[k]).
TEST(SuperfastFft, TwiddlesShiftASpectrumToItsReversal)
{
    auto rng = testing_support::seeded_rng("SuperfastFft.Twiddles");
    for (uint32_t L : {1u, 2u, 3u, 8u, 15u, 16u, 100u, 243u, 1024u, 76800u}) {
        SCOPED_TRACE(testing::Message() << "L = " << L);
        std::vector<double> w(core::fft_spectrum_doubles(L));
        core::fft_twiddles(L, w.data());
        for (uint32_t k = 0; k <= L / 2; ++k) {
            const long double a = 2 * 3.14159265358979323846264338327950288L * k / L;
            EXPECT_NEAR(w[2 * k], static_cast<double>(std::cos(a)), 2 * eps);
            EXPECT_NEAR(w[2 * k + 1], static_cast<double>(-std::sin(a)), 2 * eps);
        }
        core::FftPlan *plan = nullptr;
        if (!core::fft_plan_create(L, &plan).ok) continue;  // not a power of two (Windows backend)
        const uint64_t S = core::fft_spectrum_doubles(L);
        const uint32_t d = L / 2;
        double *x = core::fft_alloc(L), *P = core::fft_alloc(S), *R = core::fft_alloc(S);
        for (uint32_t t = 0; t < L; ++t) x[t] = t <= d ? testing_support::uniform(rng, -1, 1) : 0.0;
        core::fft_forward(plan, x, P);
        for (uint32_t t = 0; t <= d / 2; ++t) std::swap(x[t], x[d - t]);
        core::fft_forward(plan, x, R);
        uint64_t j = 0;
        for (uint32_t k = 0; k <= L / 2; ++k, j = (j + d) % L) {
            const bool low = 2 * j <= L;
            const double wr = w[2 * (low ? j : L - j)], wi = (low ? 1 : -1) * w[2 * (low ? j : L - j) + 1];
            EXPECT_NEAR(R[2 * k], wr * P[2 * k] + wi * P[2 * k + 1], 20.0 * L * eps);
            EXPECT_NEAR(R[2 * k + 1], wi * P[2 * k] - wr * P[2 * k + 1], 20.0 * L * eps);
        }
        core::fft_free(R);
        core::fft_free(P);
        core::fft_free(x);
        core::fft_plan_destroy(plan);
    }
}

}  // namespace
