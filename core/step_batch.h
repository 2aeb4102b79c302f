// Accumulations over a batch of Schur steps at once, for the fast engine
// (fast_engine.h). A step object may have, besides accumulate,
//
//   void accumulate_batch(uint32_t j0, uint32_t count, const core::StepColumn *steps);
//
// with the same effect, bit for bit, as accumulate(j0 + i, steps[i].R,
// steps[i].c, steps[i].d, steps[i].e) for i = 0 .. count-1, in this order.
// A kernel's sums are chains of dependent additions, one per step: over a
// batch the chains of several steps can run side by side, and a result that
// every step adds a term to can take the terms of several steps in one pass,
// still in step order.
#ifndef MEXSCHUR_CORE_STEP_BATCH_H
#define MEXSCHUR_CORE_STEP_BATCH_H

#include <stdint.h>

namespace core {

// A step object may also say which rows of the pivot column its accumulate
// reads (from every step's column, in the same way for both methods),
//
//   core::RowRange column_rows(uint32_t j, uint32_t R) const;
//
// rows from .. to-1 of c (counted as c is handed over, from the pivot row);
// the fast engine then keeps no other rows of it beyond the step. The range
// may depend on j and R only.
struct RowRange {
    uint32_t from, to;
};

// What accumulate gets for one step.
struct StepColumn {
    uint32_t R;
    const double *c;  // the pivot column before its shift, R values
    double d, e;
};

// r[q] = (((r[q] + g[0][q]*a[0]) + g[1][q]*a[1]) + g[2][q]*a[2]) + g[3][q]*a[3]
// for q < count: the terms of four steps, in step order, each product rounded
// on its own. r must not overlap the columns g.
inline void add_four_terms(double *__restrict r, const double *const g[4], const double a[4],
                           uint32_t count)
{
    const double *__restrict g0 = g[0];
    const double *__restrict g1 = g[1];
    const double *__restrict g2 = g[2];
    const double *__restrict g3 = g[3];
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    for (uint32_t q = 0; q < count; ++q) r[q] = (((r[q] + g0[q] * a0) + g1[q] * a1) + g2[q] * a2) + g3[q] * a3;
}

}  // namespace core

#endif
