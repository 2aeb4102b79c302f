// The allocator behind core::scratch_alloc in the Python binding: malloc and
// free, plus, per thread, a count of the blocks a call holds and a switch that
// refuses the k-th request (or every request above a size) so that tests can
// fail each allocation of a call in turn.
#ifndef MEXSCHUR_PYTHON_SCRATCH_ALLOCATOR_H
#define MEXSCHUR_PYTHON_SCRATCH_ALLOCATOR_H

#include <stdint.h>

namespace pymexschur {

struct ScratchTally {
    uint64_t requests;     // since the faults were armed
    bool refused;          // some request was refused
    int64_t outstanding;   // blocks taken and not given back, on this thread
};

// From now on, on this thread: refuse request number fail_at (1-based; 0:
// none) and every request of more than ceiling bytes.
void arm_scratch_faults(uint64_t fail_at, uint64_t ceiling);
// Disarms them and tells what happened since arming.
ScratchTally disarm_scratch_faults();
int64_t scratch_outstanding();

}  // namespace pymexschur

#endif
