// gen_predict: conditional variance drops and elimination terms against the
// last row for the middle rows of a matrix, given its first K rows.
#include "../../gateway/mex_entry.h"
#include "pred_schur.h"

MEXSCHUR_DEFINE_ENTRY(gen_predict::module_entry<core::Variant::plain>)
