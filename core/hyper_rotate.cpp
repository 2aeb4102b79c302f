/*
 * Folds the leading row of a generator towards a single entry, applying the same transformation to
 * every row in place. Row 0 yields two Householder vectors, and each reflects one block of
 * columns, which gathers the row's weight in the end columns. Both reflections overwrite the same
 * z and t. The hyperbolic rotation has to come last, because its coefficients are taken from the
 * reflected row 0.
 */
#include "hyper_rotate.h"

#ifdef _WIN32
#include "inline_math.h"  // no math imports in a Windows module
#else
#include <math.h>
#endif

#include "generator.h"

namespace core {

// G[:, first .. first+h-1] -= t * z', with t[r] = sum_k u[k]*G[r, first+k]
// and z = u * (2/nu): the reflection I - 2*u*u'/nu applied from the right.
static void reflect_block(double *G, uint32_t R, uint32_t first, uint32_t h, const double *u,
                          double nu, double *z, double *t)
{
    // A block whose row 0 is (3, 4) has u = (8, 4) and nu = 80, so z = (0.2, 0.1), t[0] = 40 and
    // the row becomes (-5, 0).
    const double scale = 2.0 / nu;
    for (uint32_t i = 0; i < h; ++i) z[i] = u[i] * scale;
    for (uint32_t r = 0; r < R; ++r) {
        double sum = 0.0;
        for (uint32_t k = 0; k < h; ++k) sum = sum + u[k] * G[at(r, first + k, R)];
        t[r] = sum;
    }
    // Every t[r] must be finished before this loop, which overwrites the entries the sums were
    // formed from.
    for (uint32_t k = 0; k < h; ++k)
        for (uint32_t r = 0; r < R; ++r) G[at(r, first + k, R)] = G[at(r, first + k, R)] - t[r] * z[k];
}

// Hyperbolic rotation of columns 0 and n-1 that keeps G[r,0]^2 - G[r,n-1]^2.
static void rotate_ends(double *G, uint32_t R, uint32_t n)
{
    const double alpha = G[at(0, 0, R)];
    const double beta = G[at(0, n - 1, R)];
    const double a = positive_part(alpha + beta);
    const double b = positive_part(alpha - beta);
    if (a == 0 && b == 0) return;
    // For alpha = -5 and beta = -3, a = 8 and b = 2 give E = 2 and F = 0.5; row 0 then has I = K =
    // -2 and becomes -4 and 0.
    const double E = sqrt(a / b);
    const double F = sqrt(b / a);
    const double half_F = 0.5 * F;
    const double half_E = 0.5 * E;
    for (uint32_t r = 0; r < R; ++r) {
        const double P = G[at(r, 0, R)];
        const double Q = G[at(r, n - 1, R)];
        const double I = (P + Q) * half_F;
        const double K = (P - Q) * half_E;
        G[at(r, 0, R)] = I + K;
        G[at(r, n - 1, R)] = I - K;
    }
}

ScratchStatus take_rotation_scratch(uint32_t h, uint32_t R, RotationScratch &s)
{
    s.v = scratch_alloc(h);
    s.w = s.v ? scratch_alloc(h) : nullptr;
    s.z = s.w ? scratch_alloc(h) : nullptr;
    s.t = s.z ? scratch_alloc(R) : nullptr;
    if (s.t) return scratch_ok();
    // A request is made only after the previous one succeeded, so a null among the first three
    // means h doubles were refused, otherwise R.
    const uint64_t failed = !s.v || !s.w || !s.z ? doubles_to_bytes(h) : doubles_to_bytes(R);
    give_back_rotation_scratch(s);
    return scratch_failed(failed);
}

void give_back_rotation_scratch(RotationScratch &s)
{
    scratch_free(s.v);
    scratch_free(s.w);
    scratch_free(s.z);
    scratch_free(s.t);
    s = RotationScratch{nullptr, nullptr, nullptr, nullptr};
}

void householder_vectors(const double *row, size_t stride, uint32_t h, double *v, double *w,
                         double &nu_x, double &nu_y)
{
    double sigma_x = 0.0, sigma_y = 0.0;
    for (uint32_t i = 0; i < h; ++i) {
        v[i] = row[i * stride];
        w[i] = row[(h + i) * stride];
        if (i >= 1) sigma_x = sigma_x + v[i] * v[i];
        if (i + 1 < h) sigma_y = sigma_y + w[i] * w[i];
    }
    // A block already reduced, such as (-3, 0), gives v[0] = 0 and nu_x = 0, which the threshold
    // in hyper_rotate turns into no reflection.
    v[0] = v[0] + sqrt(v[0] * v[0] + sigma_x);
    w[h - 1] = w[h - 1] + sqrt(w[h - 1] * w[h - 1] + sigma_y);
    nu_x = sigma_x + v[0] * v[0];
    nu_y = sigma_y + w[h - 1] * w[h - 1];
}

ScratchStatus hyper_rotate(uint32_t n, uint32_t R, double *G)
{
    if (n < 2) return scratch_ok();
    const uint32_t h = positive_columns(n);

    RotationScratch s;
    const ScratchStatus taken = take_rotation_scratch(h, R, s);
    if (!taken.ok) return taken;

    // Householder vectors from row 0 as it is on entry.
    double nu_x, nu_y;
    householder_vectors(G, R, h, s.v, s.w, nu_x, nu_y);

    // A NaN length fails the comparison and skips the reflection too.
    if (nu_x > householder_threshold) reflect_block(G, R, 0, h, s.v, nu_x, s.z, s.t);
    if (nu_y > householder_threshold) reflect_block(G, R, h, h, s.w, nu_y, s.z, s.t);

    give_back_rotation_scratch(s);

    rotate_ends(G, R, n);
    return scratch_ok();
}

}  // namespace core
