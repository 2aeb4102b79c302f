// Calls of a module's mexFunction through the stand-in host, one level below
// mexhost::Module: the test makes the input arrays itself (exactly sized, or
// headers over data that does not exist), can act right before and right
// after mexFunction runs, and sees whether anything the call created is
// still alive afterwards. No GoogleTest in here: the fuzz target uses it too.
#ifndef MEXSCHUR_TESTS_ROBUSTNESS_HOST_CALL_H
#define MEXSCHUR_TESTS_ROBUSTNESS_HOST_CALL_H

#include <memory>
#include <string>
#include <vector>

#include "host/dynamic_library.h"
#include "host/mx_host.h"

namespace host_call {

// A module file loaded by path.
class LoadedModule {
public:
    explicit LoadedModule(const std::string &path);  // throws std::runtime_error
    mexFunctionPtr entry() const { return entry_; }
    // Whether the code address lies in this module's file.
    bool contains(const void *code) const;
    const std::string &path() const { return path_; }

private:
    std::shared_ptr<mexhost::DynamicLibrary> library_;
    mexFunctionPtr entry_ = nullptr;
    const void *base_ = nullptr;
    std::string path_;
};

// Input arrays owned by the test, destroyed with it.
class Inputs {
public:
    Inputs() = default;
    Inputs(const Inputs &) = delete;
    Inputs &operator=(const Inputs &) = delete;
    ~Inputs();

    // A real double array whose data are exactly rows*cols doubles from the C
    // allocator (NULL when empty), so that a memory checker sees any read
    // past them. values: column-major.
    const mxArray *exact(int rows, int cols, const std::vector<double> &values);
    // A header of rows x cols doubles over no data at all (NULL).
    const mxArray *fake(int rows, int cols);
    // Takes over an array made with the host's functions.
    const mxArray *adopt(mxArray *array);

    const std::vector<const mxArray *> &list() const { return list_; }

private:
    std::vector<const mxArray *> list_;
    std::vector<mxArray *> arrays_;
    std::vector<double *> buffers_;
};

struct Result {
    bool present = false;      // the slot was filled
    int rows = 0, cols = 0;
    bool real_double = false;  // a real, full double array
    std::vector<double> data;  // column-major
};

struct Outcome {
    bool returned = false;     // false: ended in mexErrMsgTxt
    std::string error;         // its text
    std::vector<Result> slots; // the max(nlhs, 1) result slots
    long arrays_left = 0;      // arrays the call created that outlived it
};

constexpr int max_slots = 16;

// Runs f(nlhs, plhs, prhs) in a host scope: before() right before, after()
// right after mexFunction, with nothing allocated in between by this code.
// Then copies the slots and ends the scope, which destroys everything the
// call created.
template <class Before, class After>
Outcome call(mexFunctionPtr f, int nlhs, const std::vector<const mxArray *> &prhs,
             Before before, After after);

Outcome call(mexFunctionPtr f, int nlhs, const std::vector<const mxArray *> &prhs);

// --- implementation of the template

Result copy_slot(const mxArray *a);

template <class Before, class After>
Outcome call(mexFunctionPtr f, int nlhs, const std::vector<const mxArray *> &prhs,
             Before before, After after)
{
    Outcome out;
    const int slots = nlhs > 1 ? nlhs : 1;
    if (slots > max_slots) {
        out.error = "too many result slots for host_call";
        return out;
    }
    mxArray *plhs[max_slots] = {};
    char message[1024];
    const long live_before = mxHostLiveArrays();
    mxHostScope *scope = mxHostScopeBegin();
    if (!scope) {
        out.error = "host_call: no memory for a scope";
        return out;
    }
    std::vector<const mxArray *> inputs(prhs);  // mexHostCall takes a mutable array
    before();
    const int returned = mexHostCall(f, nlhs, plhs, static_cast<int>(inputs.size()),
                                     inputs.data(), message, sizeof message);
    after();
    out.returned = returned != 0;
    if (!out.returned) out.error = message;
    if (out.returned)
        for (int i = 0; i < slots; ++i) out.slots.push_back(copy_slot(plhs[i]));
    mxHostScopeEnd(scope);
    out.arrays_left = mxHostLiveArrays() - live_before;
    return out;
}

inline Outcome call(mexFunctionPtr f, int nlhs, const std::vector<const mxArray *> &prhs)
{
    return call(f, nlhs, prhs, [] {}, [] {});
}

}  // namespace host_call

#endif
