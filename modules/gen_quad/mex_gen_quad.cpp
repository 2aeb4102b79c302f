// gen_quad: -trace(C^-1) and -C^-1*y for the Schur complement C of the leading
// block in the leading two-block part of a three-block matrix.
#include "../../gateway/mex_entry.h"
#include "trace_schur3qq.h"

MEXSCHUR_DEFINE_ENTRY(gen_quad::module_entry<core::Variant::plain>)
