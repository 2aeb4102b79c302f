// gen_cross_proper: gen_cross with the generator brought to proper form
// (hyper_rotate) at the start of every Schur step.
#include "../../gateway/mex_entry.h"
#include "../gen_cross/trace_schur3.h"

MEXSCHUR_DEFINE_ENTRY(gen_cross::module_entry<core::Variant::proper>)
