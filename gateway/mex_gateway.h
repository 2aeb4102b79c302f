// The entry frame shared by every module.
//
// A module describes itself with a ModuleEntry (inputs required, most
// results, what it reads of its inputs, the rows of each result, its kernel),
// and its mexFunction is one call of run_gateway. The frame, in order:
//   1. input count      -> "Two inputs required." / "Three inputs required."
//   2. result count     -> "Too many  output arguments"
//   3. input checks     -> our own messages, before anything is allocated:
//      a kernel must never read past the end of an input or read data that
//      are not N doubles (non-double or sparse arrays)
//   4. every result is created zero-filled, whatever nlhs is: those with a
//      host slot as host arrays, the others as scratch of our own
//   5. one kernel call; then the extra results are released.
// mexErrMsgTxt does not return, so everything the frame took is freed first.
#ifndef MEXSCHUR_GATEWAY_MEX_GATEWAY_H
#define MEXSCHUR_GATEWAY_MEX_GATEWAY_H

#include <stdint.h>

#include "../core/scratch.h"
#include "message.h"
#include "mex_api.h"

namespace gateway {

// Named input slots.
enum { IN_GENERATOR = 0, IN_VECTOR = 1, IN_SCALAR = 2, MAX_INPUTS = 3 };
enum { MAX_RESULTS = 10 };

struct Sizes {
    uint32_t N;  // rows of input 1
    uint32_t n;  // columns of input 1
    uint32_t K;  // rows of input 2
};

// What a kernel does with an input beyond the generator.
enum class InputUse {
    data,       // reads elements; they must exist and be doubles
    rows_only,  // only its row count matters; its data are never read
};

struct ModuleEntry {
    int inputs_required;  // 2 or 3
    int results_most;
    InputUse input_use[MAX_INPUTS];  // entry 0 (the generator) is always data
    // Elements the kernel reads of input i (1 or 2) for these sizes.
    uint64_t (*elements_read)(int input, const Sizes &sizes);
    // Further checks of the sizes; returns false with a message when they are unusable.
    bool (*sizes_valid)(const Sizes &sizes, Message &why);
    // rows[i] of result i+1, for i < results_most.
    void (*result_rows)(const Sizes &sizes, uint32_t rows[]);
    core::ScratchStatus (*kernel)(const Sizes &sizes, const double *const inputs[],
                                  double *const results[]);
    // Whether an input has an imaginary part, for a module that refuses
    // complex inputs ("Input k must be real, not complex."); nullptr: the
    // imaginary part is ignored, as the twelve step modules do, which then
    // import no mxIsComplex.
    bool (*is_complex)(const mxArray *input) = nullptr;
};

void run_gateway(const ModuleEntry &module, int nlhs, mxArray *plhs[], int nrhs,
                 const mxArray *prhs[]);

// The tag mexVersion returns: the host API the module was built for.
extern const char *const mex_version_tag;

}  // namespace gateway

#endif
