/*
 * Serves scratch requests from malloc and keeps a tally for each thread, with arming and disarming
 * placed around the call under test. Arming restarts the request count but not the outstanding
 * count, which therefore includes blocks taken earlier. The tally balances only if a block is
 * freed on the thread that took it.
 */
#include "scratch_allocator.h"

#include <stdlib.h>

#include "core/scratch.h"

namespace {

struct FaultState {
    bool armed;
    uint64_t fail_at, ceiling, requests;
    bool refused;
    int64_t outstanding;
};

// Zero-initialized, no constructor: every thread starts disarmed.
thread_local FaultState state;

}  // namespace

namespace core {

void *scratch_allocator_malloc(size_t bytes)
{
    FaultState &s = state;
    if (s.armed) {
        const uint64_t number = ++s.requests;
        // Numbers start at 1, so fail_at 0 matches no request.
        if (number == s.fail_at || bytes > s.ceiling) {
            s.refused = true;
            return nullptr;
        }
    }
    void *p = malloc(bytes);
    if (p) ++s.outstanding;
    return p;
}

void scratch_allocator_free(void *p)
{
    if (!p) return;
    --state.outstanding;
    free(p);
}

}  // namespace core

namespace pymexschur {

void arm_scratch_faults(uint64_t fail_at, uint64_t ceiling)
{
    state.armed = true;
    state.fail_at = fail_at;
    state.ceiling = ceiling;
    state.requests = 0;
    state.refused = false;
}

ScratchTally disarm_scratch_faults()
{
    state.armed = false;
    return ScratchTally{state.requests, state.refused, state.outstanding};
}

int64_t scratch_outstanding() { return state.outstanding; }

}  // namespace pymexschur
