// What fft.cpp needs to know of the backend that makes the plans.
#ifndef MEXSCHUR_CORE_FFT_BACKEND_H
#define MEXSCHUR_CORE_FFT_BACKEND_H

#include <stdint.h>

namespace core {

// The Windows backend (fft_radix2.cpp, radix 4) transforms powers of two only.
#ifdef MEXSCHUR_FFT_RADIX2
constexpr bool fft_powers_of_two_only = true;
#else
constexpr bool fft_powers_of_two_only = false;
#endif

// w[2k], w[2k+1] = cos, -sin of 2*pi*k/L for k < count <= L/2 + 1.
void fft_twiddles_first(uint32_t L, uint32_t count, double *w);

}  // namespace core

#endif
