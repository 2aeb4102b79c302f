// The plans of fft.h over FFTW 3, out of place, on buffers of the alignment
// of fft_alloc. Results must be the same bits on every call and every run,
// so no plan is picked by timing at run time:
//
// - the lengths of fft_wisdom_lengths (fft_size's from 2^17 up) take the plans
//   of FFTW_MEASURE shipped as wisdom (fft_wisdom.inc, made by
//   tools/fft-wisdom.sh on the same out-of-place arrays of fft_alloc's
//   alignment): planned with FFTW_MEASURE | FFTW_WISDOM_ONLY, FFTW builds the
//   plan the wisdom describes or none; the plan depends on the shipped string
//   and on the CPU's instruction sets only. The wisdom is imported for that
//   plan and forgotten after it, so no other plan sees it.
// - every other length, and a length the wisdom does not give on this CPU,
//   takes FFTW_ESTIMATE's plan (no measurement, the same plan on every run).
//
// Plans of lengths up to plan_cache_longest are kept for the process, in a
// table of plan_cache_entries (at most plan_cache_budget transform points in
// all): the engine's recursion asks for the same few lengths on every call,
// and either way of planning makes the same plan for a length each time, so
// a kept plan gives the bits a new one would. Planning is not free (66 ms for
// an estimated length of 2e6, against 37 ms for its two transforms; from the
// wisdom 0.28 s at 10485760, 0.57 s at 20971520). A shipped plan holds about
// 15 bytes a point (its twiddles), an estimated one 6 to 10, so the table
// holds at most about 250 MB. Longer lengths, and lengths once the table is
// full, are planned per call: kept, the plans of an order of 10^7 (650 MB)
// would stay beside the products' buffers and raise the call's peak from
// 29 to 32 doubles per value.
#include <fftw3.h>
#include <pthread.h>
#include <stdlib.h>

#include "fft.h"
#include "fft_backend.h"
#include "fft_wisdom.inc"  // fft_wisdom, the wisdom string, and fft_wisdom_lengths

namespace core {

struct FftPlan {
    uint32_t L;
    bool kept;  // an entry of the plan table, never freed by fft_plan_destroy
    fftw_plan forward, inverse;
    bool shipped;  // both plans from the shipped wisdom
};

namespace {
// Made with the x86-64 FFTW (SSE2 and AVX codelets). The i386 build of
// tools/build-fftw-i386.sh has the same codelets and hashes its problems as
// x86-64 does, so it plans from the same string: the same plans. The lengths
// are those of fft_size from 2^17 up whose plans from it were measured faster
// than FFTW_ESTIMATE's; a CPU without AVX gets no plan from it.
bool shipped_length(uint32_t L)
{
    for (const uint32_t *s = fft_wisdom_lengths; *s; ++s)
        if (*s == L) return true;
    return false;
}

// FFTW's planner (and fftw_destroy_plan) keep global state: one at a time.
// The lock also guards the plan table and live_plans.
pthread_mutex_t planner_lock = PTHREAD_MUTEX_INITIALIZER;
// Plans handed out and not yet destroyed, kept ones included
// (fft_release_planner frees the planner and the table only when none is).
unsigned live_plans = 0;

constexpr uint32_t plan_cache_longest = 1u << 22;
constexpr unsigned plan_cache_entries = 96;
constexpr uint64_t plan_cache_budget = uint64_t(1) << 24;
FftPlan plan_table[plan_cache_entries];
unsigned plan_table_count = 0;
uint64_t plan_table_points = 0;

// Under the lock: the kept plan of length L, or nullptr.
FftPlan *kept_plan(uint32_t L)
{
    for (unsigned i = 0; i < plan_table_count; ++i)
        if (plan_table[i].L == L) return &plan_table[i];
    return nullptr;
}

// Under the lock: a free table entry for a new plan of length L, or nullptr.
FftPlan *table_slot(uint32_t L)
{
    if (L > plan_cache_longest || plan_table_count == plan_cache_entries ||
        plan_table_points + L > plan_cache_budget)
        return nullptr;
    return &plan_table[plan_table_count];
}

// Under the lock: the plans of the shipped wisdom where it has them, else
// FFTW_ESTIMATE's.
void make_fftw_plans(FftPlan *made, double *real, fftw_complex *c)
{
    const int n = static_cast<int>(made->L);
    made->forward = made->inverse = nullptr;
    if (shipped_length(made->L)) {
        fftw_forget_wisdom();
        if (fftw_import_wisdom_from_string(fft_wisdom)) {
            made->forward = fftw_plan_dft_r2c_1d(n, real, c, FFTW_MEASURE | FFTW_WISDOM_ONLY);
            made->inverse = fftw_plan_dft_c2r_1d(n, c, real, FFTW_MEASURE | FFTW_WISDOM_ONLY);
        }
        fftw_forget_wisdom();
    }
    made->shipped = made->forward && made->inverse;
    if (!made->forward) made->forward = fftw_plan_dft_r2c_1d(n, real, c, FFTW_ESTIMATE);
    if (!made->inverse) made->inverse = fftw_plan_dft_c2r_1d(n, c, real, FFTW_ESTIMATE);
}

// Under the lock.
void destroy_fftw_plans(FftPlan *p)
{
    if (p->forward) fftw_destroy_plan(p->forward);
    if (p->inverse) fftw_destroy_plan(p->inverse);
}
}  // namespace

ScratchStatus fft_plan_create(uint32_t L, FftPlan **plan)
{
    *plan = nullptr;
    if (L == 0 || L > INT32_MAX) return scratch_failed(doubles_to_bytes(L));  // FFTW's sizes are int
    pthread_mutex_lock(&planner_lock);
    FftPlan *kept = kept_plan(L);
    if (kept) ++live_plans;
    pthread_mutex_unlock(&planner_lock);
    if (kept) {
        *plan = kept;
        return scratch_ok();
    }
    const uint64_t spectrum = fft_spectrum_doubles(L);
    // Arrays of the alignment every later buffer has; neither FFTW_ESTIMATE
    // nor planning from wisdom touches them.
    double *real = fft_alloc(L);
    double *complex = real ? fft_alloc(spectrum) : nullptr;
    if (!complex) {
        const uint64_t bytes = doubles_to_bytes(real ? spectrum : L);
        fft_free(real);
        return scratch_failed(bytes);
    }
    fftw_complex *c = reinterpret_cast<fftw_complex *>(complex);
    FftPlan made{L, false, nullptr, nullptr, false};
    pthread_mutex_lock(&planner_lock);
    FftPlan *p = kept_plan(L);  // made by another thread meanwhile
    if (!p) {
        make_fftw_plans(&made, real, c);
        FftPlan *slot = made.forward && made.inverse ? table_slot(L) : nullptr;
        if (slot) {
            made.kept = true;
            *slot = made;
            ++plan_table_count;
            plan_table_points += L;
            p = slot;
        } else if (made.forward && made.inverse) {
            p = static_cast<FftPlan *>(malloc(sizeof(FftPlan)));
            if (p) *p = made;
        }
        if (!p) destroy_fftw_plans(&made);
    }
    if (p) ++live_plans;
    pthread_mutex_unlock(&planner_lock);
    fft_free(complex);
    fft_free(real);
    if (!p) return scratch_failed(made.forward && made.inverse ? sizeof(FftPlan)
                                                               : doubles_to_bytes(2 * spectrum));
    *plan = p;
    return scratch_ok();
}

void fft_release_planner()
{
    // The copy of FFTW is this module's own (static archive): with no plan
    // alive, freeing its planner and the kept plans touches no one else's.
    pthread_mutex_lock(&planner_lock);
    if (live_plans == 0) {
        for (unsigned i = 0; i < plan_table_count; ++i) destroy_fftw_plans(&plan_table[i]);
        plan_table_count = 0;
        plan_table_points = 0;
        fftw_cleanup();
    }
    pthread_mutex_unlock(&planner_lock);
}

void fft_plan_destroy(FftPlan *plan)
{
    if (!plan) return;
    pthread_mutex_lock(&planner_lock);
    if (!plan->kept) destroy_fftw_plans(plan);
    --live_plans;
    pthread_mutex_unlock(&planner_lock);
    if (!plan->kept) free(plan);
}

void fft_forward(const FftPlan *plan, const double *in, double *out)
{
    // r2c leaves its input alone; FFTW's signature is not const.
    fftw_execute_dft_r2c(plan->forward, const_cast<double *>(in),
                         reinterpret_cast<fftw_complex *>(out));
}

void fft_inverse(const FftPlan *plan, double *in, double *out)
{
    fftw_execute_dft_c2r(plan->inverse, reinterpret_cast<fftw_complex *>(in), out);
}

uint32_t fft_plan_length(const FftPlan *plan) { return plan->L; }

bool fft_plan_shipped(const FftPlan *plan) { return plan->shipped; }

}  // namespace core
