// The counting allocator of alloc_control.h: malloc, calloc, realloc and free
// of the test program, in front of glibc's own (__libc_malloc and friends).
// Only the thread that opened a window pays for the bookkeeping. Everything
// here is allocation-free and safe to call before main.
#include <cstdint>
#include <cstring>

#include "alloc_control.h"

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);
}

namespace {

constexpr size_t tracked_capacity = 1024;

// Zero-initialized and trivially constructible: no TLS constructor runs, so
// an allocation at any point of a thread's life may use it.
struct ThreadState {
    bool open;
    alloc_control::Window window;
    alloc_control::Tally tally;
    size_t live_count;
    bool live_overflow;  // more live blocks than fit the list: reported as outstanding
    void *live[tracked_capacity];
};

thread_local ThreadState state;

void remember(ThreadState &s, void *p)
{
    if (s.live_count < tracked_capacity)
        s.live[s.live_count++] = p;
    else
        s.live_overflow = true;
}

void forget(ThreadState &s, void *p)
{
    for (size_t i = 0; i < s.live_count; ++i)
        if (s.live[i] == p) {
            s.live[i] = s.live[--s.live_count];
            return;
        }
}

// True when the request is to be refused; counts it.
bool refuse(ThreadState &s, uint64_t bytes, const void *caller)
{
    const uint64_t number = ++s.tally.requests;
    if (number != s.window.fail_at && bytes <= s.window.ceiling) return false;
    if (!s.tally.failed) {
        s.tally.failed = true;
        s.tally.failed_bytes = bytes;
        s.tally.failed_caller = caller;
    }
    return true;
}

}  // namespace

extern "C" {

void *malloc(size_t size)
{
    ThreadState &s = state;
    if (!s.open) return __libc_malloc(size);
    if (refuse(s, size, __builtin_return_address(0))) return nullptr;
    void *p = __libc_malloc(size);
    if (p) remember(s, p);
    return p;
}

void *calloc(size_t count, size_t size)
{
    ThreadState &s = state;
    if (!s.open) return __libc_calloc(count, size);
    const uint64_t bytes =
        size != 0 && count > UINT64_MAX / size ? UINT64_MAX : static_cast<uint64_t>(count) * size;
    if (refuse(s, bytes, __builtin_return_address(0))) return nullptr;
    void *p = __libc_calloc(count, size);
    if (p) remember(s, p);
    return p;
}

void *realloc(void *old, size_t size)
{
    ThreadState &s = state;
    if (!s.open) {
        void *p = __libc_realloc(old, size);
        if (old && (p || size == 0)) forget(s, old);
        return p;
    }
    if (refuse(s, size, __builtin_return_address(0))) return nullptr;
    void *p = __libc_realloc(old, size);
    if (old && (p || size == 0)) forget(s, old);
    if (p) remember(s, p);
    return p;
}

void free(void *p)
{
    if (!p) return;
    ThreadState &s = state;
    if (s.live_count) forget(s, p);
    __libc_free(p);
}

}  // extern "C"

namespace alloc_control {

// True when this malloc is the one that runs: a tool such as Valgrind
// replaces a program's own malloc unless told not to
// (--soname-synonyms=somalloc=nouserintercepts).
bool available()
{
    static const bool works = [] {
        void *(*volatile allocate)(size_t) = malloc;
        open(Window{1, UINT64_MAX});
        void *p = allocate(16);
        close();
        free(p);
        return p == nullptr;
    }();
    return works;
}

void open(const Window &window)
{
    ThreadState &s = state;
    s.window = window;
    s.tally = Tally{};
    s.live_count = 0;
    s.live_overflow = false;
    s.open = true;
}

Tally close()
{
    state.open = false;
    return state.tally;
}

size_t outstanding() { return state.live_count + (state.live_overflow ? 1 : 0); }

}  // namespace alloc_control
