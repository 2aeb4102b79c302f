// Our stand-in for the MATLAB host: loads a MEX module by file name and calls
// it on value matrices, the way MATLAB calls a MEX function.
//
//   mexhost::Module m = mexhost::Module::load(mexhost::module_path("gen_terms"));
//   mexhost::CallResult r = m.call(8, {generator, vector});
//   if (!r.ok) std::cerr << r.error << '\n';   // the text of mexErrMsgTxt
//
// A call makes host arrays of the inputs, gives the module max(nlhs, 1)
// result slots, runs mexFunction and copies what it put in the slots back
// into value matrices. Every array created during the call is destroyed when
// the call ends, whether it returned or ended in mexErrMsgTxt. Calls share no
// state: one Module can be called from many threads at once.
#ifndef MEXSCHUR_HOST_MEX_HOST_H
#define MEXSCHUR_HOST_MEX_HOST_H

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mexhost {

enum class ElementClass { double_, single, int32, logical };

const char *class_name(ElementClass c);  // "double", "single", "int32", "logical"

// A host array as a value: column-major, element (r, c) at data[r + c * rows].
// Values of every class are held as doubles; int32 and logical ones are
// converted when the host array is made (rounded and saturated; logical:
// nonzero is 1).
struct Matrix {
    int rows = 0;
    int cols = 0;
    ElementClass element_class = ElementClass::double_;
    bool complex = false;
    bool sparse = false;  // a full array that reports itself sparse
    std::vector<double> data;  // real part, rows * cols values
    std::vector<double> imag;  // imaginary part when complex, else empty

    size_t size() const { return static_cast<size_t>(rows) * static_cast<size_t>(cols); }
    double operator()(int r, int c) const { return data[r + static_cast<size_t>(c) * rows]; }
};

// A real double rows x cols matrix of zeros.
Matrix zeros(int rows, int cols);
// A real double matrix from its column-major values (rows * cols of them).
Matrix double_matrix(int rows, int cols, std::vector<double> column_major);
// A real double matrix from its rows, given as lists of equal length.
Matrix from_rows(const std::vector<std::vector<double>> &rows);
Matrix column(std::vector<double> values);
Matrix scalar(double value);

// The outcome of one call.
struct CallResult {
    bool ok = false;
    std::string error;            // the message when !ok
    std::vector<Matrix> outputs;  // the filled result slots, in order
};

// Loading failed: missing file, not a module, or the wrong API tag.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The API tag a module must report through mexVersion, where it has one.
extern const char *const expected_mex_version;

class Module {
public:
    // Loads the module in the file `path`. A bare file name means a file in the
    // current folder, never a search of library paths. Throws LoadError.
    static Module load(const std::string &path);

    // Calls mexFunction with nlhs and the inputs. A negative nlhs is refused.
    // outputs holds slot i for i < max(nlhs, 1) when the module filled it; a
    // slot below nlhs left empty makes the call fail.
    CallResult call(int nlhs, const std::vector<Matrix> &inputs) const;

    const std::string &path() const { return path_; }
    const std::string &name() const { return name_; }  // file name without folder and suffix
    // What mexVersion returned; empty when the module has no mexVersion.
    const std::string &version() const { return version_; }

private:
    struct Library;
    Module() = default;

    std::shared_ptr<Library> library_;
    void *entry_ = nullptr;  // mexFunction
    std::string path_, name_, version_;
};

// Number of host arrays alive in the process, over all threads.
long live_arrays();

#if defined(MEXSCHUR_STAGE_DIR) && defined(MEXSCHUR_MEX_SUFFIX)
// The staged file of the module `name`, e.g. .../dist/glnxa64/gen_terms.mexa64.
inline std::string module_path(const std::string &name)
{
    return std::string(MEXSCHUR_STAGE_DIR) + "/" + name + MEXSCHUR_MEX_SUFFIX;
}
#endif

}  // namespace mexhost

#endif
