// Real-data FFT of one length, planned once and executed many times.
//
// An FftPlan of length L transforms L real values into the L/2 + 1 complex
// bins X[k] = sum_t x[t] * exp(-2*pi*i*k*t/L), k = 0 .. L/2, stored
// interleaved (re, im): 2*(L/2 + 1) doubles. The inverse takes such a half
// spectrum back to L real values WITHOUT the 1/L factor (inverse(forward(x))
// = L*x); it overwrites its input spectrum.
//
// Buffers handed to fft_forward and fft_inverse must come from fft_alloc
// (aligned as the backend plans them). Plans are created and destroyed under a
// lock where the backend keeps global planner state (FFTW's planner is not
// thread-safe), so calls from several threads may create their own plans at
// once; a plan is read-only while it executes, so it may also run on several
// threads at once on different buffers. No exception leaves these functions:
// a failure to allocate is returned as a ScratchStatus with the bytes
// requested.
//
// Backend: FFTW 3 on Linux, fft_fftw.cpp (FFTW_ESTIMATE's plans, and for the
// long lengths plans measured offline and shipped as wisdom: the same plan on
// every run, no measurement at run time); on Windows, where Debian has no FFTW,
// a radix-4 FFT of our own (fft_radix2.cpp, powers of two only), chosen at
// build time by MEXSCHUR_FFT_RADIX2. fft_size gives lengths the backend has.
#ifndef MEXSCHUR_CORE_FFT_H
#define MEXSCHUR_CORE_FFT_H

#include <stdint.h>

#include "scratch.h"

namespace core {

struct FftPlan;

// The smallest length >= k that the backend transforms fast: of the form
// 2^a * 3^b * 5^c with b <= 4, c <= 6 and a >= b, c for FFTW (fft.cpp says
// why), and above 2^16 only 2^a * {16, 18, 20, 24, 27, 30} / 16 (those from
// 2^17 up are the lengths whose plans are shipped, fft_fftw.cpp); a power of two for the Windows backend (k >= 1);
// 0 when none fits in 32 bits.
uint32_t fft_size(uint64_t k);

// Doubles of a half spectrum of length L: 2*(L/2 + 1).
inline uint64_t fft_spectrum_doubles(uint32_t L) { return 2 * (static_cast<uint64_t>(L / 2) + 1); }

// Plan of length 1 <= L <= 2^31 - 1 (a power of two up to 2^30 for the
// Windows backend). On failure *plan is nullptr and the status gives
// the bytes that could not be taken.
ScratchStatus fft_plan_create(uint32_t L, FftPlan **plan);
void fft_plan_destroy(FftPlan *plan);  // nullptr is allowed
// Frees what the backend keeps between plans, when no plan is alive: FFTW's
// table of solved problems and the plans it keeps for the process (at most 96
// lengths up to 2^22, 2^24 points in all; see fft_fftw.cpp). Those make the
// plans of a call free after the first call of the same order, so the modules
// call this only in sanitizer builds (MEXSCHUR_RELEASE_FFT_PLANNER), where the
// leak checker must tell them from a leak. The next plan rebuilds them.
void fft_release_planner();
uint32_t fft_plan_length(const FftPlan *plan);
// Whether the plan is one shipped with the code (FFTW: planned offline with
// FFTW_MEASURE and compiled in as wisdom, for fft_size's lengths from 2^17
// up where this CPU runs them) rather than FFTW_ESTIMATE's. Either is the
// same plan on every call and every run.
bool fft_plan_shipped(const FftPlan *plan);

// Aligned buffer of `count` doubles (at least one), nullptr on failure.
double *fft_alloc(uint64_t count);
void fft_free(double *p);  // nullptr is allowed

// in: L reals; out: fft_spectrum_doubles(L) values. in is left unchanged.
void fft_forward(const FftPlan *plan, const double *in, double *out);
// in: half spectrum (destroyed); out: L reals, scaled by L.
void fft_inverse(const FftPlan *plan, double *in, double *out);

// The twiddles W^k = exp(-2*pi*i*k/L), k = 0 .. L/2, interleaved (cos, -sin):
// fft_spectrum_doubles(L) values, each within about an ulp. With them a
// spectrum can be phase-shifted: the spectrum of the reversal
// z^d * p(1/z) of a real p of degree <= d < L is W^(d*k mod L) * conj(P[k]),
// and W^(L-j) = conj(W^j).
void fft_twiddles(uint32_t L, double *w);

// c[0 .. na+nb-2] = linear convolution of a[0 .. na-1] and b[0 .. nb-1]
// (na, nb >= 1), through one plan of length fft_size(na + nb - 1) made for
// the call. For repeated products make a plan and use the calls above.
ScratchStatus fft_convolve(const double *a, uint32_t na, const double *b, uint32_t nb, double *c);

// c[k] = sum_t a[t + k] * b[t] for k = 0 .. na-1 (terms with t + k >= na or
// t >= nb are zero): the correlation of a against b, by one convolution.
ScratchStatus fft_correlate(const double *a, uint32_t na, const double *b, uint32_t nb, double *c);

}  // namespace core

#endif
