// Proper variants: sweeps in two-lane SSE2 arithmetic, which every x86-64
// processor has (the 32-bit builds are made with -msse2). Without SSE2 the
// same code runs one row at a time.
#include "fast_sweep.h"

#define MEXSCHUR_FAST_TARGET  // the build's own instruction set
#include "fast_sweep_kernels.h"

namespace core {
namespace fast {

ScratchStatus sweep_proper_sse2(Sweep &sweep, uint32_t q0, uint32_t q1, const Boundaries *bounds, const RowWindow *windows)
{
#if defined(__SSE2__)
    return sweep_for_columns<Sse2, true>(sweep, q0, q1, bounds, windows);
#else
    return sweep_for_columns<Scalar, true>(sweep, q0, q1, bounds, windows);
#endif
}

}  // namespace fast
}  // namespace core
