// gen_cross: -trace(H'*C^-1)/z, -H'*C^-1*y/z and -trace(C^-1) for the blocks
// C and H of the Schur complement of the leading block of a four-block matrix.
#include "../../gateway/mex_entry.h"
#include "trace_schur3.h"

MEXSCHUR_DEFINE_ENTRY(gen_cross::module_entry<core::Variant::plain>)
