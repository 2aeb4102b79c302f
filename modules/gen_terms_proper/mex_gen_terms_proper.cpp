// gen_terms_proper: gen_terms with the generator brought to proper form
// (hyper_rotate) at the start of every Schur step.
#include "../../gateway/mex_entry.h"
#include "../gen_terms/trace_invschur2.h"

MEXSCHUR_DEFINE_ENTRY(gen_terms::module_entry<core::Variant::proper>)
