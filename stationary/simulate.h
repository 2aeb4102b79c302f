// Exact simulation of stationary Gaussian series: K series of N values with
// autocovariance acf (given, or from a covariance family), by circulant
// embedding, with an exact sequential fallback.
//
// Circulant embedding (Davies-Harte, Wood-Chan): the circulant of order
// L = 2 fft_size(N - 1) >= 2(N - 1) whose first row is acf(0 .. L/2) and its
// mirror image contains toeplitz(acf) as its leading N x N block; when all its
// eigenvalues lambda (one real FFT) are >= 0, x = IFFT(sqrt(lambda / L) * w)
// with w complex white noise of the right symmetry has exactly the covariance
// toeplitz(acf). O(L log L) per series. Eigenvalues within 1e-13 max(lambda)
// below zero are rounding and set to zero (SimulationReport says how small the
// smallest one was). From a family the embedding is doubled up to twice when
// an eigenvalue is negative (the acf evaluated at more lags); from a vector
// the lags beyond N-1 are zero. If no embedding is nonnegative, the series are
// drawn by the Durbin-Levinson recursion x_t = sum_j phi_tj x_(t-j) +
// sqrt(v_t) z_t, exact too but O(N^2 (K + 1)) time (about 1 s for N = 20000,
// K = 1), and the report says so.
//
// Random numbers: xoshiro256** seeded by splitmix64 from (seed, series
// index), uniforms from the top 53 bits, normals by Marsaglia's polar method
// with the log of family_math.h. Series c of a seed is the same whatever K,
// and the normal draws are the same bits on every target. The simulated
// values are the same bits on every run of one target; across targets they
// agree to the rounding of the FFT backend (FFTW on Linux, radix-2 on
// Windows).
#ifndef MEXSCHUR_STATIONARY_SIMULATE_H
#define MEXSCHUR_STATIONARY_SIMULATE_H

#include <stdint.h>

#include "stationary/families.h"

namespace stationary {

// The generator of one series: xoshiro256** and the polar method's spare.
struct NormalStream {
    uint64_t s[4];
    bool has_spare;
    double spare;
};

void normal_stream_seed(NormalStream &g, uint64_t seed, uint64_t series);
uint64_t normal_stream_bits(NormalStream &g);     // 64 random bits
double normal_stream_uniform(NormalStream &g);    // in [0, 1), multiples of 2^-53
double normal_stream_normal(NormalStream &g);     // standard normal

enum class SimulationMethod { circulant, levinson };

struct SimulationReport {
    SimulationMethod method;
    uint32_t embedding;       // L of the circulant used (or last tried)
    double min_eigenvalue;    // smallest eigenvalue of the last embedding over the largest
};

enum class SimulationError {
    none = 0,
    bad_input,               // N = 0, K = 0, acf[0] <= 0 or not finite
    family,                  // the family refused theta: see family_status
    out_of_memory,           // detail: bytes
    not_positive_definite,   // toeplitz(acf) is not: detail = the first step t with v_t <= 0
};

struct SimulationStatus {
    SimulationError error;
    double detail;
    FamilyStatus family_status;
};

// out: N x K, column c = series c. report may be null.
SimulationStatus simulate_acf(const double *acf, uint32_t N, uint32_t K, uint64_t seed, double *out,
                              SimulationReport *report);
SimulationStatus simulate_family(const CovarianceTerms &covname, const double *theta, uint32_t N, uint32_t K,
                                 uint64_t seed, double *out, SimulationReport *report);

// The fallback alone (for tests and for users who want it): exact, O(N^2 (K + 1)).
SimulationStatus simulate_levinson(const double *acf, uint32_t N, uint32_t K, uint64_t seed, double *out);

}  // namespace stationary

#endif
