// What fft.cpp needs to know of the backend that makes the plans.
#ifndef MEXSCHUR_CORE_FFT_BACKEND_H
#define MEXSCHUR_CORE_FFT_BACKEND_H

namespace core {

// The radix-2 backend (Windows) transforms powers of two only.
#ifdef MEXSCHUR_FFT_RADIX2
constexpr bool fft_powers_of_two_only = true;
#else
constexpr bool fft_powers_of_two_only = false;
#endif

}  // namespace core

#endif
