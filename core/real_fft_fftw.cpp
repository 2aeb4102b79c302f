/*
 * Wraps a pair of FFTW plans, one per direction, for real data of a single length. Planning comes
 * first, then any number of transforms on buffers passed per call, then fft_destroy.
 */
#include <fftw3.h>

#include "real_fft.h"

namespace core {

uint32_t fft_length(uint32_t n)
{
    // Tries lengths upwards until dividing out the four primes leaves 1: n = 11 fails and gives
    // 12. Zero starts at 1, since r = 0 would divide forever.
    for (uint64_t L = n < 1 ? 1 : n;; ++L) {
        uint64_t r = L;
        const uint64_t primes[] = {2, 3, 5, 7};
        for (uint64_t p : primes)
            while (r % p == 0) r /= p;
        if (r == 1) return static_cast<uint32_t>(L);
    }
}

bool fft_plan(RealFft &f, uint32_t L, double *real, double *spectrum)
{
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    fftw_complex *c = reinterpret_cast<fftw_complex *>(spectrum);
    f.L = L;
    f.forward_plan = fftw_plan_dft_r2c_1d(static_cast<int>(L), real, c, flags);
    f.inverse_plan = fftw_plan_dft_c2r_1d(static_cast<int>(L), c, real, flags);
    if (!f.forward_plan || !f.inverse_plan) {
        fft_destroy(f);
        return false;
    }
    return true;
}

void fft_forward(const RealFft &f, double *real, double *spectrum)
{
    fftw_execute_dft_r2c(static_cast<fftw_plan>(f.forward_plan), real,
                         reinterpret_cast<fftw_complex *>(spectrum));
}

void fft_inverse(const RealFft &f, double *spectrum, double *real)
{
    // FFTW's complex-to-real transform may overwrite its input, so the spectrum must not be reused
    // afterwards.
    fftw_execute_dft_c2r(static_cast<fftw_plan>(f.inverse_plan),
                         reinterpret_cast<fftw_complex *>(spectrum), real);
}

void fft_destroy(RealFft &f)
{
    if (f.forward_plan) fftw_destroy_plan(static_cast<fftw_plan>(f.forward_plan));
    if (f.inverse_plan) fftw_destroy_plan(static_cast<fftw_plan>(f.inverse_plan));
    // Cleared handles make a repeated destroy harmless.
    f.forward_plan = f.inverse_plan = nullptr;
}

}  // namespace core
