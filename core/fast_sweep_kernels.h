// Row kernels and the batch sweep of the fast engine, written once for any
// lane type (fast_vectors.h). Included by each fast_sweep_<variant>_<isa>.cpp
// after it defines MEXSCHUR_FAST_TARGET, the function attribute of its
// instruction set. Everything here has internal linkage, so that copies built
// for different instruction sets never merge at link time.
//
// The arithmetic of a row, per lane, is that of the straightforward engine:
//   shift   w = c[a-1] - c[a]  (w = -c[a] at a block start)
//   update  x_l = G[a,l] - w*f_l               f_l = g0[l]*e, rounded once
//   rotate  t = 0.0 + v_0*x_0 + ...; x_k = x_k - t*z_k; I = (P+Q)*(F/2) ...
//   pivot   c[a] = ((0.0 + g0_0*x_0) + ...) - g0_h*x_h - ...
// (Sweep and Pass in fast_sweep.h and below.)
#include <stddef.h>
#include <stdint.h>

#include "fast_sweep.h"
#include "fast_vectors.h"

#ifndef MEXSCHUR_FAST_TARGET
#error "define MEXSCHUR_FAST_TARGET before including fast_sweep_kernels.h"
#endif

namespace core {
namespace fast {
namespace {

#define MEXSCHUR_KERNEL MEXSCHUR_FAST_TARGET inline
// A loop over rows, compiled once per mode and not copied into every caller.
#define MEXSCHUR_ROW_LOOP MEXSCHUR_FAST_TARGET __attribute__((noinline))

// How a row enters a pass. The straightforward engine's update writes 0.0
// for relative rows m >= U; pass 0 only reads the loaded generator.
enum class RowMode { load, shift, boundary, zero };

// Pass q: the update of step q-1 and the pivot column of step q.
struct Pass {
    uint32_t q;
    const Pivot *prev;     // step q-1 (not read in pass 0)
    Pivot *next;           // step q
    // Pivot columns of steps q-1 and q as the row loops read and write them:
    // row a at c_prev[a - origin] (and the row above at c_prev[-1]), in the
    // ring (origin 0) or in a tile buffer.
    const double *c_prev;
    double *c_next;
    uint32_t origin;
    double *ring_next;     // the ring slot of step q, absolute rows
    bool buffered;         // c_next is a tile buffer
    uint64_t zero_from;    // rows a >= zero_from are 0.0 after the update
    uint32_t boundary[3];  // rows where the shift negates: sorted, distinct, in [q, N)
    uint32_t boundaries;
    // Rows >= zero_rows stay +0.0 and give +0.0 (Sweep); of them, those below
    // zero_stores get the +0.0 stored into c_next. Both N until the pivots
    // of the batch are known.
    uint32_t zero_rows, zero_stores;
    uint32_t next_zero_rows;  // zero_rows of pass q+1: it reads this column below that row
};

// Rows of a tile: its generator rows and two pivot columns (2560 values,
// 20 KB) stay in the first-level cache while it goes through the passes of a
// batch.
inline uint32_t tile_rows(uint32_t n)
{
    const uint32_t rows = 2560 / (n + 2);
    return rows < 64 ? 64 : rows & ~3u;
}

Pass make_pass(Sweep &s, uint32_t q, const Boundaries *bounds)
{
    Pass p{};
    p.q = q;
    p.zero_rows = p.zero_stores = p.next_zero_rows = s.N;
    p.next = &s.pivot[slot_of(q)];
    p.c_next = p.ring_next = s.columns + slot_of(q) * s.column_ld;
    if (q == 0) {  // pass 0 reads no previous step; valid pointers all the same
        p.prev = p.next;
        p.c_prev = p.c_next;
        return p;
    }
    const uint32_t step = q - 1;
    const uint32_t R = s.N - step;
    p.prev = &s.pivot[slot_of(step)];
    p.c_prev = s.columns + slot_of(step) * s.column_ld;
    p.zero_from = static_cast<uint64_t>(step) + s.U;
    for (uint32_t i = 0; i < bounds->count; ++i) {
        const uint32_t k = bounds->position[i];
        if (k < 1 || k >= R) continue;  // only positions 1 .. R-1 are shifted
        const uint32_t row = step + k;
        uint32_t at = p.boundaries;
        bool seen = false;
        for (uint32_t t = 0; t < p.boundaries; ++t) seen = seen || p.boundary[t] == row;
        if (seen) continue;
        while (at > 0 && p.boundary[at - 1] > row) {
            p.boundary[at] = p.boundary[at - 1];
            --at;
        }
        p.boundary[at] = row;
        ++p.boundaries;
    }
    return p;
}

// Functions on one block of rows, inlined into the loops over rows.
#define MEXSCHUR_ROWS MEXSCHUR_FAST_TARGET __attribute__((always_inline)) inline

// The shifted pivot column of step q-1 at the rows from c (c points at row a
// of the column): c[a-1] - c[a], or -c[a] at a block start.
template <class L, RowMode mode>
MEXSCHUR_ROWS typename L::T shifted(const double *c, uint32_t offset)
{
    if constexpr (mode == RowMode::shift) return L::sub(L::load(c + offset - 1), L::load(c + offset));
    else if constexpr (mode == RowMode::boundary) return L::neg(L::load(c + offset));
    else return L::zero();
}

// Everything a pass multiplies by, as lanes: the update factors f of step
// q-1, the pivot row g0 of step q and, in proper variants, the rotation of
// step q. Broadcast once per pass for the column counts compiled as
// constants; read from the Pivot at each use for the others.
template <class L, uint32_t NC>
struct Lanes {
    using T = typename L::T;
    static constexpr uint32_t h = NC / 2 > 0 ? NC / 2 : 1;  // no zero-size arrays for n = 1
    T f_[NC], g_[NC];
    T v_[h], zx_[h], w_[h], zy_[h];
    T half_F_, half_E_;
    bool reflect_positive, reflect_negative, rotate;

    // f and g0 may be nullptr (not read then); the rotation is taken when
    // `rotation` is given.
    MEXSCHUR_ROWS void take(const double *f, const double *g0, const Pivot *rotation, uint32_t)
    {
        for (uint32_t l = 0; l < NC; ++l) {
            f_[l] = L::set1(f ? f[l] : 0.0);
            g_[l] = L::set1(g0 ? g0[l] : 0.0);
        }
        reflect_positive = rotation && rotation->reflect_positive;
        reflect_negative = rotation && rotation->reflect_negative;
        rotate = rotation && rotation->rotate;
        for (uint32_t k = 0; k < NC / 2; ++k) {
            v_[k] = L::set1(reflect_positive ? rotation->v[k] : 0.0);
            zx_[k] = L::set1(reflect_positive ? rotation->zx[k] : 0.0);
            w_[k] = L::set1(reflect_negative ? rotation->w[k] : 0.0);
            zy_[k] = L::set1(reflect_negative ? rotation->zy[k] : 0.0);
        }
        half_F_ = L::set1(rotate ? rotation->half_F : 0.0);
        half_E_ = L::set1(rotate ? rotation->half_E : 0.0);
    }
    MEXSCHUR_ROWS T f(uint32_t l) const { return f_[l]; }
    MEXSCHUR_ROWS T g(uint32_t l) const { return g_[l]; }
    MEXSCHUR_ROWS T v(uint32_t k) const { return v_[k]; }
    MEXSCHUR_ROWS T zx(uint32_t k) const { return zx_[k]; }
    MEXSCHUR_ROWS T w(uint32_t k) const { return w_[k]; }
    MEXSCHUR_ROWS T zy(uint32_t k) const { return zy_[k]; }
    MEXSCHUR_ROWS T half_F() const { return half_F_; }
    MEXSCHUR_ROWS T half_E() const { return half_E_; }
};

template <class L>
struct Lanes<L, 0> {
    using T = typename L::T;
    const double *f_, *g_;
    const Pivot *rotation_;
    bool reflect_positive, reflect_negative, rotate;

    MEXSCHUR_ROWS void take(const double *f, const double *g0, const Pivot *rotation, uint32_t)
    {
        f_ = f;
        g_ = g0;
        rotation_ = rotation;
        reflect_positive = rotation && rotation->reflect_positive;
        reflect_negative = rotation && rotation->reflect_negative;
        rotate = rotation && rotation->rotate;
    }
    MEXSCHUR_ROWS T f(uint32_t l) const { return L::set1(f_[l]); }
    MEXSCHUR_ROWS T g(uint32_t l) const { return L::set1(g_[l]); }
    MEXSCHUR_ROWS T v(uint32_t k) const { return L::set1(rotation_->v[k]); }
    MEXSCHUR_ROWS T zx(uint32_t k) const { return L::set1(rotation_->zx[k]); }
    MEXSCHUR_ROWS T w(uint32_t k) const { return L::set1(rotation_->w[k]); }
    MEXSCHUR_ROWS T zy(uint32_t k) const { return L::set1(rotation_->zy[k]); }
    MEXSCHUR_ROWS T half_F() const { return L::set1(rotation_->half_F); }
    MEXSCHUR_ROWS T half_E() const { return L::set1(rotation_->half_E); }
};

// A block of rows while a proper pass works on it: in registers for the
// column counts compiled as constants (stored once at the end), in the
// generator itself (column l at at + l*ld) for the others.
template <class L, uint32_t NC>
struct Row {
    using T = typename L::T;
    double *at;
    size_t ld;
    T x[NC];
    MEXSCHUR_ROWS T get(uint32_t l) const { return x[l]; }
    MEXSCHUR_ROWS void set(uint32_t l, T value) { x[l] = value; }
    MEXSCHUR_ROWS void write_back() const
    {
        for (uint32_t l = 0; l < NC; ++l) L::store(at + l * ld, x[l]);
    }
};

template <class L>
struct Row<L, 0> {
    using T = typename L::T;
    double *at;
    size_t ld;
    MEXSCHUR_ROWS T get(uint32_t l) const { return L::load(at + l * ld); }
    MEXSCHUR_ROWS void set(uint32_t l, T value) const { L::store(at + l * ld, value); }
    MEXSCHUR_ROWS void write_back() const {}
};

// The rotation of step q on a block of rows: both reflections from the
// values on entry, then the hyperbolic rotation of columns 0 and n-1.
template <class L, uint32_t NC, class Block>
MEXSCHUR_ROWS void rotate(const Lanes<L, NC> &lanes, uint32_t n_runtime, Block &r)
{
    using T = typename L::T;
    const uint32_t n = NC ? NC : n_runtime;
    const uint32_t h = n >> 1;
    if (lanes.reflect_positive) {
        T t = L::zero();
#pragma GCC unroll 4
        for (uint32_t k = 0; k < h; ++k) t = L::add(t, L::mul(lanes.v(k), r.get(k)));
#pragma GCC unroll 4
        for (uint32_t k = 0; k < h; ++k) r.set(k, L::sub(r.get(k), L::mul(t, lanes.zx(k))));
    }
    if (lanes.reflect_negative) {
        T t = L::zero();
#pragma GCC unroll 4
        for (uint32_t k = 0; k < h; ++k) t = L::add(t, L::mul(lanes.w(k), r.get(h + k)));
#pragma GCC unroll 4
        for (uint32_t k = 0; k < h; ++k) r.set(h + k, L::sub(r.get(h + k), L::mul(t, lanes.zy(k))));
    }
    if (lanes.rotate) {
        const T P = r.get(0);
        const T Q = r.get(n - 1);
        const T I = L::mul(L::add(P, Q), lanes.half_F());
        const T K = L::mul(L::sub(P, Q), lanes.half_E());
        r.set(0, L::add(I, K));
        r.set(n - 1, L::sub(I, K));
    }
}

// sum_l s_l*(g0[l]*x[l]) from 0.0 in increasing l.
template <class L, uint32_t NC, class Block>
MEXSCHUR_ROWS typename L::T pivot_sum(const Lanes<L, NC> &lanes, uint32_t n_runtime, const Block &r)
{
    const uint32_t n = NC ? NC : n_runtime;
    const uint32_t h = n >> 1;
    typename L::T sum = L::zero();
#pragma GCC unroll 8
    for (uint32_t l = 0; l < h; ++l) sum = L::add(sum, L::mul(lanes.g(l), r.get(l)));
#pragma GCC unroll 8
    for (uint32_t l = h; l < n; ++l) sum = L::sub(sum, L::mul(lanes.g(l), r.get(l)));
    return sum;
}

// A block of rows entering the pass: updated by step q-1, zeroed, or (pass
// 0) as loaded.
template <class L, uint32_t NC, RowMode mode, class Block>
MEXSCHUR_ROWS void enter(const Lanes<L, NC> &lanes, uint32_t n_runtime, const double *x, size_t ld,
                         typename L::T w, Block &r)
{
    const uint32_t n = NC ? NC : n_runtime;
#pragma GCC unroll 8
    for (uint32_t l = 0; l < n; ++l) {
        if constexpr (mode == RowMode::load) r.set(l, L::load(x + l * ld));
        else if constexpr (mode == RowMode::zero) r.set(l, L::zero());
        else r.set(l, L::sub(L::load(x + l * ld), L::mul(w, lanes.f(l))));
    }
}

// Plain variants: `group` adjacent lane blocks of rows at x (column l at
// x + l*ld); update, store and pivot product of each column in one go.
template <class L, uint32_t NC, RowMode mode, uint32_t group>
MEXSCHUR_ROWS void plain_rows(double *__restrict x, size_t ld, uint32_t n_runtime,
                              const double *__restrict c_prev, double *__restrict c_next,
                              const Lanes<L, NC> &lanes)
{
    using T = typename L::T;
    const uint32_t n = NC ? NC : n_runtime;
    const uint32_t h = n >> 1;
    T w[group], sum[group];
#pragma GCC unroll 4
    for (uint32_t u = 0; u < group; ++u) {
        w[u] = shifted<L, mode>(c_prev, u * L::width);
        sum[u] = L::zero();
    }
#pragma GCC unroll 8
    for (uint32_t l = 0; l < n; ++l) {
        // Rows that are loaded or zeroed take no update: their factors are
        // not there to read (pass 0 has no previous step).
        constexpr bool updated = mode == RowMode::shift || mode == RowMode::boundary;
        const T f = updated ? lanes.f(l) : L::zero();
        const T g = lanes.g(l);
#pragma GCC unroll 4
        for (uint32_t u = 0; u < group; ++u) {
            double *xu = x + l * ld + u * L::width;
            T value;
            if constexpr (mode == RowMode::load) value = L::load(xu);
            else if constexpr (mode == RowMode::zero) value = L::zero();
            else value = L::sub(L::load(xu), L::mul(w[u], f));
            if constexpr (mode != RowMode::load) L::store(xu, value);
            const T product = L::mul(g, value);
            sum[u] = l < h ? L::add(sum[u], product) : L::sub(sum[u], product);
        }
    }
#pragma GCC unroll 4
    for (uint32_t u = 0; u < group; ++u) L::store(c_next + u * L::width, sum[u]);
}

// Proper variants: update every column, rotate the row, then the pivot sum.
template <class L, uint32_t NC, RowMode mode>
MEXSCHUR_ROWS void proper_rows(double *__restrict x, size_t ld, uint32_t n_runtime,
                               const double *__restrict c_prev, double *__restrict c_next,
                               const Lanes<L, NC> &lanes)
{
    Row<L, NC> r;
    r.at = x;
    r.ld = ld;
    enter<L, NC, mode>(lanes, n_runtime, x, ld, shifted<L, mode>(c_prev, 0), r);
    rotate<L, NC>(lanes, n_runtime, r);
    r.write_back();
    L::store(c_next, pivot_sum<L, NC>(lanes, n_runtime, r));
}

template <class L, uint32_t NC, bool proper, RowMode mode, uint32_t group>
MEXSCHUR_ROWS void rows_at(double *x, size_t ld, uint32_t n, const double *c_prev, double *c_next,
                           const Lanes<L, NC> &lanes)
{
    if constexpr (proper) proper_rows<L, NC, mode>(x, ld, n, c_prev, c_next, lanes);
    else plain_rows<L, NC, mode, group>(x, ld, n, c_prev, c_next, lanes);
}


// Rows lo .. hi-1 of one mode: single rows up to a lane boundary (the
// generator's columns are 32-byte aligned), blocks of lanes, single rows.
template <class L, uint32_t NC, bool proper, RowMode mode>
MEXSCHUR_ROW_LOOP void run_rows(const Sweep &s, const Pass &p, uint32_t lo, uint32_t hi)
{
    constexpr uint32_t W = L::width;
    constexpr uint32_t group = proper ? 1 : NC != 0 && NC <= 2 ? 4 : 2;
    double *const G = s.G;
    const size_t ld = s.ld;
    const uint32_t n = s.n;
    const double *const c_prev = p.c_prev + (lo - p.origin);  // at row lo
    double *const c_next = p.c_next + (lo - p.origin);
    const double *const f = mode == RowMode::shift || mode == RowMode::boundary ? p.prev->f : nullptr;
    Lanes<L, NC> lanes;
    Lanes<Scalar, NC> single;
    const Pivot *rotation = proper ? p.next : nullptr;
    lanes.take(f, p.next->g0, rotation, n);
    single.take(f, p.next->g0, rotation, n);

    uint32_t a = lo;
    for (; a < hi && a % W != 0; ++a)
        rows_at<Scalar, NC, proper, mode, 1>(G + a, ld, n, c_prev + (a - lo), c_next + (a - lo), single);
    for (; hi - a >= group * W; a += group * W) {
        // The column of this pass goes to a ring slot last written a batch
        // ago, out of this cache level: ask for its lines ahead of the stores.
        if (!p.buffered) {
            __builtin_prefetch(c_next + (a - lo) + prefetch_rows, 1);
            if constexpr (group * W > 8) __builtin_prefetch(c_next + (a - lo) + prefetch_rows + 8, 1);
        }
        rows_at<L, NC, proper, mode, group>(G + a, ld, n, c_prev + (a - lo), c_next + (a - lo), lanes);
    }
    for (; hi - a >= W; a += W) rows_at<L, NC, proper, mode, 1>(G + a, ld, n, c_prev + (a - lo), c_next + (a - lo), lanes);
    for (; a < hi; ++a) rows_at<Scalar, NC, proper, mode, 1>(G + a, ld, n, c_prev + (a - lo), c_next + (a - lo), single);
}

// Rows lo .. hi-1 (all >= q+1, or >= q in pass 0) through pass p, split at
// the block starts and at the first zeroed row.
template <class L, uint32_t NC, bool proper>
MEXSCHUR_KERNEL void pass_rows(const Sweep &s, const Pass &p, uint32_t lo, uint32_t hi)
{
    if (hi > p.zero_rows) {
        const uint32_t from = lo > p.zero_rows ? lo : p.zero_rows;
        const uint32_t to = hi < p.zero_stores ? hi : p.zero_stores;
        for (uint32_t a = from; a < to; ++a) p.ring_next[a] = 0.0;
        if (p.buffered) {  // the next pass reads those above its own +0.0 rows there
            const uint32_t read = hi < p.next_zero_rows ? hi : p.next_zero_rows;
            for (uint32_t a = from; a < read; ++a) p.c_next[a - p.origin] = 0.0;
        }
        hi = p.zero_rows;
    }
    if (lo >= hi) return;
    if (p.q == 0) {
        run_rows<L, NC, proper, RowMode::load>(s, p, lo, hi);
        return;
    }
    const uint32_t zero = p.zero_from < lo ? lo : p.zero_from > hi ? hi : static_cast<uint32_t>(p.zero_from);
    uint32_t a = lo;
    for (uint32_t i = 0; i < p.boundaries; ++i) {
        const uint32_t b = p.boundary[i];
        if (b < a || b >= zero) continue;
        run_rows<L, NC, proper, RowMode::shift>(s, p, a, b);
        run_rows<Scalar, NC, proper, RowMode::boundary>(s, p, b, b + 1);
        a = b + 1;
    }
    run_rows<L, NC, proper, RowMode::shift>(s, p, a, zero);
    run_rows<L, NC, proper, RowMode::zero>(s, p, zero, hi);
}

// Pivot row q of pass p: it enters like any row, then gives step q its
// rotation, g0, d, e and f, and is stored with c_q[q] = d. Once per step:
// compiled for size.
template <uint32_t NC, bool proper, RowMode mode>
MEXSCHUR_FAST_TARGET __attribute__((noinline, cold)) ScratchStatus pivot_row_as(Sweep &s, const Pass &p)
{
    const uint32_t n = NC ? NC : s.n;
    const uint32_t q = p.q;
    Pivot &pivot = *p.next;
    // The row as it enters, in g0 (lanes of one row; g0 itself is not read).
    Lanes<Scalar, NC> entry;
    entry.take(mode == RowMode::shift || mode == RowMode::boundary ? p.prev->f : nullptr, nullptr, nullptr, n);
    Row<Scalar, 0> row{pivot.g0, 1};
    enter<Scalar, NC, mode>(entry, n, s.G + q, s.ld, shifted<Scalar, mode>(p.c_prev + q, 0), row);
    pivot.reflect_positive = pivot.reflect_negative = pivot.rotate = false;
    // hyper_rotate leaves generators of fewer than two columns as they are
    // (and takes no scratch for them).
    if (proper && n >= 2) {
        const ScratchStatus status = derive_rotation(n, s.N - q, pivot.g0, pivot);
        if (!status.ok) return status;
        Lanes<Scalar, NC> rotation;
        rotation.take(nullptr, nullptr, &pivot, n);
        rotate<Scalar, NC>(rotation, n, row);
    }
    Lanes<Scalar, NC> self;
    self.take(nullptr, pivot.g0, nullptr, n);
    const double d = pivot_sum<Scalar, NC>(self, n, row);
    pivot.d = d;
    pivot.e = -1.0 / d;
    for (uint32_t l = 0; l < n; ++l) {
        pivot.f[l] = pivot.g0[l] * pivot.e;
        s.G[q + l * s.ld] = pivot.g0[l];
    }
    p.c_next[q] = d;
    return scratch_ok();
}

template <uint32_t NC, bool proper>
MEXSCHUR_KERNEL ScratchStatus pivot_row(Sweep &s, const Pass &p)
{
    const uint32_t q = p.q;
    if (q == 0) return pivot_row_as<NC, proper, RowMode::load>(s, p);
    if (q >= p.zero_from) return pivot_row_as<NC, proper, RowMode::zero>(s, p);
    if (p.boundaries > 0 && p.boundary[0] == q) return pivot_row_as<NC, proper, RowMode::boundary>(s, p);
    return pivot_row_as<NC, proper, RowMode::shift>(s, p);
}

inline bool all_finite(const double *x, uint32_t n)
{
    bool finite = true;
    for (uint32_t l = 0; l < n; ++l) finite = finite && __builtin_isfinite(x[l]);
    return finite;
}

// The rows of passes q0 .. q1-1 that stay +0.0 (Sweep), once their pivots
// are known: one row fewer per pass while every f and g0 is finite, none
// from the first step that has a non-finite one on.
MEXSCHUR_FAST_TARGET inline void find_zero_rows(Sweep &s, Pass *passes, uint32_t q0, uint32_t q1)
{
    for (uint32_t q = q0; q < q1; ++q) {
        Pass &p = passes[q - q0];
        const bool finite = all_finite(p.next->g0, s.n) && (q == 0 || all_finite(p.prev->f, s.n));
        uint64_t from = no_zero_rows;
        if (finite && s.zero_rows_from != no_zero_rows) from = q == 0 ? s.zero_rows_from : s.zero_rows_from + 1;
        s.zero_rows_from = from;
        uint64_t &stored = s.column_zero_from[slot_of(q)];
        p.zero_rows = from < s.N ? static_cast<uint32_t>(from) : s.N;
        p.zero_stores = stored < s.N ? static_cast<uint32_t>(stored) : s.N;
        if (p.zero_stores < p.zero_rows) p.zero_stores = p.zero_rows;
        stored = from;
    }
    for (uint32_t q = q0; q + 1 < q1; ++q) passes[q - q0].next_zero_rows = passes[q + 1 - q0].zero_rows;
}

// Passes q0 .. q1-1. The first tile holds the pivot rows of the batch and is
// taken pass by pass; every later tile then goes through all the passes.
template <class L, uint32_t NC, bool proper>
MEXSCHUR_KERNEL ScratchStatus sweep_batch(Sweep &s, uint32_t q0, uint32_t q1, const Boundaries *bounds,
                                          const RowWindow *windows)
{
    Pass passes[passes_per_batch];
    for (uint32_t q = q0; q < q1; ++q) passes[q - q0] = make_pass(s, q, q > 0 ? &bounds[q - q0] : nullptr);

    const uint64_t first_end = (static_cast<uint64_t>(q1) + 3) & ~static_cast<uint64_t>(3);
    const uint32_t t1 = first_end < s.N ? static_cast<uint32_t>(first_end) : s.N;
    for (uint32_t q = q0; q < q1; ++q) {
        const Pass &p = passes[q - q0];
        const ScratchStatus status = pivot_row<NC, proper>(s, p);
        if (!status.ok) return status;
        pass_rows<L, NC, proper>(s, p, q + 1, t1);
    }
    if constexpr (!proper) find_zero_rows(s, passes, q0, q1);
    const uint32_t tile = tile_rows(s.n);
    if (t1 >= s.N) return scratch_ok();
    // Later tiles: a pass whose column the accumulation reads only in part
    // hands it to the next pass in a tile buffer and leaves its window (and
    // the +0.0 rows) in the ring; the batch's last pass, which the next batch
    // reads, and the passes without windows write the ring.
    for (uint32_t q = q0; q < q1; ++q) s.carry[q - q0] = passes[q - q0].ring_next[t1 - 1];
    for (uint64_t lo64 = t1; lo64 < s.N; lo64 += tile) {
        const uint32_t lo = static_cast<uint32_t>(lo64);
        const uint32_t hi = s.N - lo > tile ? lo + tile : s.N;
        // The previous pass's column at row lo (row lo-1 just above it).
        const double *prev = q0 > 0 ? passes[0].c_prev + lo : nullptr;
        for (uint32_t q = q0; q < q1; ++q) {
            Pass p = passes[q - q0];
            const RowWindow *w = windows ? &windows[q - q0] : nullptr;
            p.buffered = w && q + 1 < q1 && !(w->from <= lo && hi <= w->to);
            double *next = p.ring_next + lo;
            // The next pass reads the row above the tile here too: after a
            // buffered tile the ring may not hold it.
            if (!p.buffered) next[-1] = s.carry[q - q0];
            if (p.buffered) {
                // Row lo at a 32-byte boundary, as in the ring; the row
                // above it just before.
                double *const buffer = s.tile_buffer[(q - q0) & 1];
                buffer[3] = s.carry[q - q0];
                next = buffer + 4;
            }
            p.c_prev = q > q0 ? prev : p.c_prev + lo;
            p.c_next = next;
            p.origin = lo;
            pass_rows<L, NC, proper>(s, p, lo, hi);
            s.carry[q - q0] = hi - 1 < p.zero_rows ? next[hi - 1 - lo] : 0.0;
            if (p.buffered) {
                const uint32_t zero_rows = p.zero_rows < hi ? p.zero_rows : hi;
                const uint32_t from = w->from > lo ? w->from : lo;
                const uint32_t to = w->to < zero_rows ? w->to : zero_rows;
                for (uint32_t a = from; a < to; ++a) p.ring_next[a] = next[a - lo];
            }
            prev = next;
        }
    }
    return scratch_ok();
}

// The sweep for the column count n: compiled for n = 1 .. 8, any other n
// through the same code with a run-time column count.
template <class L, bool proper>
ScratchStatus sweep_for_columns(Sweep &s, uint32_t q0, uint32_t q1, const Boundaries *bounds,
                                const RowWindow *windows)
{
    switch (s.n) {
    case 1:  // a proper one, never rotated, takes the general code
        if constexpr (!proper) return sweep_batch<L, 1, proper>(s, q0, q1, bounds, windows);
        break;
    case 2: return sweep_batch<L, 2, proper>(s, q0, q1, bounds, windows);
    case 3: return sweep_batch<L, 3, proper>(s, q0, q1, bounds, windows);
    case 4: return sweep_batch<L, 4, proper>(s, q0, q1, bounds, windows);
    case 5: return sweep_batch<L, 5, proper>(s, q0, q1, bounds, windows);
    case 6: return sweep_batch<L, 6, proper>(s, q0, q1, bounds, windows);
    case 7: return sweep_batch<L, 7, proper>(s, q0, q1, bounds, windows);
    case 8: return sweep_batch<L, 8, proper>(s, q0, q1, bounds, windows);
    default: break;
    }
    return sweep_batch<L, 0, proper>(s, q0, q1, bounds, windows);
}

#undef MEXSCHUR_ROWS
#undef MEXSCHUR_ROW_LOOP
#undef MEXSCHUR_KERNEL

}  // namespace
}  // namespace fast
}  // namespace core
