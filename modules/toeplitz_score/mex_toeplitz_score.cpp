// toeplitz_score: the score terms trace(A^-1 B) and b'A^-1 B A^-1 b with
// log-determinant, solves and quadratic forms, for symmetric Toeplitz A and B
// given by their first columns.
#include "../../gateway/mex_entry.h"
#include "toeplitz_score.h"

MEXSCHUR_DEFINE_ENTRY(toeplitz_score::module_entry)
