// The long transforms' plans: those shipped as wisdom and FFTW_ESTIMATE's
// fallback are right against the direct sums, give the same bits on every call,
// after the planner is rebuilt and in a fresh process, on every buffer of
// fft_alloc's alignment the engine hands them, and leave the other lengths'
// plans as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/fft.h"

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

struct LengthCase {
    uint32_t L;
    bool shipped;  // a plan of the shipped wisdom where the CPU has AVX
};

// fft_size's lengths of 2^17 and up are shipped; 160000 (2^8 * 5^4, not one
// of fft_size's) and 2 * 65537 are not: FFTW_ESTIMATE plans them.
const LengthCase length_cases[] = {
    {4096, false}, {131072, true}, {147456, true}, {221184, true}, {393216, true},
    {160000, false}, {131074, false},
};

bool cpu_runs_the_wisdom()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

// A fixed input, the same in every process.
void fill(double *x, uint32_t L)
{
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (uint32_t t = 0; t < L; ++t) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        x[t] = static_cast<double>(s >> 11) * 0x1p-53 - 0.5;
    }
}

// FNV-1a of the bits of forward(x) followed by inverse(forward(x)).
uint64_t digest(const double *a, uint64_t count, uint64_t h = 1469598103934665603ull)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(a);
    for (uint64_t i = 0; i < 8 * count; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Transforms of one length, with its plan made afresh for the call (a kept
// plan comes back as it was made).
struct Transforms {
    bool shipped = false;
    uint64_t bits = 0;
    std::vector<double> X, y;  // forward(x), inverse(forward(x))
};

Transforms transform(uint32_t L, const double *x, double *X, double *y)
{
    Transforms r;
    core::FftPlan *plan = nullptr;
    if (!core::fft_plan_create(L, &plan).ok) return r;
    r.shipped = core::fft_plan_shipped(plan);
    const uint64_t S = core::fft_spectrum_doubles(L);
    core::fft_forward(plan, x, X);
    r.X.assign(X, X + S);
    core::fft_inverse(plan, X, y);
    r.y.assign(y, y + L);
    r.bits = digest(y, L, digest(r.X.data(), S));
    core::fft_plan_destroy(plan);
    return r;
}

// The digests of every case on fresh buffers, one line each.
std::string case_digests()
{
    std::string out;
    for (const LengthCase &c : length_cases) {
        double *x = core::fft_alloc(c.L), *y = core::fft_alloc(c.L);
        double *X = core::fft_alloc(core::fft_spectrum_doubles(c.L));
        fill(x, c.L);
        const Transforms r = transform(c.L, x, X, y);
        char line[64];
        std::snprintf(line, sizeof line, "%u %d %016llx\n", c.L, r.shipped ? 1 : 0,
                      static_cast<unsigned long long>(r.bits));
        out += line;
        core::fft_free(X);
        core::fft_free(y);
        core::fft_free(x);
    }
    return out;
}

// Run by the fresh process of SameBitsInAFreshProcess only.
TEST(SuperfastFftPlans, DISABLED_PrintDigests) { std::fputs(case_digests().c_str(), stdout); }

// Forward against the direct sums at a few bins (long double, the angle
// reduced exactly), inverse(forward(x)) = L x, the input left as it was; the
// plan shipped exactly where the wisdom covers the length and the CPU runs it.
TEST(SuperfastFftPlans, ShippedAndFallbackPlansAreTheTransform)
{
    for (const LengthCase &c : length_cases) {
        SCOPED_TRACE(testing::Message() << "L = " << c.L);
        const uint32_t L = c.L;
        std::vector<double> x0(L);
        fill(x0.data(), L);
        double *x = core::fft_alloc(L), *y = core::fft_alloc(L);
        double *X = core::fft_alloc(core::fft_spectrum_doubles(L));
        std::memcpy(x, x0.data(), sizeof(double) * L);
        const Transforms r = transform(L, x, X, y);
        ASSERT_FALSE(r.X.empty());
        EXPECT_EQ(r.shipped, c.shipped && cpu_runs_the_wisdom());
        EXPECT_EQ(std::memcmp(x, x0.data(), sizeof(double) * L), 0) << "forward changed its input";
        double norm = 0;
        for (uint32_t t = 0; t < L; ++t) norm += x0[t] * x0[t];
        norm = std::sqrt(norm);
        const double bound = 2.0 * std::log2(static_cast<double>(L)) * eps * norm;
        const long double two_pi = 6.283185307179586476925286766559L;
        for (uint32_t k : {0u, 1u, 7u, L / 3, L / 2 - 1, L / 2}) {
            long double re = 0, im = 0;
            for (uint32_t t = 0; t < L; ++t) {
                const long double w = two_pi * static_cast<long double>((static_cast<uint64_t>(k) * t) % L) / L;
                re += x0[t] * std::cos(w);
                im -= x0[t] * std::sin(w);
            }
            EXPECT_LE(std::hypot(static_cast<double>(r.X[2 * k] - re), static_cast<double>(r.X[2 * k + 1] - im)),
                      bound)
                << "bin " << k;
        }
        double worst = 0;
        for (uint32_t t = 0; t < L; ++t) worst = std::fmax(worst, std::fabs(r.y[t] - L * x0[t]));
        EXPECT_LE(worst, 4.0 * std::log2(static_cast<double>(L)) * eps * L);
        core::fft_free(X);
        core::fft_free(y);
        core::fft_free(x);
    }
}

// The same bits from a kept plan, from a plan made again after the planner and
// the table are freed (wisdom imported anew), and on buffers at other 64-byte
// offsets of one block, as the engine's scratch stack hands them out.
TEST(SuperfastFftPlans, SameBitsOnEveryCallAndBuffer)
{
    for (const LengthCase &c : length_cases) {
        SCOPED_TRACE(testing::Message() << "L = " << c.L);
        const uint32_t L = c.L;
        const uint64_t S = core::fft_spectrum_doubles(L);
        double *x = core::fft_alloc(L), *y = core::fft_alloc(L), *X = core::fft_alloc(S);
        fill(x, L);
        const Transforms first = transform(L, x, X, y);
        const Transforms kept = transform(L, x, X, y);
        core::fft_release_planner();
        const Transforms again = transform(L, x, X, y);
        EXPECT_EQ(kept.bits, first.bits);
        EXPECT_EQ(again.bits, first.bits);
        EXPECT_EQ(again.shipped, first.shipped);
        // One block: x at 8 doubles in, X and y after it, each on 64 bytes.
        const uint64_t pad = (L + 7) / 8 * 8;
        double *block = core::fft_alloc(8 + pad + (S + 7) / 8 * 8 + pad + 8);
        double *bx = block + 8, *bX = bx + pad, *by = bX + (S + 7) / 8 * 8 + 8;
        std::memcpy(bx, x, sizeof(double) * L);
        const Transforms shifted = transform(L, bx, bX, by);
        EXPECT_EQ(shifted.bits, first.bits);
        core::fft_free(block);
        core::fft_free(X);
        core::fft_free(y);
        core::fft_free(x);
    }
}

// A shipped plan leaves FFTW_ESTIMATE's plans of the other lengths alone: the
// wisdom is forgotten after it, so they plan as if it had never been there.
TEST(SuperfastFftPlans, OtherLengthsPlanAsWithoutTheWisdom)
{
    const uint32_t small = 8192, covered = 262144;
    double *x = core::fft_alloc(covered), *y = core::fft_alloc(covered);
    double *X = core::fft_alloc(core::fft_spectrum_doubles(covered));
    fill(x, covered);
    core::fft_release_planner();
    const Transforms before = transform(small, x, X, y);
    core::fft_release_planner();
    const Transforms big = transform(covered, x, X, y);
    EXPECT_EQ(big.shipped, cpu_runs_the_wisdom());
    const Transforms after = transform(small, x, X, y);
    EXPECT_FALSE(after.shipped);
    EXPECT_EQ(after.bits, before.bits);
    core::fft_free(X);
    core::fft_free(y);
    core::fft_free(x);
}

// A fresh process of this program gives every case's bits again.
TEST(SuperfastFftPlans, SameBitsInAFreshProcess)
{
    const std::string here = case_digests();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string command = std::string("'") + self +
        "' --gtest_also_run_disabled_tests --gtest_filter=SuperfastFftPlans.DISABLED_PrintDigests";
    std::FILE *child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string out;
    char line[256];
    while (std::fgets(line, sizeof line, child))
        if (line[0] >= '0' && line[0] <= '9') out += line;
    EXPECT_EQ(pclose(child), 0);
    EXPECT_EQ(out, here);
}

}  // namespace
