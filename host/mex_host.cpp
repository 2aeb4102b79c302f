/*
 * Runs a MEX module's mexFunction on plain value matrices. Module::load opens the library, finds
 * the entry point and checks the API tag; Module::call copies each input into a host array, opens
 * a scope, runs the function through mexHostCall and copies the filled result slots back out
 * before the scope destroys them. host_class with store and element_class with load translate
 * between the doubles in a Matrix and the typed elements of a host array. Problems while loading
 * are thrown as LoadError, while a refused input or a module error comes back in CallResult.
 */
#include "mex_host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dynamic_library.h"
#include "mx_host.h"

namespace mexhost {

// Compared by exact text in Module::load, and only for modules that export mexVersion.
const char *const expected_mex_version = "MATLAB R14 native";

const char *class_name(ElementClass c)
{
    switch (c) {
    case ElementClass::double_: return "double";
    case ElementClass::single: return "single";
    case ElementClass::int32: return "int32";
    case ElementClass::logical: return "logical";
    }
    return "unknown";
}

Matrix zeros(int rows, int cols)
{
    Matrix m;
    m.rows = rows;
    m.cols = cols;
    m.data.assign(m.size(), 0.0);
    return m;
}

// Refuses a value count that differs from rows * cols, so a 2 x 3 matrix takes exactly 6 values,
// listed column by column.
Matrix double_matrix(int rows, int cols, std::vector<double> column_major)
{
    Matrix m;
    m.rows = rows;
    m.cols = cols;
    if (column_major.size() != m.size())
        throw std::invalid_argument("double_matrix: " + std::to_string(rows) + " x " +
                                    std::to_string(cols) + " needs " +
                                    std::to_string(m.size()) + " values, got " +
                                    std::to_string(column_major.size()));
    m.data = std::move(column_major);
    return m;
}

// Transposes while copying, since the input lists rows and data is column-major: {{1, 2}, {3, 4}}
// is stored as 1, 3, 2, 4. The first row sets the column count that the others must match, and an
// empty list gives a 0 x 0 matrix.
Matrix from_rows(const std::vector<std::vector<double>> &rows)
{
    const int r = static_cast<int>(rows.size());
    const int c = r == 0 ? 0 : static_cast<int>(rows[0].size());
    Matrix m = zeros(r, c);
    for (int i = 0; i < r; ++i) {
        if (static_cast<int>(rows[i].size()) != c)
            throw std::invalid_argument("from_rows: rows of different lengths");
        for (int j = 0; j < c; ++j) m.data[i + static_cast<size_t>(j) * r] = rows[i][j];
    }
    return m;
}

Matrix column(std::vector<double> values)
{
    // The count is taken before the move below; inside the same call the vector could already have
    // been emptied when its size is read.
    const int rows = static_cast<int>(values.size());
    return double_matrix(rows, 1, std::move(values));
}

Matrix scalar(double value) { return double_matrix(1, 1, {value}); }

long live_arrays() { return mxHostLiveArrays(); }

namespace {

mxHostClass host_class(ElementClass c)
{
    switch (c) {
    case ElementClass::double_: return mxHOST_DOUBLE;
    case ElementClass::single: return mxHOST_SINGLE;
    case ElementClass::int32: return mxHOST_INT32;
    case ElementClass::logical: return mxHOST_LOGICAL;
    }
    return mxHOST_DOUBLE;
}

// Inverse of host_class. A new element class needs a case in both, and in store and load.
ElementClass element_class(mxHostClass c)
{
    switch (c) {
    case mxHOST_DOUBLE: return ElementClass::double_;
    case mxHOST_SINGLE: return ElementClass::single;
    case mxHOST_INT32: return ElementClass::int32;
    case mxHOST_LOGICAL: return ElementClass::logical;
    }
    return ElementClass::double_;
}

// Rounded half away from zero and saturated, NaN as 0, as a double becomes an int32.
int32_t to_int32(double v)
{
    // NaN has to go first: it fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // The range is checked before the cast because converting an out-of-range double to int32_t is
    // undefined. 3e9 gives 2147483647, and 2.5 rounds to 3.
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// The buffer must have room for values.size() elements of class c; nothing is checked here.
// make_array ensures it by comparing the counts before it creates the array.
void store(const std::vector<double> &values, mxHostClass c, void *to)
{
    for (size_t i = 0; i < values.size(); ++i) {
        switch (c) {
        case mxHOST_DOUBLE: static_cast<double *>(to)[i] = values[i]; break;
        case mxHOST_SINGLE: static_cast<float *>(to)[i] = static_cast<float>(values[i]); break;
        case mxHOST_INT32: static_cast<int32_t *>(to)[i] = to_int32(values[i]); break;
        // Any nonzero value becomes 1, and so does NaN, because NaN != 0.0 is true.
        case mxHOST_LOGICAL: static_cast<uint8_t *>(to)[i] = values[i] != 0.0; break;
        }
    }
}

// Reverse of store. Every float, int32_t and byte value fits a double exactly, so widening loses
// nothing.
std::vector<double> load(const void *from, mxHostClass c, size_t count)
{
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) {
        switch (c) {
        case mxHOST_DOUBLE: values[i] = static_cast<const double *>(from)[i]; break;
        case mxHOST_SINGLE: values[i] = static_cast<const float *>(from)[i]; break;
        case mxHOST_INT32: values[i] = static_cast<const int32_t *>(from)[i]; break;
        case mxHOST_LOGICAL: values[i] = static_cast<const uint8_t *>(from)[i]; break;
        }
    }
    return values;
}

struct ArrayDeleter {
    void operator()(mxArray *a) const { mxHostDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// The host array of an input; null with `why` set when it cannot be made.
ArrayPtr make_array(const Matrix &m, std::string &why)
{
    // Tested before size(), whose casts to size_t turn negatives into huge values that can wrap to
    // a plausible count: -1 x -1 comes out as 1.
    if (m.rows < 0 || m.cols < 0) {
        why = "negative size";
        return nullptr;
    }
    // store writes as many elements as the vector holds, so a longer one would run past the array.
    // imag is looked at only when the matrix is complex.
    if (m.data.size() != m.size() || (m.complex && m.imag.size() != m.size())) {
        why = "the values do not match its size " + std::to_string(m.rows) + " x " +
              std::to_string(m.cols);
        return nullptr;
    }
    const mxHostClass c = host_class(m.element_class);
    ArrayPtr a(mxHostCreateArray(m.rows, m.cols, c, m.complex, m.sparse));
    if (!a) {
        why = "out of memory";
        return nullptr;
    }
    store(m.data, c, mxHostGetData(a.get()));
    if (m.complex) store(m.imag, c, mxHostGetImagData(a.get()));
    return a;
}

// Copies everything out of the host array, so the Matrix stays valid after the scope has destroyed
// the array.
Matrix to_matrix(const mxArray *a)
{
    Matrix m;
    m.rows = mxGetM(a);
    m.cols = mxGetN(a);
    const mxHostClass c = mxHostGetClass(a);
    m.element_class = element_class(c);
    m.sparse = mxIsSparse(a);
    m.complex = mxHostIsComplex(a) != 0;
    m.data = load(mxHostGetData(a), c, m.size());
    if (m.complex) m.imag = load(mxHostGetImagData(a), c, m.size());
    return m;
}

// Destroys every array created on this thread while it is alive.
class CallScope {
public:
    CallScope() : scope_(mxHostScopeBegin()) {}
    ~CallScope() { mxHostScopeEnd(scope_); }
    // Not copyable, because two owners would end the same scope twice.
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;
    bool open() const { return scope_ != nullptr; }

private:
    mxHostScope *scope_;
};

// Accepts both kinds of slash and drops only the last suffix: "dist/gen_terms.mexa64" gives
// "gen_terms". A dot in first place is kept, so a name such as ".mex" does not become empty.
std::string base_name(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot > 0) file.erase(dot);
    return file;
}

}  // namespace

struct Module::Library {
    explicit Library(const std::string &path) : file(path) {}
    DynamicLibrary file;
};

Module Module::load(const std::string &path)
{
    Module m;
    // Held by shared_ptr, so copies of a Module share one library object, and it lives as long as
    // any of them. entry_ points into that library and relies on this.
    m.library_ = std::make_shared<Library>(path);
    if (!m.library_->file.loaded()) throw LoadError("cannot load " + m.library_->file.error());
    m.entry_ = m.library_->file.symbol("mexFunction");
    if (!m.entry_) throw LoadError(path + ": not a MEX module (no mexFunction)");

    using VersionFunction = const char *(*)();
    // The tag is optional: a module without mexVersion is accepted and keeps an empty version_.
    // One that has it must match exactly.
    if (void *version = m.library_->file.symbol("mexVersion")) {
        const char *tag = reinterpret_cast<VersionFunction>(version)();
        m.version_ = tag ? tag : "";
        if (m.version_ != expected_mex_version)
            throw LoadError(path + ": built for the host API \"" + m.version_ +
                            "\", this host runs \"" + expected_mex_version + "\"");
    }
    m.path_ = path;
    m.name_ = base_name(path);
    return m;
}

CallResult Module::call(int nlhs, const std::vector<Matrix> &inputs) const
{
    CallResult result;
    if (nlhs < 0) {
        result.error = "The number of results asked for must not be negative.";
        return result;
    }

    // Inputs are made before the call's scope opens: they belong to this
    // function, not to the call.
    std::vector<ArrayPtr> input_arrays;
    // Borrowed pointers: input_arrays owns the arrays and must outlive the call.
    std::vector<const mxArray *> prhs;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string why;
        input_arrays.push_back(make_array(inputs[i], why));
        if (!input_arrays.back()) {
            result.error = "Input " + std::to_string(i + 1) + " cannot be passed: " + why + ".";
            return result;
        }
        prhs.push_back(input_arrays.back().get());
    }

    // With nlhs = 0 there is still one slot, as a MEX function may set plhs[0] even when no result
    // was asked for.
    const int slots = std::max(nlhs, 1);
    std::vector<mxArray *> plhs(static_cast<size_t>(slots), nullptr);
    // Declared after input_arrays, so it is destroyed first, and on every way out, including an
    // exception while results are copied.
    CallScope scope;
    if (!scope.open()) {
        result.error = "Out of memory before the call.";
        return result;
    }
    char message[4096];
    const int returned = mexHostCall(reinterpret_cast<mexFunctionPtr>(entry_), nlhs, plhs.data(),
                                     static_cast<int>(prhs.size()), prhs.data(), message,
                                     sizeof message);
    // Zero means the module ended in mexErrMsgTxt; its slots are not read, and the scope frees
    // what it had created.
    if (!returned) {
        result.error = message;
        return result;
    }
    // Stops at the first empty slot. With nlhs = 2 and only plhs[0] set, the result already copied
    // is dropped and the error names result 2.
    for (int i = 0; i < slots; ++i) {
        if (plhs[i]) {
            result.outputs.push_back(to_matrix(plhs[i]));
        } else if (i < nlhs) {
            result.outputs.clear();
            result.error = "Result " + std::to_string(i + 1) + " was not assigned by " + name_ + ".";
            return result;
        } else {
            break;  // nlhs = 0 and the module gave nothing back
        }
    }
    result.ok = true;
    return result;
}

}  // namespace mexhost
