// The plans of fft.h over FFTW 3: FFTW_ESTIMATE (no measurement, no wisdom
// files, the same plan on every run), out of place, on buffers of the
// alignment of fft_alloc.
#include <fftw3.h>
#include <pthread.h>
#include <stdlib.h>

#include "fft.h"
#include "fft_backend.h"

namespace core {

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

uint32_t fft_plan_length(const FftPlan *plan) { return plan->L; }

}  // namespace core
