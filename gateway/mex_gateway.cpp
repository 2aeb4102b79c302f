#include "mex_gateway.h"

namespace gateway {

const char *const mex_version_tag = "MATLAB R14 native";

namespace {

// Checks an input the kernel reads as doubles; false with a message otherwise.
bool readable_doubles(const mxArray *input, int number, uint64_t needed, Message &why)
{
    if (!mxIsDouble(input) || mxIsSparse(input)) {
        why << "Input " << static_cast<uint64_t>(number)
            << (mxIsSparse(input) ? " must be a full double array, not a sparse one."
                                  : " must be a double array (convert it with double()).");
        return false;
    }
    const uint64_t has = rows_of(input) * columns_of(input);
    if (has < needed) {
        why << "Input " << static_cast<uint64_t>(number) << " must have at least " << needed
            << (needed == 1 ? " element" : " elements") << " (it has " << has << ").";
        return false;
    }
    return true;
}

bool inputs_valid(const ModuleEntry &module, const mxArray *prhs[], Message &why)
{
    const mxArray *generator = prhs[IN_GENERATOR];
    if (!readable_doubles(generator, 1, 0, why)) return false;
    if (rows_of(generator) > UINT32_MAX || columns_of(generator) > UINT32_MAX) {
        why << "Input 1 must have fewer than 4294967296 rows and columns.";
        return false;
    }
    Sizes sizes{static_cast<uint32_t>(rows_of(generator)),
                static_cast<uint32_t>(columns_of(generator)), 0};
    for (int i = 1; i < module.inputs_required; ++i) {
        if (module.input_use[i] != InputUse::data) continue;
        if (!readable_doubles(prhs[i], i + 1, module.elements_read(i, sizes), why)) return false;
    }
    return true;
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
        mexErrMsgTxt(module.inputs_required == 3 ? "Three inputs required."
                                                 : "Two inputs required.");
        return;
    }
    if (nlhs > module.results_most) {
        mexErrMsgTxt("Too many  output arguments");
        return;
    }

    Message why;
    if (!inputs_valid(module, prhs, why)) {
        mexErrMsgTxt(why.text());
        return;
    }
    const Sizes sizes{static_cast<uint32_t>(rows_of(prhs[IN_GENERATOR])),
                      static_cast<uint32_t>(columns_of(prhs[IN_GENERATOR])),
                      static_cast<uint32_t>(rows_of(prhs[IN_VECTOR]) > UINT32_MAX
                                                ? UINT32_MAX
                                                : rows_of(prhs[IN_VECTOR]))};
    if (module.sizes_valid && !module.sizes_valid(sizes, why)) {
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
