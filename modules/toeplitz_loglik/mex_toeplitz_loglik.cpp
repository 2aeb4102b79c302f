// toeplitz_loglik: log-determinant and quadratic form of a symmetric Toeplitz
// matrix given by its first column, for a Gaussian log-likelihood.
#include "../../gateway/mex_entry.h"
#include "toeplitz_loglik.h"

MEXSCHUR_DEFINE_ENTRY(toeplitz_loglik::module_entry)
