// The twelve modules as the Python binding calls them: each one's name, its
// ModuleEntry (the same one its MEX gateway runs) and which of its results
// are columns rather than scalars.
#ifndef MEXSCHUR_PYTHON_MODULE_TABLE_H
#define MEXSCHUR_PYTHON_MODULE_TABLE_H

#include "gateway/mex_gateway.h"

namespace pymexschur {

struct ModuleInfo {
    const char *name;
    const gateway::ModuleEntry *entry;
    unsigned column_results;  // bit i set: result i + 1 is a column (1-D in Python)
};

constexpr int module_count = 12;
extern const ModuleInfo modules[module_count];

}  // namespace pymexschur

#endif
