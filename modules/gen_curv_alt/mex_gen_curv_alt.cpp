// gen_curv_alt: the curvature terms with only the first row of block 3 kept,
// from a three-block matrix's displacement generator.
#include "../../gateway/mex_entry.h"
#include "trace_invschur2.h"

MEXSCHUR_DEFINE_ENTRY(gen_curv_alt::module_entry)
