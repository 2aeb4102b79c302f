// The Windows FFT backend (core/fft_radix2.cpp) in a program that links the
// FFTW backend: the same sources compiled once more in a namespace of their
// own, for the tests and the benchmark that run both side by side.
#ifndef MEXSCHUR_TESTS_SUPERFAST_RADIX2_BESIDE_FFTW_H
#define MEXSCHUR_TESTS_SUPERFAST_RADIX2_BESIDE_FFTW_H

#include <cstdint>

namespace radix2_beside_fftw {

struct Plan;

// A plan of a power of two L >= 1, nullptr otherwise; buffers as for core/fft.h
// (core::fft_alloc serves).
Plan *plan_create(uint32_t L);
void plan_destroy(Plan *plan);
void forward(const Plan *plan, const double *in, double *out);
void inverse(const Plan *plan, double *in, double *out);

}  // namespace radix2_beside_fftw

#endif
