// gen_curv: -trace(T21 T11^-1) and -T21 T11^-1 v of a three-block matrix,
// from its displacement generator.
#include "../../gateway/mex_entry.h"
#include "trace_invschur2.h"

MEXSCHUR_DEFINE_ENTRY(gen_curv::module_entry<core::Variant::plain>)
