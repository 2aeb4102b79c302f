// The sweeps of the fast step engine (fast_engine.h): what the step loop hands
// to the row kernels, which are compiled once per instruction set.
//
// The generator stays where it was loaded: row a of the input (a = j + m for
// row m of the generator of step j) keeps column l at G[a + l*ld] for the whole
// call, so nothing moves between steps. "Pass q" turns the generator of step
// q-1 into that of step q, one row at a time:
//   row a:  x = G[a] - w[a]*f      (update of step q-1; x = G[a] for q = 0)
//           x = rotate(x)          (proper variants: the rotation of step q)
//           c_q[a] = sum_l s_l*(g0[l]*x[l])
// with w the shifted pivot column of step q-1 and g0, f of the pivot rows
// q-1 and q. Row a needs c_{q-1} at rows a-1 and a only, so a tile of rows can
// go through several passes while it is in cache, as soon as the pivot rows of
// those passes are known; each c_q is kept whole (one column per step, in a
// ring of `slots`) for the kernel's accumulation after the batch.
//
// Every value is formed by the operations of the straightforward engine, in
// the same order and with the same roundings, in every vector lane and in the
// scalar code for the rows around a block start: the results are the same bits.
#ifndef MEXSCHUR_CORE_FAST_SWEEP_H
#define MEXSCHUR_CORE_FAST_SWEEP_H

#include <stddef.h>
#include <stdint.h>

#include "schur_primitives.h"
#include "scratch.h"

namespace core {
namespace fast {

// Passes per batch: the tile reuse. The ring holds the pivot columns of the
// batch and the one before it.
constexpr uint32_t passes_per_batch = 16;
constexpr uint32_t slots = passes_per_batch + 1;
// Rows ahead of the current one whose pivot-column lines a pass asks for; the
// ring has as many values to spare after its last slot.
constexpr uint32_t prefetch_rows = 128;
constexpr uint32_t prefetch_slack = prefetch_rows + 8;

inline uint32_t slot_of(uint32_t step) { return step % slots; }

// What step j takes from its pivot row (row j, after the update of step j-1).
struct Pivot {
    double d, e;  // pivot c_j[j] and -1/d
    double *g0;   // n values: the pivot row (after the rotation)
    double *f;    // n values: g0[l]*e, the update factors of step j
    // The rotation of step j (proper variants): Householder vectors v, w and
    // their scaled copies zx, zy (h values each), and the hyperbolic rotation.
    bool reflect_positive, reflect_negative, rotate;
    double half_F, half_E;
    double *v, *zx, *w, *zy;
};

// Doubles of Pivot storage per step (g0, f, v, zx, w, zy).
inline uint64_t pivot_values(uint32_t n) { return 2 * static_cast<uint64_t>(n) + 4 * (n >> 1); }

// Rows that stay +0.0 (plain variants). A row whose entries are all +0.0
// stays so through a pass while the numbers of the step are finite: with
// both neighbours' pivot-column entries +0.0, the shift gives +0.0 (or -0.0
// at a block start), the update x - w*f gives +0 - (+-0) = +0 for finite f,
// and the pivot sum 0.0 + g0*(+0) - ... gives +0 for finite g0. Rows below
// such a block fill in one per step (the row just above it takes a non-zero
// shift). So when every f of step q-1 and every g0 of step q are finite, the
// rows of pass q from zero_rows_from(q-1) + 1 on keep their +0.0 in the
// generator and give +0.0 to the pivot column: the pass neither reads nor
// writes them, and writes the +0.0 only into pivot-column slots that do not
// hold it yet. Anything else (a NaN, an infinity, -0.0) takes the general
// path from that step on.
constexpr uint64_t no_zero_rows = UINT64_MAX;

struct Sweep {
    double *G;        // the generator, column l at G + l*ld, absolute rows
    size_t ld;        // a multiple of 4 >= N; G is 32-byte aligned
    uint32_t N, n;
    uint32_t U;       // update row limit (relative rows m >= U become 0.0)
    double *columns;  // pivot column of step j at columns + slot_of(j)*column_ld, absolute rows
    size_t column_ld;    // a multiple of 4 >= N; columns is 32-byte aligned
    Pivot pivot[slots];  // of step j at pivot[slot_of(j)]
    // Rows >= zero_rows_from are +0.0 in the generator after the last pass
    // and in its pivot column (no_zero_rows: not known); before pass 0, the
    // loaded generator's. A ring slot holds +0.0 from column_zero_from[slot].
    uint64_t zero_rows_from;
    uint64_t column_zero_from[slots];
    // Two columns of one tile (tile_buffer_values each) that carry a pivot
    // column from pass to pass when only its window goes to the ring, and
    // each pass's entry in the row above the tile.
    double *tile_buffer[2];
    double carry[passes_per_batch];
};

// Values of a tile buffer: the most rows of a tile (fast_sweep_kernels.h)
// after four values, of which the last holds the row above it; 32-byte
// aligned, as the rows of a tile start at a multiple of 4.
constexpr uint32_t tile_buffer_values = 1288;
// From the first tile buffer to the second: at least tile_buffer_values, and
// half of the 4 KB window modulo it (fast_engine.h).
constexpr uint32_t tile_buffer_distance = 1792;
// Ring size above which only the windows of the columns go to the ring: a
// ring beyond the last-level cache is written to memory (measured: at 17 MB
// the windows gain, at 14 MB they lose).
constexpr uint64_t windowed_ring_bytes = 16u << 20;

inline const double *pivot_column_of(const Sweep &s, uint32_t step)
{
    return s.columns + slot_of(step) * s.column_ld;
}

// Rows from .. to-1 (absolute) of a step's pivot column that its
// accumulation reads.
struct RowWindow {
    uint32_t from, to;
};

// Runs passes q0 .. q1-1 (q0 < q1 <= N). bounds[q - q0] is the boundary set of
// step q-1 for q >= 1. Leaves Pivot and pivot column of steps q0 .. q1-1, and
// the generator of step q1-1. With windows (windows[q - q0] for step q), the
// pivot column of a step other than q1-1 is left only in its window, the
// rows of the batch's first tile and the rows of +0.0; without, whole. Fails
// only when the rotation's scratch of a step cannot be allocated.
using SweepFunction = ScratchStatus (*)(Sweep &sweep, uint32_t q0, uint32_t q1,
                                        const Boundaries *bounds, const RowWindow *windows);

ScratchStatus sweep_plain_sse2(Sweep &, uint32_t, uint32_t, const Boundaries *, const RowWindow *);
ScratchStatus sweep_plain_avx2(Sweep &, uint32_t, uint32_t, const Boundaries *, const RowWindow *);
ScratchStatus sweep_proper_sse2(Sweep &, uint32_t, uint32_t, const Boundaries *, const RowWindow *);
ScratchStatus sweep_proper_avx2(Sweep &, uint32_t, uint32_t, const Boundaries *, const RowWindow *);

// The rotation of a step from its pivot row (n >= 2 values, before the
// rotation), as hyper_rotate forms it, with the same scratch: v, w, z (h values)
// and t (R values) are taken and freed in this order on every call.
ScratchStatus derive_rotation(uint32_t n, uint32_t R, const double *row, Pivot &pivot);

// Instruction set of the row kernels. sse2 is every x86-64 (and the 32-bit
// builds, made with -msse2); avx2 only where the processor and the system
// support it, asked at run time.
enum class Isa { sse2, avx2 };

inline bool cpu_has_avx2()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Sets libgcc's processor model once; a Windows module runs no
    // constructors, so it is asked here. After the first call it only reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

inline Isa best_isa() { return cpu_has_avx2() ? Isa::avx2 : Isa::sse2; }

}  // namespace fast
}  // namespace core

#endif
