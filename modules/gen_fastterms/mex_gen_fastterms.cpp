// gen_fastterms: log-determinant, trace and solve terms of the leading half
// block of a matrix, from its displacement generator.
#include "../../gateway/mex_entry.h"
#include "trace_invfast3.h"

MEXSCHUR_DEFINE_ENTRY(gen_fastterms::module_entry)
