// Kept in a file of its own: only modules with a log term link it (and log).
#ifdef _WIN32
#include "inline_math.h"  // no math imports in a Windows module
#else
#include <math.h>
#endif

#include "schur_primitives.h"

namespace core {

void add_log_pivot(double d, double &acc)
{
    const double a = d > 0 ? d : -d;
    acc = acc + log(a);
}

}  // namespace core
