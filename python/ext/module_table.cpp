// The kernels of every module in one place (the twelve step modules and the
// three Toeplitz functions), instantiated exactly as their MEX modules
// instantiate them (modules/<name>/mex_<name>.cpp).
#include "module_table.h"

#include "modules/gen_cross/trace_schur3.h"
#include "modules/gen_curv/trace_invschur2.h"
#include "modules/gen_curv_alt/trace_invschur2.h"
#include "modules/gen_fastterms/trace_invfast3.h"
#include "modules/gen_predict/pred_schur.h"
#include "modules/gen_quad/trace_schur3qq.h"
#include "modules/gen_terms/trace_invschur2.h"
#include "modules/toeplitz_loglik/toeplitz_loglik.h"
#include "modules/toeplitz_score/toeplitz_score.h"
#include "modules/toeplitz_terms/toeplitz_terms.h"

namespace pymexschur {

using core::Variant;

// The table must hold exactly module_count rows: extra rows fail to compile, while absent ones
// would be filled with a null name and a null entry. In the masks the lowest bit stands for result
// 1, so 0b1100 makes results 3 and 4 columns, 0b10 result 2, 0b10000 result 5 and 0b1000001100
// results 3, 4 and 10; a clear bit means a scalar. The plain and proper rows of a kernel share a
// mask, being two instantiations of one module_entry template. The Toeplitz rows end in false
// because their first input is a vector.
const ModuleInfo modules[module_count] = {
    {"gen_terms", &gen_terms::module_entry<Variant::plain>, 0b1100, true},
    {"gen_terms_proper", &gen_terms::module_entry<Variant::proper>, 0b1100, true},
    {"gen_curv", &gen_curv::module_entry<Variant::plain>, 0b10, true},
    {"gen_curv_proper", &gen_curv::module_entry<Variant::proper>, 0b10, true},
    {"gen_curv_alt", &gen_curv_alt::module_entry, 0b10, true},
    {"gen_quad", &gen_quad::module_entry<Variant::plain>, 0b10, true},
    {"gen_quad_proper", &gen_quad::module_entry<Variant::proper>, 0b10, true},
    {"gen_cross", &gen_cross::module_entry<Variant::plain>, 0b10, true},
    {"gen_cross_proper", &gen_cross::module_entry<Variant::proper>, 0b10, true},
    {"gen_fastterms", &gen_fastterms::module_entry, 0b10000, true},
    {"gen_predict", &gen_predict::module_entry<Variant::plain>, 0b11, true},
    {"gen_predict_proper", &gen_predict::module_entry<Variant::proper>, 0b11, true},
    {"toeplitz_terms", &toeplitz_terms::module_entry, 0b1010000, false},
    {"toeplitz_score", &toeplitz_score::module_entry, 0b1000001100, false},
    {"toeplitz_loglik", &toeplitz_loglik::module_entry, 0b1000, false},
};

}  // namespace pymexschur
