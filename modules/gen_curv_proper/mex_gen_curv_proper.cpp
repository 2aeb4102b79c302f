// gen_curv_proper: gen_curv with the generator brought to proper form
// (hyper_rotate) at the start of every Schur step.
#include "../../gateway/mex_entry.h"
#include "../gen_curv/trace_invschur2.h"

MEXSCHUR_DEFINE_ENTRY(gen_curv::module_entry<core::Variant::proper>)
