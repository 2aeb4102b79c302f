// libmx: the host's arrays. Column-major element storage allocated with
// calloc, so every new array is zero-filled, as modules rely on. Every array
// created while a scope is open on the creating thread is linked into that
// scope, so the host can destroy whatever a call left behind.
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "mx_host.h"

struct mxArray_tag {
    int rows;
    int columns;
    mxHostClass element_class;
    bool sparse;
    void *real;
    void *imag;  // NULL for a real array
    bool owns_data;  // false for an array over the caller's data (mxHostWrapData)
    // Membership of the scope that lists the array (NULL: none).
    mxHostScope *scope;
    mxArray *previous;
    mxArray *next;
};

struct mxHostScope {
    mxArray *first;
    size_t count;
    mxHostScope *enclosing;
};

namespace {

// Scopes are per thread: a call on one thread never sees another's arrays.
thread_local mxHostScope *current_scope = nullptr;
std::atomic<long> live_arrays{0};

// Fault injection of mxCreateDoubleMatrix, per thread (mxHostFailCreate).
thread_local long create_calls = 0;
thread_local long create_fails_at = 0;  // 0: none
thread_local mxHostFailHandler create_fail_handler = nullptr;

[[noreturn]] void fail_null(const char *function)
{
    fprintf(stderr, "libmx: %s called with a null array\n", function);
    abort();
}

void link(mxArray *a, mxHostScope *scope)
{
    a->scope = scope;
    a->previous = nullptr;
    a->next = scope->first;
    if (scope->first) scope->first->previous = a;
    scope->first = a;
    ++scope->count;
}

void unlink(mxArray *a)
{
    mxHostScope *scope = a->scope;
    if (!scope) return;
    if (a->previous)
        a->previous->next = a->next;
    else
        scope->first = a->next;
    if (a->next) a->next->previous = a->previous;
    --scope->count;
    a->scope = nullptr;
}

// Bytes for count elements of the given size, or false if they do not fit size_t.
bool byte_count(uint64_t count, size_t element_size, size_t &bytes)
{
    if (count > static_cast<uint64_t>(SIZE_MAX) / element_size) return false;
    bytes = static_cast<size_t>(count) * element_size;
    return true;
}

}  // namespace

extern "C" {

MXHOST_EXPORT size_t mxHostElementSize(mxHostClass element_class)
{
    switch (element_class) {
    case mxHOST_DOUBLE: return sizeof(double);
    case mxHOST_SINGLE: return sizeof(float);
    case mxHOST_INT32: return sizeof(int32_t);
    case mxHOST_LOGICAL: return 1;
    }
    return 0;
}

MXHOST_EXPORT mxArray *mxHostCreateArray(int m, int n, mxHostClass element_class,
                                         int complexity, int sparse)
{
    const size_t element_size = mxHostElementSize(element_class);
    if (m < 0 || n < 0 || element_size == 0) return nullptr;
    // An empty array gets one byte, so that it still has a valid data pointer
    // and calloc's answer for zero bytes does not look like a failure; it is
    // smaller than any element, so that a memory checker reports a module that
    // reads or writes an element of an empty array.
    const uint64_t count = static_cast<uint64_t>(m) * static_cast<uint64_t>(n);
    size_t bytes = 0;
    if (!byte_count(count, element_size, bytes)) return nullptr;
    if (bytes == 0) bytes = 1;

    mxArray *a = static_cast<mxArray *>(malloc(sizeof(mxArray)));
    if (!a) return nullptr;
    a->rows = m;
    a->columns = n;
    a->element_class = element_class;
    a->sparse = sparse != 0;
    a->real = calloc(bytes, 1);
    a->imag = complexity ? calloc(bytes, 1) : nullptr;
    if (!a->real || (complexity && !a->imag)) {
        free(a->real);
        free(a->imag);
        free(a);
        return nullptr;
    }
    a->owns_data = true;
    a->scope = nullptr;
    a->previous = a->next = nullptr;
    if (current_scope) link(a, current_scope);
    live_arrays.fetch_add(1, std::memory_order_relaxed);
    return a;
}

MXHOST_EXPORT mxArray *mxHostWrapData(int m, int n, void *data)
{
    if (m < 0 || n < 0) return nullptr;
    mxArray *a = static_cast<mxArray *>(malloc(sizeof(mxArray)));
    if (!a) return nullptr;
    a->rows = m;
    a->columns = n;
    a->element_class = mxHOST_DOUBLE;
    a->sparse = false;
    a->real = data;
    a->imag = nullptr;
    a->owns_data = false;
    a->scope = nullptr;
    a->previous = a->next = nullptr;
    if (current_scope) link(a, current_scope);
    live_arrays.fetch_add(1, std::memory_order_relaxed);
    return a;
}

MXHOST_EXPORT void mxHostDestroyArray(mxArray *array)
{
    if (!array) return;
    unlink(array);
    if (array->owns_data) {
        free(array->real);
        free(array->imag);
    }
    free(array);
    live_arrays.fetch_sub(1, std::memory_order_relaxed);
}

MXHOST_EXPORT mxHostClass mxHostGetClass(const mxArray *array)
{
    if (!array) fail_null("mxHostGetClass");
    return array->element_class;
}

MXHOST_EXPORT int mxHostIsComplex(const mxArray *array)
{
    if (!array) fail_null("mxHostIsComplex");
    return array->imag != nullptr;
}

MXHOST_EXPORT void *mxHostGetData(const mxArray *array)
{
    if (!array) fail_null("mxHostGetData");
    return array->real;
}

MXHOST_EXPORT void *mxHostGetImagData(const mxArray *array)
{
    if (!array) fail_null("mxHostGetImagData");
    return array->imag;
}

MXHOST_EXPORT mxHostScope *mxHostScopeBegin(void)
{
    mxHostScope *scope = static_cast<mxHostScope *>(malloc(sizeof(mxHostScope)));
    if (!scope) return nullptr;
    scope->first = nullptr;
    scope->count = 0;
    scope->enclosing = current_scope;
    current_scope = scope;
    return scope;
}

MXHOST_EXPORT size_t mxHostScopeCount(const mxHostScope *scope)
{
    return scope ? scope->count : 0;
}

MXHOST_EXPORT size_t mxHostScopeEnd(mxHostScope *scope)
{
    if (!scope) return 0;
    if (scope != current_scope) {
        fprintf(stderr, "libmx: scopes must be closed in reverse order, on the thread that "
                        "opened them\n");
        abort();
    }
    size_t destroyed = 0;
    while (scope->first) {
        mxHostDestroyArray(scope->first);
        ++destroyed;
    }
    current_scope = scope->enclosing;
    free(scope);
    return destroyed;
}

MXHOST_EXPORT long mxHostLiveArrays(void)
{
    return live_arrays.load(std::memory_order_relaxed);
}

MXHOST_EXPORT void mxHostFailCreate(long k, mxHostFailHandler on_fail)
{
    create_fails_at = k > 0 ? create_calls + k : 0;
    create_fail_handler = on_fail;
}

MXHOST_EXPORT long mxHostCreateCalls(void) { return create_calls; }

// The module API.

MXHOST_EXPORT int mxGetM(const mxArray *array)
{
    if (!array) fail_null("mxGetM");
    return array->rows;
}

MXHOST_EXPORT int mxGetN(const mxArray *array)
{
    if (!array) fail_null("mxGetN");
    return array->columns;
}

// The start of the real data whatever the class, as the host API gives it; a
// module that reads a non-double array as doubles must check mxIsDouble first.
MXHOST_EXPORT double *mxGetPr(const mxArray *array)
{
    if (!array) fail_null("mxGetPr");
    return static_cast<double *>(array->real);
}

// complexity: 0 real, 1 complex; anything else is refused with NULL.
MXHOST_EXPORT mxArray *mxCreateDoubleMatrix(int m, int n, int complexity)
{
    if (++create_calls == create_fails_at) {
        create_fails_at = 0;
        if (create_fail_handler) create_fail_handler();
        return nullptr;
    }
    if (complexity != 0 && complexity != 1) return nullptr;
    return mxHostCreateArray(m, n, mxHOST_DOUBLE, complexity, 0);
}

MXHOST_EXPORT bool mxIsDouble(const mxArray *array)
{
    if (!array) fail_null("mxIsDouble");
    return array->element_class == mxHOST_DOUBLE;
}

MXHOST_EXPORT bool mxIsSparse(const mxArray *array)
{
    if (!array) fail_null("mxIsSparse");
    return array->sparse;
}

MXHOST_EXPORT bool mxIsComplex(const mxArray *array)
{
    if (!array) fail_null("mxIsComplex");
    return array->imag != nullptr;
}

}  // extern "C"
