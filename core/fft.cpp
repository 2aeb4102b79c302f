// The real-data FFT of fft.h over FFTW 3 or, with MEXSCHUR_FFT_EIGEN, over
// Eigen's kissfft.
#include "fft.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#ifdef MEXSCHUR_FFT_EIGEN
#include <complex>
#include <new>
#include <unsupported/Eigen/FFT>
#else
#include <fftw3.h>
#include <pthread.h>
#endif

namespace core {

namespace {

// Buffers are aligned to 64 bytes (more than any SIMD width FFTW plans for),
// so that every buffer of fft_alloc has the alignment the plans were made
// with. The offset to the block malloc gave sits in the byte before.
constexpr uintptr_t fft_alignment = 64;

uint64_t checked_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

double *fft_alloc(uint64_t count)
{
    const uint64_t bytes = checked_add(doubles_to_bytes(count), fft_alignment);
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return nullptr;
    unsigned char *raw = static_cast<unsigned char *>(malloc(static_cast<size_t>(bytes)));
    if (!raw) return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (base + fft_alignment) & ~(fft_alignment - 1);
    unsigned char *p = reinterpret_cast<unsigned char *>(aligned);
    p[-1] = static_cast<unsigned char>(aligned - base);  // 1 .. 64
    return reinterpret_cast<double *>(p);
}

void fft_free(double *p)
{
    if (!p) return;
    unsigned char *q = reinterpret_cast<unsigned char *>(p);
    free(q - q[-1]);
}

uint32_t fft_size(uint64_t k)
{
    if (k <= 1) return 1;
    uint64_t best = UINT64_MAX;
    for (uint64_t p5 = 1; p5 < 2 * k; p5 *= 5)
        for (uint64_t p35 = p5; p35 < 2 * k; p35 *= 3) {
            uint64_t n = p35;
            while (n < k) n *= 2;
            if (n < best) best = n;
        }
    return best > UINT32_MAX ? 0 : static_cast<uint32_t>(best);
}

#ifdef MEXSCHUR_FFT_EIGEN

struct FftPlan {
    uint32_t L;
    Eigen::FFT<double> fft;
};

// Eigen's FFT keeps its twiddles and work arrays in std::vector and std::map:
// a plan executes on one thread at a time, and its own allocations are the
// C++ library's (not reported as a status).
ScratchStatus fft_plan_create(uint32_t L, FftPlan **plan)
{
    *plan = nullptr;
    if (L == 0 || L > INT32_MAX) return scratch_failed(doubles_to_bytes(L));  // Eigen's sizes are int
    void *memory = malloc(sizeof(FftPlan));
    if (!memory) return scratch_failed(sizeof(FftPlan));
    FftPlan *p = new (memory) FftPlan{L, Eigen::FFT<double>()};
    p->fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    p->fft.SetFlag(Eigen::FFT<double>::Unscaled);
    *plan = p;
    return scratch_ok();
}

void fft_plan_destroy(FftPlan *plan)
{
    if (!plan) return;
    plan->~FftPlan();
    free(plan);
}

// Lengths 1 and 2 directly: kissfft does not factor them.
void fft_forward(const FftPlan *plan, const double *in, double *out)
{
    if (plan->L <= 2) {
        out[0] = plan->L == 1 ? in[0] : in[0] + in[1];
        out[1] = 0.0;
        if (plan->L == 2) {
            out[2] = in[0] - in[1];
            out[3] = 0.0;
        }
        return;
    }
    auto &fft = const_cast<FftPlan *>(plan)->fft;
    fft.fwd(reinterpret_cast<std::complex<double> *>(out), in, plan->L);
}

void fft_inverse(const FftPlan *plan, double *in, double *out)
{
    if (plan->L <= 2) {
        if (plan->L == 1) {
            out[0] = in[0];
        } else {
            out[0] = in[0] + in[2];
            out[1] = in[0] - in[2];
        }
        return;
    }
    auto &fft = const_cast<FftPlan *>(plan)->fft;
    fft.inv(out, reinterpret_cast<const std::complex<double> *>(in), plan->L);
}

#else

struct FftPlan {
    uint32_t L;
    fftw_plan forward, inverse;
};

namespace {
// FFTW's planner (and fftw_destroy_plan) keep global state: one at a time.
pthread_mutex_t planner_lock = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

ScratchStatus fft_plan_create(uint32_t L, FftPlan **plan)
{
    *plan = nullptr;
    if (L == 0 || L > INT32_MAX) return scratch_failed(doubles_to_bytes(L));  // FFTW's sizes are int
    const uint64_t spectrum = fft_spectrum_doubles(L);
    FftPlan *p = static_cast<FftPlan *>(malloc(sizeof(FftPlan)));
    if (!p) return scratch_failed(sizeof(FftPlan));
    // Arrays of the alignment every later buffer has; FFTW_ESTIMATE does not
    // touch them.
    double *real = fft_alloc(L);
    double *complex = real ? fft_alloc(spectrum) : nullptr;
    if (!complex) {
        const uint64_t bytes = doubles_to_bytes(real ? spectrum : L);
        fft_free(real);
        free(p);
        return scratch_failed(bytes);
    }
    const int n = static_cast<int>(L);
    fftw_complex *c = reinterpret_cast<fftw_complex *>(complex);
    pthread_mutex_lock(&planner_lock);
    p->L = L;
    p->forward = fftw_plan_dft_r2c_1d(n, real, c, FFTW_ESTIMATE);
    p->inverse = fftw_plan_dft_c2r_1d(n, c, real, FFTW_ESTIMATE);
    pthread_mutex_unlock(&planner_lock);
    fft_free(complex);
    fft_free(real);
    if (!p->forward || !p->inverse) {
        fft_plan_destroy(p);
        return scratch_failed(doubles_to_bytes(2 * spectrum));
    }
    *plan = p;
    return scratch_ok();
}

void fft_plan_destroy(FftPlan *plan)
{
    if (!plan) return;
    pthread_mutex_lock(&planner_lock);
    if (plan->forward) fftw_destroy_plan(plan->forward);
    if (plan->inverse) fftw_destroy_plan(plan->inverse);
    pthread_mutex_unlock(&planner_lock);
    free(plan);
}

void fft_forward(const FftPlan *plan, const double *in, double *out)
{
    // r2c leaves its input alone; FFTW's signature is not const.
    fftw_execute_dft_r2c(plan->forward, const_cast<double *>(in),
                         reinterpret_cast<fftw_complex *>(out));
}

void fft_inverse(const FftPlan *plan, double *in, double *out)
{
    fftw_execute_dft_c2r(plan->inverse, reinterpret_cast<fftw_complex *>(in), out);
}

#endif

uint32_t fft_plan_length(const FftPlan *plan) { return plan->L; }

namespace {

// c[0 .. nc-1] = the first nc coefficients of a(z) * b(z), where b may be
// given reversed (correlation).
ScratchStatus fft_product(const double *a, uint32_t na, const double *b, uint32_t nb,
                          bool reverse_b, double *c, uint32_t nc, uint32_t offset)
{
    const uint32_t L = fft_size(static_cast<uint64_t>(na) + nb - 1);
    if (L == 0) return scratch_failed(UINT64_MAX);
    FftPlan *plan = nullptr;
    ScratchStatus status = fft_plan_create(L, &plan);
    if (!status.ok) return status;
    const uint64_t spectrum = fft_spectrum_doubles(L);
    double *x = fft_alloc(L);
    double *fa = x ? fft_alloc(spectrum) : nullptr;
    double *fb = fa ? fft_alloc(spectrum) : nullptr;
    if (!fb) {
        status = scratch_failed(doubles_to_bytes(!x ? L : spectrum));
    } else {
        for (uint32_t t = 0; t < L; ++t) x[t] = t < na ? a[t] : 0.0;
        fft_forward(plan, x, fa);
        for (uint32_t t = 0; t < L; ++t) x[t] = t < nb ? b[reverse_b ? nb - 1 - t : t] : 0.0;
        fft_forward(plan, x, fb);
        for (uint64_t k = 0; k < spectrum; k += 2) {
            const double re = fa[k] * fb[k] - fa[k + 1] * fb[k + 1];
            const double im = fa[k] * fb[k + 1] + fa[k + 1] * fb[k];
            fa[k] = re;
            fa[k + 1] = im;
        }
        fft_inverse(plan, fa, x);
        const double scale = 1.0 / L;
        for (uint32_t k = 0; k < nc; ++k) c[k] = x[k + offset] * scale;
    }
    fft_free(fb);
    fft_free(fa);
    fft_free(x);
    fft_plan_destroy(plan);
    return status;
}

}  // namespace

ScratchStatus fft_convolve(const double *a, uint32_t na, const double *b, uint32_t nb, double *c)
{
    return fft_product(a, na, b, nb, false, c, na + nb - 1, 0);
}

ScratchStatus fft_correlate(const double *a, uint32_t na, const double *b, uint32_t nb, double *c)
{
    // sum_t a[t+k] b[t] is coefficient nb-1+k of a(z) * reversed b(z).
    return fft_product(a, na, b, nb, true, c, na, nb - 1);
}

}  // namespace core
