/*
 * Ties a loaded module to the file its code sits in, owns the input arrays of a call, and copies
 * results out of host arrays. LoadedModule resolves mexFunction and keeps the base address of its
 * file, against which contains() compares other code addresses. Inputs keeps headers and data
 * buffers until its destructor runs, so it must outlive the calls that use its list.
 */
#include "host_call.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host_call {

namespace {

// Base address of the loaded file that holds the code address, or nullptr.
const void *file_base_of(const void *code)
{
#ifdef _WIN32
    HMODULE module = nullptr;
    // The first flag makes the second argument an address inside the module instead of a name; the
    // second takes no reference, so there is nothing to release.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(code), &module))
        return nullptr;
    return module;
#else
    Dl_info info;
    return dladdr(code, &info) ? info.dli_fbase : nullptr;
#endif
}

}  // namespace

LoadedModule::LoadedModule(const std::string &path)
    : library_(std::make_shared<mexhost::DynamicLibrary>(path)), path_(path)
{
    if (!library_->loaded()) throw std::runtime_error("cannot load " + library_->error());
    entry_ = reinterpret_cast<mexFunctionPtr>(library_->symbol("mexFunction"));
    if (!entry_) throw std::runtime_error(path + ": no mexFunction");
    base_ = file_base_of(reinterpret_cast<const void *>(entry_));
    if (!base_) throw std::runtime_error(path + ": no loaded file holds mexFunction");
}

bool LoadedModule::contains(const void *code) const
{
    // An address in no loaded file yields nullptr, which cannot match: the constructor rejects a
    // null base_.
    return code && file_base_of(code) == base_;
}

Inputs::~Inputs()
{
    // Headers go first, since they point into the buffers freed next.
    for (mxArray *a : arrays_) mxHostDestroyArray(a);
    for (double *p : buffers_) std::free(p);
}

const mxArray *Inputs::exact(int rows, int cols, const std::vector<double> &values)
{
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    if (values.size() != count) throw std::invalid_argument("Inputs::exact: wrong value count");
    double *data = nullptr;
    if (count) {
        data = static_cast<double *>(std::malloc(count * sizeof(double)));
        if (!data) throw std::bad_alloc();
        std::memcpy(data, values.data(), count * sizeof(double));
        // Recorded before the header is made, so the destructor frees it even if adopt() throws.
        buffers_.push_back(data);
    }
    return adopt(mxHostWrapData(rows, cols, data));
}

const mxArray *Inputs::fake(int rows, int cols) { return adopt(mxHostWrapData(rows, cols, nullptr)); }

const mxArray *Inputs::adopt(mxArray *array)
{
    if (!array) throw std::runtime_error("Inputs: the host made no array");
    arrays_.push_back(array);
    list_.push_back(array);
    return array;
}

Result copy_slot(const mxArray *a)
{
    Result r;
    if (!a) return r;
    r.present = true;
    r.rows = mxGetM(a);
    r.cols = mxGetN(a);
    r.real_double = mxIsDouble(a) && !mxIsSparse(a) && !mxHostIsComplex(a);
    const double *p = mxGetPr(a);
    // Copied because call() ends the scope, and with it the array, afterwards; a 3 x 2 array gives
    // 6 values, while a sparse or complex one keeps its sizes but no data.
    if (r.real_double && p) r.data.assign(p, p + static_cast<size_t>(r.rows) * r.cols);
    return r;
}

}  // namespace host_call
