// The gap model's Fisher information with the full grid's traces
// tr(Q S_i Q S_j) taken from the stationary model (model.h).
#include "stationary/gaps.h"
#include "stationary/model.h"

namespace stationary {

// The Schur route needs tr(Q S_i Q S_j) of the full grid, which the gap model does not hold. A
// temporary stationary model is built from the gap model's own acf and dacf, and it is released on
// each path out, as is the trace buffer.
StructuredStatus gap_fisher_with_model(GapModel &g, uint32_t k, double *F)
{
    // These cases do not read the full grid's traces, so the extra factorization is skipped.
    if (g.route == GapRoute::dense || g.route == GapRoute::step || g.p == 0) return gap_fisher(g, nullptr, k, F);
    Model m{};
    const ModelStatus made = model_create(m, g.acf, g.N, g.dacf, g.p, nullptr);
    if (made.error != ModelError::none) {
        model_free(m);
        if (made.error == ModelError::out_of_memory)
            return structured_failed(StructuredError::out_of_memory, made.detail);
        // Errors other than memory and definiteness are reported as numerically_singular.
        return structured_failed(made.error == ModelError::not_positive_definite
                                     ? StructuredError::not_positive_definite
                                     : StructuredError::numerically_singular,
                                 made.detail);
    }
    // model_fisher with k = 1 and no mean gives tr(Q S_i Q S_j) / 2.
    double *full = core::scratch_alloc(static_cast<uint64_t>(g.p) * g.p);
    if (!full) {
        model_free(m);
        return structured_failed(StructuredError::out_of_memory,
                                 static_cast<double>(core::doubles_to_bytes(static_cast<uint64_t>(g.p) * g.p)));
    }
    StructuredStatus status = structured_ok();
    const ModelStatus traced = model_fisher(m, nullptr, 1, full);
    if (traced.error != ModelError::none) {
        status = structured_failed(traced.error == ModelError::out_of_memory ? StructuredError::out_of_memory
                                                                             : StructuredError::numerically_singular,
                                   traced.detail);
    } else {
        // Doubling removes the factor 1/2. k was 1 in model_fisher and is applied in gap_fisher,
        // so it counts once: a trace of 6 arrives as 3 and is passed on as 6.
        for (uint64_t i = 0; i < static_cast<uint64_t>(g.p) * g.p; ++i) full[i] = 2.0 * full[i];
        status = gap_fisher(g, full, k, F);
    }
    core::scratch_free(full);
    model_free(m);
    return status;
}

}  // namespace stationary
