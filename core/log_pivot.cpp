// Kept in a file of its own: only modules with a log term link it (and log).
#include <math.h>

#include "schur_primitives.h"

namespace core {

void add_log_pivot(double d, double &acc)
{
    const double a = d > 0 ? d : -d;
    acc = acc + log(a);
}

}  // namespace core
