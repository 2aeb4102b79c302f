// gen_terms: log-determinant, traces, solves and quadratic forms of the leading
// block of a three-block matrix, from its displacement generator.
#include "../../gateway/mex_entry.h"
#include "trace_invschur2.h"

MEXSCHUR_DEFINE_ENTRY(gen_terms::module_entry<core::Variant::plain>)
