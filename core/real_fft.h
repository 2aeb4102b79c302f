// Real-data discrete Fourier transforms of one length, planned once per call
// of a function and executed many times (FFTW on Linux).
//   forward:  real[L]               -> spectrum[L/2 + 1] (interleaved re, im)
//   inverse:  spectrum[L/2 + 1]     -> real[L], unnormalized (L times the data)
// The buffers are the caller's: any double arrays of the right lengths
// (FFTW_UNALIGNED plans: no alignment is assumed).
#ifndef MEXSCHUR_CORE_REAL_FFT_H
#define MEXSCHUR_CORE_REAL_FFT_H

#include <stdint.h>

namespace core {

struct RealFft {
    uint32_t L;
    void *forward_plan;
    void *inverse_plan;
};

// The smallest length >= n that is a product of 2, 3, 5 and 7 (fast in FFTW).
uint32_t fft_length(uint32_t n);

// Plans both directions on the given buffers; false when the planner fails.
bool fft_plan(RealFft &f, uint32_t L, double *real, double *spectrum);
void fft_forward(const RealFft &f, double *real, double *spectrum);
void fft_inverse(const RealFft &f, double *spectrum, double *real);
void fft_destroy(RealFft &f);

}  // namespace core

#endif
