// gen_quad_proper: gen_quad with the generator brought to proper form
// (hyper_rotate) at the start of every Schur step.
#include "../../gateway/mex_entry.h"
#include "../gen_quad/trace_schur3qq.h"

MEXSCHUR_DEFINE_ENTRY(gen_quad::module_entry<core::Variant::proper>)
