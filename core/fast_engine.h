// Fast engine: the step loop of the reference engine (step_engine.h) with the
// same results to the bit, one pass over the generator per step, and a tile
// of rows taken through `passes_per_batch` steps while it is in cache.
//
// Pass q fuses the update of step q-1 with the rotation and pivot column of
// step q (fast_sweep.h). The kernel's accumulations never feed back into the
// generator, so they run after each batch, in step order, on the pivot
// columns kept in a ring (all of a batch at once for step objects with
// accumulate_batch, step_batch.h); the steps' boundary sets are asked for
// before (they depend only on j and R). The last step's update, which nothing
// reads, is not made.
//
// Scratch, taken once per call: the generator (N*n values at a leading
// dimension rounded up to 4 and padded so that its columns share no cache
// sets), the ring of pivot columns ((passes_per_batch+1) * N values, likewise)
// and the per-step pivot values; proper variants add the
// rotation's own scratch, taken and freed in every step as hyper_rotate does.
//
// Included by step_engine.h, after StepPlan and Variant.
#ifndef MEXSCHUR_CORE_FAST_ENGINE_H
#define MEXSCHUR_CORE_FAST_ENGINE_H

#ifndef MEXSCHUR_CORE_STEP_ENGINE_H
#error "include core/step_engine.h, which includes this engine"
#endif

#include <stdint.h>

#include "fast_sweep.h"
#include "schur_primitives.h"
#include "scratch.h"
#include "step_batch.h"

namespace core {

namespace fast {

// Whether Steps has accumulate_batch (step_batch.h): then the engine hands it
// each batch of steps at once.
template <class Steps>
struct TakesBatches {
    template <class S>
    static char probe(decltype(&S::accumulate_batch));
    template <class S>
    static long probe(...);
    static constexpr bool value = sizeof(probe<Steps>(nullptr)) == 1;
};

// Whether Steps has column_rows (step_batch.h): then the engine keeps of each
// pivot column only the rows it returns.
template <class Steps>
struct ReadsWindows {
    template <class S>
    static char probe(decltype(&S::column_rows));
    template <class S>
    static long probe(...);
    static constexpr bool value = sizeof(probe<Steps>(nullptr)) == 1;
};

// A 32-byte aligned start inside a block from scratch_alloc (which is at
// least 8-byte aligned) of 3 more values than needed.
inline double *aligned32(double *block)
{
    const uintptr_t misalignment = reinterpret_cast<uintptr_t>(block) & 31u;
    return misalignment == 0 ? block : block + (32u - misalignment) / sizeof(double);
}

// Where the arrays of a pass lie relative to each other decides whether they
// stay in the first-level cache: addresses a multiple of 4 KB apart share its
// sets, and a load whose address matches an earlier store's in its low 12
// bits may wait for it. So the streams a pass reads and writes (the n columns
// of the generator and two pivot columns) are spread over the 4 KB window.
constexpr uint32_t window = 4096;

inline uint32_t window_distance(uint64_t a, uint64_t b)
{
    const uint32_t d = static_cast<uint32_t>((a - b) % window);
    return d < window - d ? d : window - d;
}

// Columns considered when spreading: more than this many cannot all lie far
// apart, and n may be huge (a call that then fails to allocate).
constexpr uint32_t spread_columns = 16;

// Leading dimension of the generator: a multiple of 4 >= N whose columns lie
// far apart in the window (a few hundred values of padding at most).
inline uint64_t generator_leading_dimension(uint64_t N, uint32_t n)
{
    const uint64_t base = (N + 3) & ~static_cast<uint64_t>(3);
    const uint32_t columns = n < spread_columns ? n : spread_columns;
    uint64_t best = base;
    uint32_t best_distance = 0;
    for (uint64_t pad = 0; pad < 512 && columns >= 2; pad += 4) {
        const uint64_t stride = (base + pad) * sizeof(double);
        uint32_t distance = window;
        for (uint32_t k = 1; k < columns; ++k) {
            const uint32_t d = window_distance(k * stride, 0);
            distance = d < distance ? d : distance;
        }
        if (distance > best_distance) {
            best_distance = distance;
            best = base + pad;
        }
    }
    return best;
}

// Leading dimension of the ring of pivot columns: >= N, half a window apart
// from slot to slot (a pass reads one slot and writes the next).
inline uint64_t column_leading_dimension(uint64_t N)
{
    const uint64_t half = window / 2 / sizeof(double);  // 256 values
    return N + (half - N % (2 * half) + 2 * half) % (2 * half);
}

// An offset (in values, < window/8) of the ring's start from `ring` that puts
// both slot positions in the window far from every column of the generator.
inline uint32_t ring_offset(const double *G, uint64_t ld, uint32_t n, const double *ring)
{
    const uint32_t columns = n < spread_columns ? n : spread_columns;
    uint32_t best = 0, best_distance = 0;
    for (uint32_t offset = 0; offset < window / sizeof(double); offset += 4) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(ring + offset);
        uint32_t distance = window;
        for (uint32_t l = 0; l < columns; ++l) {
            const uintptr_t column = reinterpret_cast<uintptr_t>(G + l * ld);
            const uint32_t d0 = window_distance(start, column);
            const uint32_t d1 = window_distance(start + window / 2, column);
            distance = d0 < distance ? d0 : distance;
            distance = d1 < distance ? d1 : distance;
        }
        if (distance > best_distance) {
            best_distance = distance;
            best = offset;
        }
    }
    return best;
}

// load_generator at leading dimension ld.
inline void load_rows(const double *X, uint32_t N, uint32_t n, uint32_t Z, double *G, size_t ld)
{
    for (uint32_t l = 0; l < n; ++l)
        for (uint32_t r = 0; r < N; ++r)
            G[r + l * ld] = r <= Z ? X[r + static_cast<size_t>(l) * N] : 0.0;
}

// The first row from which every row of the loaded generator is +0.0 (the
// bits, not the value: -0.0 is not).
inline uint64_t first_zero_row(const double *G, size_t ld, uint32_t N, uint32_t n)
{
    uint64_t from = N;
    for (; from > 0; --from) {
        bool zero = true;
        for (uint32_t l = 0; l < n && zero; ++l) {
            const double x = G[(from - 1) + l * ld];
            uint64_t bits;
            __builtin_memcpy(&bits, &x, sizeof bits);
            zero = bits == 0;
        }
        if (!zero) break;
    }
    return from;
}

// A compile-time choice of the variant, so that a plain module links no
// rotation code (and no sqrt), and a proper one no plain sweeps.
template <bool proper>
SweepFunction sweep_function(Isa isa)
{
    if constexpr (proper) return isa == Isa::avx2 ? sweep_proper_avx2 : sweep_proper_sse2;
    else return isa == Isa::avx2 ? sweep_plain_avx2 : sweep_plain_sse2;
}

}  // namespace fast

template <Variant variant, class Steps>
ScratchStatus run_schur_steps_fast(const StepPlan &plan, uint32_t N, uint32_t n, const double *X,
                                   Steps &steps, fast::Isa isa = fast::best_isa(),
                                   uint64_t windowed_ring_bytes = fast::windowed_ring_bytes)
{
    using fast::slots;

    const uint64_t ld = fast::generator_leading_dimension(N, n);
    const uint64_t generator_size = ld * n + 3;
    double *generator = scratch_alloc(generator_size);
    if (!generator) return scratch_failed(doubles_to_bytes(generator_size));
    fast::Sweep sweep;
    sweep.G = fast::aligned32(generator);
    sweep.ld = static_cast<size_t>(ld);
    sweep.N = N;
    sweep.n = n;
    sweep.U = plan.update_row_limit;
    fast::load_rows(X, N, n, plan.zero_fill_limit, sweep.G, sweep.ld);
    // A rotation mixes the columns of a +0.0 row into -0.0: proper variants
    // keep no zero rows.
    sweep.zero_rows_from = variant == Variant::plain ? fast::first_zero_row(sweep.G, sweep.ld, N, n)
                                                     : fast::no_zero_rows;
    for (uint64_t &from : sweep.column_zero_from) from = fast::no_zero_rows;

    const uint64_t column_ld = fast::column_leading_dimension(N);
    // Small generators stay in the cache whatever their place.
    const bool spread = N >= 1024;
    const uint64_t ring_values = slots * column_ld + (spread ? fast::window / sizeof(double) : 0) + fast::prefetch_slack;
    const uint64_t ring_end = (ring_values + 3) & ~static_cast<uint64_t>(3);
    // The tile buffers, half a window apart and placed like the ring.
    const uint64_t buffer_distance = fast::tile_buffer_distance;
    const uint64_t columns_size =
        ring_end + fast::window / sizeof(double) + buffer_distance + fast::tile_buffer_values + 3;
    const uint64_t pivots_size = slots * fast::pivot_values(n);
    double *columns = scratch_alloc(columns_size);
    double *pivots = columns ? scratch_alloc(pivots_size) : nullptr;
    ScratchStatus status = !columns ? scratch_failed(doubles_to_bytes(columns_size))
                         : !pivots  ? scratch_failed(doubles_to_bytes(pivots_size))
                                    : scratch_ok();
    if (status.ok) {
        double *const ring = fast::aligned32(columns);
        sweep.columns = spread ? ring + fast::ring_offset(sweep.G, ld, n, ring) : ring;
        sweep.column_ld = static_cast<size_t>(column_ld);
        double *const buffers = ring + ring_end;
        sweep.tile_buffer[0] = buffers + fast::ring_offset(sweep.G, ld, n, buffers);
        sweep.tile_buffer[1] = sweep.tile_buffer[0] + buffer_distance;
        const uint32_t h = positive_columns(n);
        for (uint32_t k = 0; k < slots; ++k) {
            fast::Pivot &p = sweep.pivot[k];
            p.g0 = pivots + k * fast::pivot_values(n);
            p.f = p.g0 + n;
            p.v = p.f + n;
            p.zx = p.v + h;
            p.w = p.zx + h;
            p.zy = p.w + h;
        }
    }

    const fast::SweepFunction run_passes = fast::sweep_function<variant == Variant::proper>(isa);
    const uint32_t S = plan.steps < N ? plan.steps : N;
    Boundaries bounds[fast::passes_per_batch];
    fast::RowWindow windows[fast::passes_per_batch];
    // Within the caches the whole columns cost less than the buffers.
    const bool windowed = fast::ReadsWindows<Steps>::value && slots * column_ld * sizeof(double) > windowed_ring_bytes;
    for (uint32_t q0 = 0, q1 = 0; status.ok && q0 < S; q0 = q1) {
        q1 = S - q0 > fast::passes_per_batch ? q0 + fast::passes_per_batch : S;
        for (uint32_t q = q0 > 0 ? q0 : 1; q < q1; ++q) bounds[q - q0] = steps.boundaries(q - 1, N - (q - 1));
        if constexpr (fast::ReadsWindows<Steps>::value) {
            for (uint32_t q = q0; windowed && q < q1; ++q) {
                const RowRange r = steps.column_rows(q, N - q);
                const uint64_t from = static_cast<uint64_t>(q) + r.from, to = static_cast<uint64_t>(q) + r.to;
                windows[q - q0] = fast::RowWindow{static_cast<uint32_t>(from < N ? from : N),
                                                  static_cast<uint32_t>(to < N ? to : N)};
            }
        }
        status = run_passes(sweep, q0, q1, bounds, windowed ? windows : nullptr);
        if (!status.ok) break;
        if constexpr (fast::TakesBatches<Steps>::value) {
            // The log term is a result of its own, which no accumulation reads.
            StepColumn batch[fast::passes_per_batch];
            for (uint32_t j = q0; j < q1; ++j) {
                const fast::Pivot &p = sweep.pivot[fast::slot_of(j)];
                if (plan.log_term.taken()) plan.log_term.add(p.d);
                batch[j - q0] = StepColumn{N - j, fast::pivot_column_of(sweep, j) + j, p.d, p.e};
            }
            steps.accumulate_batch(q0, q1 - q0, batch);
        } else {
            for (uint32_t j = q0; j < q1; ++j) {
                const fast::Pivot &p = sweep.pivot[fast::slot_of(j)];
                if (plan.log_term.taken()) plan.log_term.add(p.d);
                steps.accumulate(j, N - j, fast::pivot_column_of(sweep, j) + j, p.d, p.e);
            }
        }
    }

    scratch_free(pivots);
    scratch_free(columns);
    scratch_free(generator);
    return status;
}

}  // namespace core

#endif
