// toeplitz_terms: log-determinant, quadratic forms, trace of the inverse and a
// solve of a symmetric Toeplitz matrix given by its first column.
#include "../../gateway/mex_entry.h"
#include "toeplitz_terms.h"

MEXSCHUR_DEFINE_ENTRY(toeplitz_terms::module_entry)
