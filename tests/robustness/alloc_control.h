// Control over the allocator of a test program, for the calls of one thread.
//
// While a window is open on a thread, every malloc, calloc and realloc that
// thread makes is counted; the k-th can be made to fail, and so can every
// request above a ceiling. Blocks the window hands out are remembered until
// they are freed, so that a test can see whether a call left anything behind.
//
// It works by interposition: the test program itself defines malloc, calloc,
// realloc and free (alloc_interposer.cpp), and the dynamic linker binds the
// modules' imports of malloc and free to those, as it binds every other
// library's. Nothing in a module changes. A sanitizer brings an allocator of
// its own, so sanitizer builds link alloc_control_none.cpp instead, where
// available() is false and nothing fails.
#ifndef MEXSCHUR_TESTS_ROBUSTNESS_ALLOC_CONTROL_H
#define MEXSCHUR_TESTS_ROBUSTNESS_ALLOC_CONTROL_H

#include <cstddef>
#include <cstdint>

namespace alloc_control {

// Whether this program's allocator is the counting one, and in effect.
bool available();

struct Window {
    uint64_t fail_at = 0;             // 1-based number of the request that fails; 0: none
    uint64_t ceiling = UINT64_MAX;    // requests of more bytes fail
};

// What a window saw.
struct Tally {
    uint64_t requests = 0;            // malloc, calloc and realloc calls
    bool failed = false;              // some request was refused
    uint64_t failed_bytes = 0;        // the size of the first refused request
    const void *failed_caller = nullptr;  // the code that made it
};

// Opens a window on the calling thread (forgetting blocks of an earlier one).
void open(const Window &window);
// Closes it: later requests are neither counted nor refused, but frees still
// take blocks of the window off its list.
Tally close();
// Blocks handed out by the last window of this thread and not yet freed.
size_t outstanding();

}  // namespace alloc_control

#endif
