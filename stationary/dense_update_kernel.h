// The body of dense_update_<isa>.cpp (dense_update.h), written once for any
// lane type of core/fast_vectors.h. Included after MEXSCHUR_DENSE_TARGET is
// defined as the function attribute of the instruction set; internal
// linkage, so that the copies for different instruction sets never merge.
#include "core/fast_vectors.h"
#include "stationary/dense_update.h"

#ifndef MEXSCHUR_DENSE_TARGET
#error "define MEXSCHUR_DENSE_TARGET before including dense_update_kernel.h"
#endif

namespace stationary {
namespace {

#define MEXSCHUR_DENSE_INLINE MEXSCHUR_DENSE_TARGET __attribute__((always_inline)) inline

constexpr uint32_t NR = 4;  // columns of a tile

// Rows r0 .. r0+rows of A's chunk (k0, kc) into tiles of MR rows: tile t holds
// entry (r0 + t MR + i, k0 + k) at [t MR kc + k MR + i]; rows past the end 0.
template <uint32_t MR>
MEXSCHUR_DENSE_INLINE void pack(const DenseOperand &X, uint32_t r0, uint32_t rows, uint32_t k0, uint32_t kc,
                                double *out)
{
    for (uint32_t t = 0; t < rows; t += MR) {
        double *tile = out + static_cast<uint64_t>(t) * kc;
        const uint32_t live = rows - t < MR ? rows - t : MR;
        for (uint32_t k = 0; k < kc; ++k) {
            const double *src = X.p + (r0 + t) * X.rs + (k0 + k) * X.cs;
            double *dst = tile + static_cast<uint64_t>(k) * MR;
            uint32_t i = 0;
            for (; i < live; ++i) dst[i] = src[i * X.rs];
            for (; i < MR; ++i) dst[i] = 0.0;
        }
    }
}

// acc (MR x NR, column-major) = sum_k a_k b_k' over the packed tiles.
template <class V, uint32_t MR>
MEXSCHUR_DENSE_INLINE void tile_product(uint32_t kc, const double *a, const double *b, double *acc)
{
    constexpr uint32_t R = MR / V::width;
    typename V::T c[R][NR];
#pragma GCC unroll 8
    for (uint32_t r = 0; r < R; ++r)
#pragma GCC unroll 4
        for (uint32_t j = 0; j < NR; ++j) c[r][j] = V::zero();
    for (uint32_t k = 0; k < kc; ++k) {
        typename V::T x[R];
#pragma GCC unroll 8
        for (uint32_t r = 0; r < R; ++r) x[r] = V::load(a + k * MR + r * V::width);
#pragma GCC unroll 4
        for (uint32_t j = 0; j < NR; ++j) {
            const typename V::T y = V::set1(b[k * NR + j]);
#pragma GCC unroll 8
            for (uint32_t r = 0; r < R; ++r) c[r][j] = V::add(c[r][j], V::mul(x[r], y));
        }
    }
#pragma GCC unroll 4
    for (uint32_t j = 0; j < NR; ++j)
#pragma GCC unroll 8
        for (uint32_t r = 0; r < R; ++r) V::store(acc + j * MR + r * V::width, c[r][j]);
}

template <class V, uint32_t MR>
MEXSCHUR_DENSE_TARGET __attribute__((noinline)) void update(const DenseUpdate &u, double *work)
{
    constexpr uint32_t KC = dense_update_depth, NC = dense_update_cols, MC = dense_update_rows;
    static_assert(MC % MR == 0 && NC % NR == 0, "whole tiles per packed block");
    double *bpack = work, *apack = work + static_cast<uint64_t>(KC) * NC;
    alignas(32) double acc[MR * NR];
    for (uint32_t jc = 0; jc < u.n; jc += NC) {
        const uint32_t nc = u.n - jc < NC ? u.n - jc : NC;
        // Lower: rows from jc on only.
        const uint32_t i_first = u.lower ? jc : 0;
        if (i_first >= u.m) break;
        for (uint32_t pc = 0; pc < u.k; pc += KC) {
            const uint32_t kc = u.k - pc < KC ? u.k - pc : KC;
            pack<NR>(u.B, jc, nc, pc, kc, bpack);
            for (uint32_t ic = i_first; ic < u.m; ic += MC) {
                const uint32_t mc = u.m - ic < MC ? u.m - ic : MC;
                pack<MR>(u.A, ic, mc, pc, kc, apack);
                for (uint32_t jr = 0; jr < nc; jr += NR) {
                    const uint32_t j0 = jc + jr, nr = nc - jr < NR ? nc - jr : NR;
                    const double *b = bpack + static_cast<uint64_t>(jr) * kc;
                    for (uint32_t ir = 0; ir < mc; ir += MR) {
                        const uint32_t i0 = ic + ir, mr = mc - ir < MR ? mc - ir : MR;
                        if (u.lower && i0 + mr <= j0) continue;  // above the diagonal
                        tile_product<V, MR>(kc, apack + static_cast<uint64_t>(ir) * kc, b, acc);
                        for (uint32_t j = 0; j < nr; ++j) {
                            double *c = u.C + (j0 + j) * u.ldc + i0;
                            const double *t = acc + j * MR;
                            uint32_t i = u.lower && j0 + j > i0 ? j0 + j - i0 : 0;
                            for (; i < mr; ++i) c[i] = c[i] - t[i];
                        }
                    }
                }
            }
        }
    }
}

#undef MEXSCHUR_DENSE_INLINE

}  // namespace
}  // namespace stationary
