// The rotation of one step for the fast engine, from the pivot row alone: the
// rotation acts on every row by the same J-unitary matrix, which row 0
// determines. The quantities are formed as hyper_rotate forms them (same
// operations, same order); the sweep then applies them row by row
// (rotate_rows in fast_sweep_kernels.h). In a file of its own, so that only
// proper modules link it and sqrt.
#ifdef _WIN32
#include "inline_math.h"  // no math imports in a Windows module
#else
#include <math.h>
#endif

#include "fast_sweep.h"
#include "generator.h"
#include "hyper_rotate.h"

namespace core {
namespace fast {

ScratchStatus derive_rotation(uint32_t n, uint32_t R, const double *row, Pivot &pivot)
{
    const uint32_t h = positive_columns(n);

    // The scratch hyper_rotate takes, in its order; t (one inner product per
    // row) stays unused here, where the products live in registers, but is
    // taken all the same so that both engines ask the allocator alike.
    RotationScratch s;
    const ScratchStatus taken = take_rotation_scratch(h, R, s);
    if (!taken.ok) return taken;
    double *const v = s.v, *const w = s.w, *const z = s.z;

    double nu_x, nu_y;
    householder_vectors(row, 1, h, v, w, nu_x, nu_y);

    pivot.reflect_positive = nu_x > householder_threshold;
    pivot.reflect_negative = nu_y > householder_threshold;
    for (uint32_t i = 0; i < h; ++i) {
        pivot.v[i] = v[i];
        pivot.w[i] = w[i];
    }
    if (pivot.reflect_positive) {
        const double scale = 2.0 / nu_x;
        for (uint32_t i = 0; i < h; ++i) z[i] = v[i] * scale;
        for (uint32_t i = 0; i < h; ++i) pivot.zx[i] = z[i];
    }
    if (pivot.reflect_negative) {
        const double scale = 2.0 / nu_y;
        for (uint32_t i = 0; i < h; ++i) z[i] = w[i] * scale;
        for (uint32_t i = 0; i < h; ++i) pivot.zy[i] = z[i];
    }

    // Row 0 after the reflections: column 0 and column n-1 (reflected only
    // for even n, where it is the last column of the negative block).
    double alpha = row[0];
    double beta = row[n - 1];
    if (pivot.reflect_positive) {
        double sum = 0.0;
        for (uint32_t k = 0; k < h; ++k) sum = sum + v[k] * row[k];
        alpha = row[0] - sum * pivot.zx[0];
    }
    if (pivot.reflect_negative && n - 1 < 2 * h) {
        double sum = 0.0;
        for (uint32_t k = 0; k < h; ++k) sum = sum + w[k] * row[h + k];
        beta = row[n - 1] - sum * pivot.zy[h - 1];
    }

    give_back_rotation_scratch(s);

    const double a = positive_part(alpha + beta);
    const double b = positive_part(alpha - beta);
    pivot.rotate = !(a == 0 && b == 0);
    if (pivot.rotate) {
        pivot.half_F = 0.5 * sqrt(b / a);
        pivot.half_E = 0.5 * sqrt(a / b);
    }
    return scratch_ok();
}

}  // namespace fast
}  // namespace core
