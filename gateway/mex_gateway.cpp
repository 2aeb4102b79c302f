#include "mex_gateway.h"

#include "input_checks.h"

namespace gateway {

const char *const mex_version_tag = "MATLAB R14 native";

namespace {

// What the shared checks need to know of a host array.
InputFacts facts_of(const ModuleEntry &module, const mxArray *input)
{
    const uint64_t rows = rows_of(input), columns = columns_of(input);
    const bool complex = module.is_complex && module.is_complex(input);
    return InputFacts{mxIsDouble(input), mxIsSparse(input), complex, rows, columns,
                      rows * columns};
}

void release(double *own[], int count)
{
    for (int i = 0; i < count; ++i) {
        core::scratch_free(own[i]);
        own[i] = nullptr;
    }
}

}  // namespace

void run_gateway(const ModuleEntry &module, int nlhs, mxArray *plhs[], int nrhs,
                 const mxArray *prhs[])
{
    if (nrhs != module.inputs_required) {
        mexErrMsgTxt(input_count_message(module));
        return;
    }
    if (nlhs > module.results_most) {
        mexErrMsgTxt(result_count_message());
        return;
    }

    Message why;
    InputFacts facts[MAX_INPUTS] = {};
    for (int i = 0; i < nrhs; ++i) facts[i] = facts_of(module, prhs[i]);
    Sizes sizes{};
    if (check_inputs(module, facts, "(convert it with double())", sizes, why) != Refusal::none) {
        mexErrMsgTxt(why.text());
        return;
    }

    uint32_t rows[MAX_RESULTS] = {};
    module.result_rows(sizes, rows);

    // Results with a host slot are host arrays; the others live in scratch of
    // our own for the length of the call, zero-filled like the host's. The
    // host arrays come first (slots are the leading results): a host may end
    // the call inside mxCreateDoubleMatrix when memory runs out, as MATLAB
    // does, and then no scratch of ours may be held.
    const int slots = nlhs > 1 ? nlhs : 1;
    double *results[MAX_RESULTS] = {};
    double *own[MAX_RESULTS] = {};
    for (int i = 0; i < module.results_most; ++i) {
        if (i < slots) {
            plhs[i] = create_column(rows[i]);
            if (!plhs[i]) {
                release(own, i);
                why << "Out of memory: a result of "
                    << static_cast<uint64_t>(rows[i]) * sizeof(double)
                    << " bytes could not be created.";
                mexErrMsgTxt(why.text());
                return;
            }
            results[i] = mxGetPr(plhs[i]);
        } else {
            own[i] = core::scratch_alloc(rows[i]);
            if (!own[i]) {
                release(own, i);
                why << "Out of memory: " << core::doubles_to_bytes(rows[i])
                    << " bytes for a result could not be allocated.";
                mexErrMsgTxt(why.text());
                return;
            }
            for (uint32_t r = 0; r < rows[i]; ++r) own[i][r] = 0.0;
            results[i] = own[i];
        }
    }

    const double *inputs[MAX_INPUTS] = {};
    for (int i = 0; i < module.inputs_required; ++i)
        inputs[i] = module.input_use[i] == InputUse::data ? mxGetPr(prhs[i]) : nullptr;

    const core::ScratchStatus status = module.kernel(sizes, inputs, results);
    release(own, module.results_most);
    if (!status.ok) {
        why << "Out of memory: " << status.requested_bytes
            << " bytes of scratch could not be allocated.";
        mexErrMsgTxt(why.text());
    }
}

}  // namespace gateway
