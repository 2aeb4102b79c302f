// Scratch memory of one call. Every buffer a kernel or the rotation takes goes
// through here, so that sizes are computed once, in 64 bits, and a request that
// cannot be met is reported instead of overflowing into a short buffer.
#ifndef MEXSCHUR_CORE_SCRATCH_H
#define MEXSCHUR_CORE_SCRATCH_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace core {

// A build may route scratch through an allocator of its own (the Python
// binding does, to count the blocks of a call and refuse the k-th request in
// its tests); the modules take malloc and free.
#ifdef MEXSCHUR_SCRATCH_ALLOCATOR
void *scratch_allocator_malloc(size_t bytes);
void scratch_allocator_free(void *p);
#define MEXSCHUR_SCRATCH_MALLOC core::scratch_allocator_malloc
#define MEXSCHUR_SCRATCH_FREE core::scratch_allocator_free
#else
#define MEXSCHUR_SCRATCH_MALLOC malloc
#define MEXSCHUR_SCRATCH_FREE free
#endif

// Outcome of a computation that takes scratch: ok, or the byte count that
// could not be allocated.
struct ScratchStatus {
    bool ok;
    uint64_t requested_bytes;
};

inline ScratchStatus scratch_ok() { return ScratchStatus{true, 0}; }
inline ScratchStatus scratch_failed(uint64_t bytes) { return ScratchStatus{false, bytes}; }

// The bytes scratch_alloc(count) asks the allocator for: `count` doubles, and
// one double for a zero count (so that an empty buffer is not mistaken for a
// failure). Saturates instead of wrapping. A failure is reported with this
// figure, the size that was asked for.
inline uint64_t doubles_to_bytes(uint64_t count)
{
    if (count == 0) return sizeof(double);
    return count > UINT64_MAX / sizeof(double) ? UINT64_MAX : count * sizeof(double);
}

// Allocates `count` doubles (at least one). Returns nullptr when the size does
// not fit an object or the allocator refuses; the caller then reports
// doubles_to_bytes(count).
inline double *scratch_alloc(uint64_t count)
{
    const uint64_t bytes = doubles_to_bytes(count);
    // No object may be larger than PTRDIFF_MAX bytes (less than SIZE_MAX).
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return nullptr;
    return static_cast<double *>(MEXSCHUR_SCRATCH_MALLOC(static_cast<size_t>(bytes)));
}

inline void scratch_free(double *p) { MEXSCHUR_SCRATCH_FREE(p); }

}  // namespace core

#endif
