// Scratch memory of one call. Every buffer a kernel or the rotation takes goes
// through here, so that sizes are computed once, in 64 bits, and a request that
// cannot be met is reported instead of overflowing into a short buffer.
#ifndef MEXSCHUR_CORE_SCRATCH_H
#define MEXSCHUR_CORE_SCRATCH_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace core {

// Outcome of a computation that takes scratch: ok, or the byte count that
// could not be allocated.
struct ScratchStatus {
    bool ok;
    uint64_t requested_bytes;
};

inline ScratchStatus scratch_ok() { return ScratchStatus{true, 0}; }
inline ScratchStatus scratch_failed(uint64_t bytes) { return ScratchStatus{false, bytes}; }

// Byte count of `count` doubles; saturates instead of wrapping.
inline uint64_t doubles_to_bytes(uint64_t count)
{
    return count > UINT64_MAX / sizeof(double) ? UINT64_MAX : count * sizeof(double);
}

// Allocates `count` doubles (at least one, so that a zero count is not mistaken
// for a failure). Returns nullptr when the size does not fit an object or the
// allocator refuses; the caller then reports doubles_to_bytes(count).
inline double *scratch_alloc(uint64_t count)
{
    const uint64_t elements = count == 0 ? 1 : count;
    const uint64_t bytes = doubles_to_bytes(elements);
    // No object may be larger than PTRDIFF_MAX bytes (less than SIZE_MAX).
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return nullptr;
    return static_cast<double *>(malloc(static_cast<size_t>(bytes)));
}

inline void scratch_free(double *p) { free(p); }

}  // namespace core

#endif
