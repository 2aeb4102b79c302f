#include "stationary/gap_generator.h"

#include <math.h>

namespace stationary {

namespace {

uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// 2^k exactly, |k| <= 1022 (no ldexp: the import library of Windows'
// msvcrt.dll gives it no function, and a module links no other).
double power_of_two(int k)
{
    double v = 1.0;
    for (; k > 0; --k) v = v * 2.0;
    for (; k < 0; ++k) v = v * 0.5;
    return v;
}

// (Y - Z Y Z')(a, b) for Y(a, b) = lag|at_a - at_b|.
double displacement(const double *lag, const uint32_t *at, uint32_t a, uint32_t b)
{
    const double y = lag[distance(at[a], at[b])];
    if (a == 0 || b == 0) return y;
    return y - lag[distance(at[a - 1], at[b - 1])];
}

// Writes the pair e_row v' + v e_row' as columns `pair` (positive) and
// `pair + spare` (negative) of G (rows 3m), unless v (rows 3m) is zero.
bool write_pair(const double *v, uint32_t rows, uint32_t row, double *G, uint32_t pair, uint32_t spare)
{
    double largest = 0.0;
    for (uint32_t r = 0; r < rows; ++r) {
        const double a = v[r] < 0 ? -v[r] : v[r];
        if (a > largest) largest = a;
    }
    if (largest == 0.0) return false;
    // c = 2^k with c^2 near largest / 2: both columns of the same size.
    int exponent = 0;
    frexp(largest / 2.0, &exponent);
    const double c = power_of_two(exponent / 2), half = 0.5 / c;
    double *positive = G + static_cast<uint64_t>(pair) * rows;
    double *negative = G + static_cast<uint64_t>(pair + spare) * rows;
    for (uint32_t r = 0; r < rows; ++r) {
        positive[r] = v[r] * half;
        negative[r] = -(v[r] * half);
    }
    positive[row] = positive[row] + c;
    negative[row] = negative[row] + c;
    return true;
}

}  // namespace

uint32_t gap_segment_starts(const uint32_t *at, uint32_t m, uint32_t *starts)
{
    uint32_t s = 0;
    for (uint32_t a = 0; a < m; ++a)
        if (a == 0 || at[a] != at[a - 1] + 1) starts[s++] = a;
    return s;
}

double gap_balance(const double *acf, const double *dacf, uint32_t count)
{
    double a = 0.0, b = 0.0;
    for (uint32_t k = 0; k < count; ++k) {
        const double u = acf[k] < 0 ? -acf[k] : acf[k], v = dacf[k] < 0 ? -dacf[k] : dacf[k];
        if (u > a) a = u;
        if (v > b) b = v;
    }
    if (!(b > 0.0) || !(a > 0.0) || !(a / b < 1e300) || !(a / b > 1e-300)) return 1.0;
    int ea = 0, eb = 0;
    frexp(a, &ea);
    frexp(b, &eb);
    const int k = ea - eb;
    return power_of_two(k > 1022 ? 1022 : k < -1022 ? -1022 : k);
}

uint32_t gap_generator(const double *acf, const double *dacf, double b_scale, const uint32_t *at, uint32_t m,
                       const uint32_t *starts, uint32_t s, double *G, double *work)
{
    const uint32_t rows = 3 * m, spare = gap_generator_width(s, dacf != nullptr) / 2;
    uint32_t pairs = 0;
    for (uint32_t j = 0; j < s; ++j) {
        const uint32_t sj = starts[j];
        for (uint32_t r = 0; r < rows; ++r) work[r] = 0.0;
        for (uint32_t a = 0; a < m; ++a) work[a] = displacement(acf, at, a, sj);
        for (uint32_t i = 0; i < s; ++i) work[starts[i]] = 0.5 * work[starts[i]];
        if (dacf) {
            for (uint32_t a = 0; a < m; ++a) work[m + a] = b_scale * displacement(dacf, at, a, sj);
            for (uint32_t i = 0; i < s; ++i) work[m + starts[i]] = 0.0;
        }
        if (j == 0) work[2 * m] = 1.0;  // T31 = I: (I - Z Z')(0, 0)
        if (write_pair(work, rows, sj, G, pairs, spare)) ++pairs;
    }
    for (uint32_t i = 0; i < s && dacf; ++i) {
        for (uint32_t r = 0; r < rows; ++r) work[r] = 0.0;
        for (uint32_t b = 0; b < m; ++b) work[b] = b_scale * displacement(dacf, at, starts[i], b);
        if (write_pair(work, rows, m + starts[i], G, pairs, spare)) ++pairs;
    }
    // The negative columns next to the positive ones.
    for (uint32_t l = 0; l < pairs && pairs < spare; ++l) {
        const double *from = G + static_cast<uint64_t>(spare + l) * rows;
        double *to = G + static_cast<uint64_t>(pairs + l) * rows;
        for (uint32_t r = 0; r < rows; ++r) to[r] = from[r];
    }
    return 2 * pairs;
}

}  // namespace stationary
