// The few C++ run-time functions that Eigen's header-only FFT (the Windows
// builds' FFT) calls through std::vector and std::map, defined here over
// msvcrt's malloc and free, so that a Windows module takes nothing from a C++
// run-time DLL and links no exception machinery (the red-black tree helpers
// come from libstdc++.a, which needs nothing more). Built without exceptions,
// a failed allocation cannot be thrown: it ends the process (abort), which
// only the FFT's tables of a new length can reach.
#include <stddef.h>
#include <stdlib.h>

#include <new>

void *operator new(size_t bytes)
{
    void *p = malloc(bytes ? bytes : 1);
    if (!p) abort();
    return p;
}

void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }

namespace std {
void __throw_bad_alloc() { abort(); }
void __throw_bad_array_new_length() { abort(); }
void __throw_length_error(const char *) { abort(); }
}  // namespace std

// libmingwex's complex and sincos functions report domain errors here; the
// FFT's twiddles (angles in [0, 2 pi)) raise none, and nothing is reported.
extern "C" void __mingw_raise_matherr(int, const char *, double, double, double) {}
