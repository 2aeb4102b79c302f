// The checks of a call that do not depend on the host: what the caller gave,
// described as plain facts about each input, against a module's ModuleEntry.
// The MEX gateway (mex_gateway.cpp) and the Python binding (python/src) both
// use them, so both reject the same calls with the same messages.
#ifndef MEXSCHUR_GATEWAY_INPUT_CHECKS_H
#define MEXSCHUR_GATEWAY_INPUT_CHECKS_H

#include <stdint.h>

#include "mex_gateway.h"

namespace gateway {

// One input as the host sees it.
struct InputFacts {
    bool doubles;     // its elements are (real parts) of IEEE doubles
    bool sparse;      // a sparse array
    bool complex;     // has an imaginary part the caller means (a MEX host ignores it: false)
    uint64_t rows;    // of a MEX array: mxGetM; of any other array: its first extent
    uint64_t columns; // of a MEX array: mxGetN; otherwise the product of the others
    uint64_t elements;
};

// Why a call was refused: the kind of the argument at fault, or none.
enum class Refusal { none, input_type, input_size };

// The message for a wrong number of inputs.
inline const char *input_count_message(const ModuleEntry &module)
{
    return module.inputs_required == 3 ? "Three inputs required." : "Two inputs required.";
}

inline const char *result_count_message() { return "Too many  output arguments"; }

// Checks the inputs of a call with the right number of them and, if they are
// usable, gives the kernel's sizes. `convert_hint` ends the message for an
// input that is not doubles (how to convert it in the caller's language).
Refusal check_inputs(const ModuleEntry &module, const InputFacts inputs[],
                     const char *convert_hint, Sizes &sizes, Message &why);

}  // namespace gateway

#endif
