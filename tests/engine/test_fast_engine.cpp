// The fast step engine against the reference engine, bit for bit.
//
// A kernel sees the engine only through accumulate (j, R, the pivot column
// c[0 .. R-1] before its shift, d, e) and the log term. A recording step object
// with the boundary sets of a kernel keeps all of it from the reference engine;
// the fast engine, on the same plan and generator, must hand over the same
// values in the same order, to the bit, on every instruction set this
// processor has. Plans: those of every kernel (block counts 2, 3 and 4, the
// prediction kernel), and plans that put the update row limit, the zero-fill
// limit and the block starts where the sweep's tiles and lanes are split.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/step_engine.h"
#include "support/random_matrices.h"

namespace {

using core::Boundaries;
using core::Variant;
using core::fast::Isa;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The step structure of one kernel for input row count N.
enum class Kernel { terms, curv, curv_alt, quad, cross, fastterms, predict, custom };

const char *kernel_name(Kernel k)
{
    switch (k) {
    case Kernel::terms: return "terms";
    case Kernel::curv: return "curv";
    case Kernel::curv_alt: return "curv_alt";
    case Kernel::quad: return "quad";
    case Kernel::cross: return "cross";
    case Kernel::fastterms: return "fastterms";
    case Kernel::predict: return "predict";
    case Kernel::custom: return "custom";
    }
    return "?";
}

struct Shape {
    Kernel kernel;
    uint32_t steps, zero_fill, update_rows;
    bool log_term;
    // Block starts R - m, R - 2m (, R - 3m), or K - j and R - 1 for predict,
    // or the fixed positions for custom.
    uint32_t m, blocks, K;
    Boundaries fixed;
};

Shape kernel_shape(Kernel k, uint32_t N)
{
    const uint32_t m3 = N / 3, m4 = N / 4, m2 = N / 2, K = N / 2;
    const uint32_t all = UINT32_MAX;
    switch (k) {
    case Kernel::terms: return {k, m3, N - m3, N - m3 + 2, true, m3, 2, 0, {}};
    case Kernel::curv: return {k, m3, N - 3, N - 1, false, m3, 2, 0, {}};
    case Kernel::curv_alt: return {k, m3, N - m3, N - m3 + 2, false, m3, 2, 0, {}};
    case Kernel::quad: return {k, 2 * m3, N - m3, N - m3 + 2, false, m3, 2, 0, {}};
    case Kernel::cross: return {k, 2 * m4, N - m4, N - m4 + 2, false, m4, 3, 0, {}};
    case Kernel::fastterms: return {k, m2, N - 2, N, true, m2, 2, 0, {}};
    case Kernel::predict: return {k, N > 0 ? K : 0, all, all, false, 0, 0, K, {}};
    case Kernel::custom: break;
    }
    return {k, 0, 0, 0, false, 0, 0, 0, {}};
}

Boundaries boundaries_of(const Shape &s, uint32_t j, uint32_t R)
{
    switch (s.kernel) {
    case Kernel::predict: return core::boundaries(s.K - j, R - 1);
    case Kernel::custom: return s.fixed;
    default:
        if (s.blocks == 3) return core::boundaries(R - s.m, R - 2 * s.m, R - 3 * s.m);
        return core::boundaries(R - s.m, R - 2 * s.m);
    }
}

// Everything accumulate receives, step after step.
struct Recording {
    std::vector<uint32_t> j, R;
    std::vector<double> d, e;
    std::vector<double> columns;  // c[0 .. R-1] of every step, one after another
    double log_term = 0.0;
};

struct RecordingSteps {
    RecordingSteps(const Shape &s, Recording &o) : shape(s), out(o) {}
    const Shape &shape;
    Recording &out;

    Boundaries boundaries(uint32_t j, uint32_t R) const { return boundaries_of(shape, j, R); }

    void accumulate(uint32_t j, uint32_t R, const double *c, double d, double e)
    {
        out.j.push_back(j);
        out.R.push_back(R);
        out.d.push_back(d);
        out.e.push_back(e);
        out.columns.insert(out.columns.end(), c, c + R);
    }
};

// The same record, taken through accumulate_batch: the engine must hand each
// batch over with the columns, pivots and factors accumulate would get.
struct BatchRecordingSteps : RecordingSteps {
    using RecordingSteps::RecordingSteps;
    void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps)
    {
        for (uint32_t i = 0; i < count; ++i) accumulate(j0 + i, steps[i].R, steps[i].c, steps[i].d, steps[i].e);
    }
};

// A record of the rows a step object says it reads (column_rows): the fast
// engine keeps only those, the reference engine the whole column. The
// window is that of the fast-terms kernel (the block of T12) or, for the
// other shapes, the rows from R/3 to R/2 and a few rows at the end.
struct WindowRecordingSteps : RecordingSteps {
    using RecordingSteps::RecordingSteps;

    core::RowRange column_rows(uint32_t j, uint32_t R) const
    {
        if (shape.kernel == Kernel::fastterms) return core::RowRange{R - shape.m, R - shape.m + j};
        return core::RowRange{R / 3, R / 2 + (R > 8 ? 0 : R / 2)};
    }

    void accumulate(uint32_t j, uint32_t R, const double *c, double d, double e)
    {
        const core::RowRange r = column_rows(j, R);
        out.j.push_back(j);
        out.R.push_back(r.to - r.from);
        out.d.push_back(d);
        out.e.push_back(e);
        out.columns.insert(out.columns.end(), c + r.from, c + r.to);
    }
};

template <class Recorder>
struct WindowsAlways {
    static constexpr bool value = false;
};
template <>
struct WindowsAlways<WindowRecordingSteps> {
    static constexpr bool value = true;
};

struct Engines {
    // The reference engine, or the fast engine on one instruction set.
    enum Which { reference, fast_sse2, fast_avx2 } which;
};

const char *engine_name(Engines::Which w)
{
    return w == Engines::reference ? "reference" : w == Engines::fast_sse2 ? "fast/sse2" : "fast/avx2";
}

template <Variant variant, class Recorder = RecordingSteps>
Recording run(Engines::Which which, const Shape &shape, uint32_t N, uint32_t n,
              const std::vector<double> &X)
{
    Recording rec;
    Recorder steps(shape, rec);
    const core::StepPlan plan{shape.steps, shape.zero_fill, shape.update_rows,
                              shape.log_term ? core::log_term_into(&rec.log_term) : nullptr};
    core::ScratchStatus status{};
    switch (which) {
    case Engines::reference:
        status = core::run_schur_steps_reference<variant>(plan, N, n, X.data(), steps);
        break;
    case Engines::fast_sse2:
        status = core::run_schur_steps_fast<variant>(plan, N, n, X.data(), steps, Isa::sse2);
        break;
    case Engines::fast_avx2:
        status = core::run_schur_steps_fast<variant>(plan, N, n, X.data(), steps, Isa::avx2);
        break;
    }
    if (which != Engines::reference && WindowsAlways<Recorder>::value) {
        // Windows at every size (the engine takes them only for rings beyond
        // the caches): the same record again.
        Recording again;
        Recorder windowed(shape, again);
        const core::StepPlan replan{shape.steps, shape.zero_fill, shape.update_rows,
                                    shape.log_term ? core::log_term_into(&again.log_term) : nullptr};
        const Isa isa = which == Engines::fast_sse2 ? Isa::sse2 : Isa::avx2;
        EXPECT_TRUE((core::run_schur_steps_fast<variant>(replan, N, n, X.data(), windowed, isa, 0).ok));
        EXPECT_TRUE(again.columns.size() == rec.columns.size() &&
                    (rec.columns.empty() ||
                     std::memcmp(again.columns.data(), rec.columns.data(), rec.columns.size() * sizeof(double)) == 0))
            << "windows at every size";
    }
    EXPECT_TRUE(status.ok);
    return rec;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same bits, except that any NaN equals any NaN. x86 gives the result of
// an operation on two NaN operands the sign and payload of the instruction's
// first operand, and for + and * the compiler chooses which one that is: the
// reference engine itself gives -NaN or NaN there depending on how it was
// compiled.
bool same_value(double a, double b) { return same_bits(a, b) || (std::isnan(a) && std::isnan(b)); }

std::string bits(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    std::ostringstream s;
    s.precision(17);
    s << x << " (0x" << std::hex << u << ")";
    return s.str();
}

// Empty when equal; otherwise where the first difference is.
std::string first_difference(const Recording &ref, const Recording &got)
{
    std::ostringstream why;
    if (ref.j != got.j || ref.R != got.R) {
        why << "steps differ: " << ref.j.size() << " vs " << got.j.size();
        return why.str();
    }
    if (!same_value(ref.log_term, got.log_term))
        why << "log term " << bits(ref.log_term) << " vs " << bits(got.log_term) << "; ";
    size_t at = 0;
    for (size_t s = 0; s < ref.j.size(); ++s) {
        if (!same_value(ref.d[s], got.d[s]) || !same_value(ref.e[s], got.e[s])) {
            why << "step " << ref.j[s] << ": d " << bits(ref.d[s]) << " vs " << bits(got.d[s]);
            return why.str();
        }
        for (uint32_t k = 0; k < ref.R[s]; ++k, ++at)
            if (!same_value(ref.columns[at], got.columns[at])) {
                why << "step " << ref.j[s] << " (R = " << ref.R[s] << "), c[" << k << "] "
                    << bits(ref.columns[at]) << " vs " << bits(got.columns[at]);
                return why.str();
            }
    }
    return why.str();
}

std::vector<Engines::Which> fast_engines()
{
    std::vector<Engines::Which> list{Engines::fast_sse2};
    if (core::fast::cpu_has_avx2()) list.push_back(Engines::fast_avx2);
    return list;
}

// A generator whose pivots stay away from zero for many steps: positive
// columns dominate the negative ones (n = 1 has only a negative column, and
// its pivots -g0^2 are never positive).
std::vector<double> dominant_generator(uint32_t N, uint32_t n, std::mt19937_64 &rng)
{
    std::vector<double> X(static_cast<size_t>(N) * n);
    const uint32_t h = n / 2;
    for (uint32_t l = 0; l < n; ++l)
        for (uint32_t r = 0; r < N; ++r) {
            const double u = testing_support::uniform(rng, -1.0, 1.0);
            X[r + static_cast<size_t>(l) * N] = l == 0 && h > 0 ? 2.0 + u : l < h ? u : 0.4 * u;
        }
    return X;
}

// Fraction of finite values among the recorded pivots: a check that a case
// exercises the arithmetic rather than a column of NaN.
double finite_fraction(const Recording &rec)
{
    if (rec.d.empty()) return 1.0;
    size_t finite = 0;
    for (double d : rec.d) finite += std::isfinite(d) ? 1 : 0;
    return static_cast<double>(finite) / static_cast<double>(rec.d.size());
}

template <Variant variant>
void expect_same(const Shape &shape, uint32_t N, uint32_t n, const std::vector<double> &X,
                 const std::string &label, bool expect_finite)
{
    const Recording ref = run<variant>(Engines::reference, shape, N, n, X);
    if (expect_finite && n >= 2) {  // one column: pivots reach zero
        EXPECT_GT(finite_fraction(ref), 0.9) << label;
    }
    for (Engines::Which which : fast_engines()) {
        const Recording got = run<variant>(which, shape, N, n, X);
        EXPECT_EQ(first_difference(ref, got), "")
            << label << ", " << engine_name(which) << (variant == Variant::proper ? ", proper" : ", plain");
        const Recording batched = run<variant, BatchRecordingSteps>(which, shape, N, n, X);
        EXPECT_EQ(first_difference(ref, batched), "")
            << label << ", " << engine_name(which) << (variant == Variant::proper ? ", proper" : ", plain")
            << ", by batches";
        const Recording windowed = run<variant, WindowRecordingSteps>(which, shape, N, n, X);
        EXPECT_EQ(first_difference(run<variant, WindowRecordingSteps>(Engines::reference, shape, N, n, X), windowed), "")
            << label << ", " << engine_name(which) << (variant == Variant::proper ? ", proper" : ", plain")
            << ", rows of a window";
    }
}

void expect_same_both(const Shape &shape, uint32_t N, uint32_t n, const std::vector<double> &X,
                      const std::string &label, bool expect_finite = true)
{
    expect_same<Variant::plain>(shape, N, n, X, label, expect_finite);
    expect_same<Variant::proper>(shape, N, n, X, label, expect_finite);
}

std::string label_of(const char *what, uint32_t N, uint32_t n)
{
    std::ostringstream s;
    s << what << " N = " << N << " n = " << n;
    return s.str();
}

const Kernel all_kernels[] = {Kernel::terms,  Kernel::curv,      Kernel::curv_alt, Kernel::quad,
                              Kernel::cross,  Kernel::fastterms, Kernel::predict};

// Every kernel's plan, N from 0 to a few thousand (off the multiples of the
// block counts, of the lane widths and of the tile and batch sizes), n from 0
// to past the sizes compiled as constants.
TEST(FastEngine, GivesTheReferenceBitsForEveryKernelPlan)
{
    std::mt19937_64 rng = testing_support::seeded_rng("FastEngine.KernelPlans");
    const uint32_t sizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 17, 33, 50, 67, 130, 301, 1001};
    for (Kernel k : all_kernels)
        for (uint32_t N : sizes)
            for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 8u}) {
                const std::vector<double> X = dominant_generator(N, n, rng);
                expect_same_both(kernel_shape(k, N), N, n, X, label_of(kernel_name(k), N, n));
            }
}

TEST(FastEngine, GivesTheReferenceBitsForLargeGenerators)
{
    std::mt19937_64 rng = testing_support::seeded_rng("FastEngine.Large");
    struct Case {
        Kernel kernel;
        uint32_t N, n;
    };
    const Case cases[] = {{Kernel::terms, 3001, 2},     {Kernel::curv, 2999, 3},
                          {Kernel::curv_alt, 2048, 4}, {Kernel::quad, 2502, 5},
                          {Kernel::cross, 4003, 2},     {Kernel::fastterms, 4001, 4},
                          {Kernel::fastterms, 3000, 8}, {Kernel::predict, 2501, 6},
                          {Kernel::terms, 1500, 11},   {Kernel::quad, 1203, 9}};
    for (const Case &c : cases) {
        const std::vector<double> X = dominant_generator(c.N, c.n, rng);
        expect_same_both(kernel_shape(c.kernel, c.N), c.N, c.n, X,
                         label_of(kernel_name(c.kernel), c.N, c.n));
    }
}

// Limits and block starts at the places where the sweep splits its work:
// the first rows, lane and tile edges, positions 0, 1, R-1 and beyond R,
// repeated positions, an update row limit of 0, 1 and 2 (every row, or all
// but the first, zeroed), all N steps.
TEST(FastEngine, GivesTheReferenceBitsAtLimitsAndBlockStarts)
{
    std::mt19937_64 rng = testing_support::seeded_rng("FastEngine.Limits");
    struct Case {
        uint32_t N, steps, zero_fill, update_rows;
        Boundaries starts;
    };
    const uint32_t big = UINT32_MAX;
    const Case cases[] = {
        {40, 40, big, big, core::boundaries(0, 0)},
        {40, 40, big, big, core::boundaries(1, 1)},
        {41, 41, big, big, core::boundaries(39, 40, 41)},
        {64, 30, 20, big, core::boundaries(2, 3, 4)},
        {65, 30, big, 0, core::boundaries(5, 6)},
        {65, 30, big, 1, core::boundaries(5, 6)},
        {66, 30, big, 2, core::boundaries(1, 2)},
        {300, 299, 0, 7, core::boundaries(8, 9, 10)},
        {701, 200, 650, 420, core::boundaries(4, 419, 420)},
        {1023, 100, big, 600, core::boundaries(601, 77, 77)},
        {1500, 70, 1400, 1450, core::boundaries(100, 655, 656)},
    };
    for (const Case &c : cases)
        for (uint32_t n : {1u, 2u, 3u, 4u, 7u, 10u}) {
            Shape shape{Kernel::custom, c.steps, c.zero_fill, c.update_rows, true, 0, 0, 0, c.starts};
            const std::vector<double> X = dominant_generator(c.N, n, rng);
            expect_same_both(shape, c.N, n, X, label_of("limits", c.N, n), false);
        }
}

// NaN and infinities in the input, zero pivots (zero rows: a zero first row
// gives d = 0, e = -Inf, and NaN from then on), and generators without
// columns: the same bits, the non-finite ones included.
TEST(FastEngine, GivesTheReferenceBitsForNonFiniteData)
{
    std::mt19937_64 rng = testing_support::seeded_rng("FastEngine.NonFinite");
    const double specials[] = {nan, -nan, inf, -inf, 0.0, -0.0, 1e308, 1e-310};
    for (Kernel k : all_kernels)
        for (uint32_t N : {5u, 12u, 97u, 400u})
            for (uint32_t n : {1u, 2u, 3u, 4u, 6u}) {
                std::vector<double> X = dominant_generator(N, n, rng);
                for (int t = 0; t < 3; ++t) {
                    const size_t at = rng() % X.size();
                    X[at] = specials[rng() % (sizeof specials / sizeof specials[0])];
                }
                expect_same_both(kernel_shape(k, N), N, n, X, label_of(kernel_name(k), N, n), false);
            }
    for (uint32_t n : {0u, 1u, 2u, 5u}) {
        std::vector<double> X = dominant_generator(50, n, rng);
        for (uint32_t l = 0; l < n; ++l) X[7 + l * 50] = 0.0;  // row 7 zero: a zero pivot
        expect_same_both(kernel_shape(Kernel::fastterms, 50), 50, n, X, label_of("zero row", 50, n),
                         false);
        const std::vector<double> zeros(50 * n, 0.0);
        expect_same_both(kernel_shape(Kernel::terms, 50), 50, n, zeros, label_of("zeros", 50, n),
                         false);
    }
}

// Generators whose last rows are +0.0, as in the layouts [A, I; I, 0] of the
// fast-terms kernel, where a plain pass leaves such rows alone while the
// step's numbers are finite. The zero block ends at a row of data, and the
// cases put into it, or into the rows above it, what must take the general
// path: -0.0, NaN, infinities, a zero pivot (row 0 with g0 J g0' = 0), values
// that overflow; block starts inside the zero block, and a generator of
// zeros only.
TEST(FastEngine, GivesTheReferenceBitsForGeneratorsWithZeroRows)
{
    std::mt19937_64 rng = testing_support::seeded_rng("FastEngine.ZeroRows");
    enum class Put { nothing, minus_zero, a_nan, an_inf, zero_pivot, huge, all_zero };
    struct Case {
        Kernel kernel;
        uint32_t N, data_rows;
        Put put;
        uint32_t at;  // row of what is put
    };
    const Case cases[] = {
        {Kernel::fastterms, 2000, 1001, Put::nothing, 0},
        {Kernel::fastterms, 4001, 1200, Put::nothing, 0},
        {Kernel::terms, 3000, 2001, Put::nothing, 0},
        {Kernel::custom, 1500, 700, Put::nothing, 0},
        {Kernel::quad, 1201, 500, Put::nothing, 0},
        {Kernel::fastterms, 1000, 501, Put::minus_zero, 997},
        {Kernel::fastterms, 1000, 501, Put::minus_zero, 700},
        {Kernel::fastterms, 1000, 501, Put::a_nan, 300},
        {Kernel::fastterms, 1000, 501, Put::a_nan, 800},
        {Kernel::terms, 999, 667, Put::an_inf, 200},
        {Kernel::fastterms, 1000, 501, Put::zero_pivot, 0},
        {Kernel::fastterms, 1000, 501, Put::huge, 100},
        {Kernel::fastterms, 600, 0, Put::all_zero, 0},
    };
    for (const Case &c : cases)
        for (uint32_t n : {1u, 2u, 4u, 9u}) {
            std::vector<double> X = dominant_generator(c.N, n, rng);
            for (uint32_t l = 0; l < n; ++l)
                for (uint32_t r = c.data_rows; r < c.N; ++r) X[r + static_cast<size_t>(l) * c.N] = 0.0;
            const size_t at = c.at + static_cast<size_t>(rng() % n) * c.N;
            switch (c.put) {
            case Put::nothing: break;
            case Put::minus_zero: X[at] = -0.0; break;
            case Put::a_nan: X[at] = nan; break;
            case Put::an_inf: X[at] = -inf; break;
            case Put::huge: X[at] = 1e300; break;
            case Put::zero_pivot:
                for (uint32_t l = 0; l < n; ++l) X[static_cast<size_t>(l) * c.N] = l < 2 ? 1.0 : 0.0;
                break;
            case Put::all_zero: break;
            }
            Shape shape = kernel_shape(c.kernel, c.N);
            if (c.kernel == Kernel::custom)  // block starts in the zero block
                shape = Shape{Kernel::custom, 400, UINT32_MAX, UINT32_MAX, true, 0, 0, 0,
                              core::boundaries(900, 1003, 1200)};
            std::ostringstream label;
            label << kernel_name(c.kernel) << " with zero rows from " << c.data_rows << ", put " << static_cast<int>(c.put)
                  << " at " << c.at;
            expect_same_both(shape, c.N, n, X, label_of(label.str().c_str(), c.N, n), false);
        }
}

}  // namespace
