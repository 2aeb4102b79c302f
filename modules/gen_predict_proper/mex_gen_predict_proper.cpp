// gen_predict_proper: gen_predict with the generator brought to proper form
// (hyper_rotate) at the start of every Schur step.
#include "../../gateway/mex_entry.h"
#include "../gen_predict/pred_schur.h"

MEXSCHUR_DEFINE_ENTRY(gen_predict::module_entry<core::Variant::proper>)
