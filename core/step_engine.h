// The Schur step loop, written once. A kernel configures it with a StepPlan
// (step count, zero-fill limit, update row limit, log term), a Variant
// (rotation or not) and a
// step object that supplies the boundary set for each step and reads the
// pivot column:
//
//   struct MyKernelSteps {
//       core::Boundaries boundaries(uint32_t j, uint32_t R) const;
//       void accumulate(uint32_t j, uint32_t R, const double *c, double d, double e);
//   };
//
// Step j (R = N - j rows): [rotate] -> g0 = row 0 -> c = pivot column,
// d = c[0], e = -1/d -> [ln|d| into the log term] -> accumulate(c before its
// shift) -> shift_difference -> update_generator. Scratch: G (N*n), c (N),
// g0 (n), taken once per call in this order and freed as g0, c, G.
//
// Two engines run this loop: run_schur_steps_reference below, the primitives
// one after another, and the fast engine (fast_engine.h), which gives the same
// results to the bit and is the one run_schur_steps uses. For it,
// boundaries(j, R) must depend on j and R only, and accumulate must leave what
// the steps read alone: it asks for the boundary sets of a batch of steps
// first and makes their accumulations after the batch, on the same columns.
#ifndef MEXSCHUR_CORE_STEP_ENGINE_H
#define MEXSCHUR_CORE_STEP_ENGINE_H

#include <stdint.h>

#include "generator.h"
#include "hyper_rotate.h"
#include "schur_primitives.h"
#include "scratch.h"

namespace core {

// The log term of a kernel: ln|d| of every pivot added into one result.
// Made only by log_term_into, so that the logarithm (and libm's log) is linked
// into the modules whose kernel takes it and into no other.
class LogTerm {
public:
    constexpr LogTerm() = default;
    constexpr LogTerm(decltype(nullptr)) {}
    bool taken() const { return acc_ != nullptr; }
    void add(double d) const { add_(d, *acc_); }

private:
    friend LogTerm log_term_into(double *acc);
    LogTerm(double *acc, void (*adder)(double, double &)) : acc_(acc), add_(adder) {}
    double *acc_ = nullptr;
    void (*add_)(double, double &) = nullptr;
};

inline LogTerm log_term_into(double *acc) { return LogTerm(acc, add_log_pivot); }

struct StepPlan {
    uint32_t steps;             // S; never more than N
    uint32_t zero_fill_limit;   // Z: input rows r <= Z are loaded, later rows start as 0.0
    uint32_t update_row_limit;  // U: source rows m >= U give 0.0 in the update
    LogTerm log_term;           // nullptr: none; log_term_into(result): ln|d| of every pivot
};

// A proper variant brings the generator to proper form (hyper_rotate) at the
// start of every step; a plain one runs on the generator as given. A compile-
// time choice, so that a plain module contains no rotation code at all.
enum class Variant { plain, proper };

// Reference engine: the primitives called one after another, two passes over
// the generator per step.
template <Variant variant, class Steps>
ScratchStatus run_schur_steps_reference(const StepPlan &plan, uint32_t N, uint32_t n,
                                        const double *X, Steps &steps)
{
    const uint64_t generator_size = static_cast<uint64_t>(N) * n;
    double *G = scratch_alloc(generator_size);
    if (!G) return scratch_failed(doubles_to_bytes(generator_size));
    load_generator(X, N, n, plan.zero_fill_limit, G);

    double *c = scratch_alloc(N);
    double *g0 = c ? scratch_alloc(n) : nullptr;
    ScratchStatus status = !c ? scratch_failed(doubles_to_bytes(N))
                         : !g0 ? scratch_failed(doubles_to_bytes(n))
                               : scratch_ok();

    const uint32_t S = plan.steps < N ? plan.steps : N;
    for (uint32_t j = 0; status.ok && j < S; ++j) {
        const uint32_t R = N - j;
        if constexpr (variant == Variant::proper) {
            status = hyper_rotate(n, R, G);
            if (!status.ok) break;
        }
        first_row(G, R, n, g0);
        pivot_column(G, R, n, g0, c);
        const double d = c[0];
        const double e = -1.0 / d;
        if (plan.log_term.taken()) plan.log_term.add(d);
        steps.accumulate(j, R, c, d, e);
        shift_difference(c, R, steps.boundaries(j, R));
        update_generator(G, R, n, g0, c, e, plan.update_row_limit);
    }

    scratch_free(g0);
    scratch_free(c);
    scratch_free(G);
    return status;
}

}  // namespace core

// The fast engine: the same results, bit for bit, several times faster.
#include "fast_engine.h"

namespace core {

// The two engines as types, for code that runs a kernel's steps on either.
struct ReferenceEngine {
    template <Variant variant, class Steps>
    static ScratchStatus run(const StepPlan &plan, uint32_t N, uint32_t n, const double *X,
                             Steps &steps)
    {
        return run_schur_steps_reference<variant>(plan, N, n, X, steps);
    }
};

struct FastEngine {
    template <Variant variant, class Steps>
    static ScratchStatus run(const StepPlan &plan, uint32_t N, uint32_t n, const double *X,
                             Steps &steps)
    {
        return run_schur_steps_fast<variant>(plan, N, n, X, steps);
    }
};

template <class Engine, Variant variant, class Steps>
ScratchStatus run_schur_steps_with(const StepPlan &plan, uint32_t N, uint32_t n, const double *X,
                                   Steps &steps)
{
    return Engine::template run<variant>(plan, N, n, X, steps);
}

// The engine every kernel uses. Modules built with MEXSCHUR_REFERENCE_ENGINE
// defined run on the reference engine instead: the tests and benchmarks
// compare the two that way (cmake/ReferenceEngineModules.cmake).
#ifdef MEXSCHUR_REFERENCE_ENGINE
using DefaultEngine = ReferenceEngine;
#else
using DefaultEngine = FastEngine;
#endif

template <Variant variant, class Steps>
ScratchStatus run_schur_steps(const StepPlan &plan, uint32_t N, uint32_t n, const double *X,
                              Steps &steps)
{
    return run_schur_steps_with<DefaultEngine, variant>(plan, N, n, X, steps);
}

}  // namespace core

#endif
