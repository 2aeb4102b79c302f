// log for the files of the stationary model: the C library's on Linux, the
// instruction of core/inline_math.h on Windows (a Windows module imports no
// math functions).
#ifndef MEXSCHUR_STATIONARY_MATH_FUNCTIONS_H
#define MEXSCHUR_STATIONARY_MATH_FUNCTIONS_H

#ifdef _WIN32
#include "core/inline_math.h"
namespace stationary {
using core::log;
}
#else
#include <math.h>
#endif

#endif
