// Plain variants: sweeps in four-lane AVX arithmetic, compiled for AVX2 and
// called only where cpu_has_avx2() (fast_sweep.h). No FMA: every product is
// rounded on its own, as in the other sweeps.
#include "fast_sweep.h"

#define MEXSCHUR_FAST_TARGET __attribute__((target("avx2")))
#include "fast_sweep_kernels.h"

namespace core {
namespace fast {

ScratchStatus sweep_plain_avx2(Sweep &sweep, uint32_t q0, uint32_t q1, const Boundaries *bounds, const RowWindow *windows)
{
    return sweep_for_columns<Avx, false>(sweep, q0, q1, bounds, windows);
}

}  // namespace fast
}  // namespace core
