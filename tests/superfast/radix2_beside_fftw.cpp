// core/fft.cpp and core/fft_radix2.cpp as the Windows build compiles them
// (MEXSCHUR_FFT_RADIX2), their namespace renamed so that they link beside
// the FFTW backend. The system headers come first: only our own code is renamed.
#include <emmintrin.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#define MEXSCHUR_FFT_RADIX2
#define core radix2_core
#include "core/fft.cpp"
#include "core/fft_radix2.cpp"
#undef core

#include "radix2_beside_fftw.h"

namespace radix2_beside_fftw {

struct Plan {
    radix2_core::FftPlan *plan;
};

Plan *plan_create(uint32_t L)
{
    radix2_core::FftPlan *p = nullptr;
    if (!radix2_core::fft_plan_create(L, &p).ok) return nullptr;
    return new Plan{p};
}

void plan_destroy(Plan *plan)
{
    if (!plan) return;
    radix2_core::fft_plan_destroy(plan->plan);
    delete plan;
}

void forward(const Plan *plan, const double *in, double *out)
{
    radix2_core::fft_forward(plan->plan, in, out);
}

void inverse(const Plan *plan, double *in, double *out)
{
    radix2_core::fft_inverse(plan->plan, in, out);
}

}  // namespace radix2_beside_fftw
