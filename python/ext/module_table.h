// The modules as the Python binding calls them (the twelve step modules, then
// toeplitz_terms, toeplitz_score and toeplitz_loglik): each one's name, its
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
    bool takes_generator;     // input 1 is a generator (2-D), not a vector
};

constexpr int module_count = 15;
extern const ModuleInfo modules[module_count];

}  // namespace pymexschur

#endif
