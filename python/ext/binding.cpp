// mexschur._core: the modules' kernels called from Python on numpy arrays.
//
// One call, like a MEX gateway's: the same checks and messages
// (gateway/input_checks.h), every result created zero-filled (the kernels
// accumulate onto zeros), one kernel call with the interpreter lock released,
// then the results as numpy values. Inputs are read where they are when they
// already are column-major float64 (the kernels' layout); others are copied
// into that layout first.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "gateway/input_checks.h"
#include "model_binding.h"
#include "families_binding.h"
#include "module_table.h"
#include "structured_binding.h"
#include "scratch_allocator.h"

namespace py = pybind11;

namespace pymexschur {
namespace {

// How to convert an input, said in a message that rejects it.
constexpr const char *convert_hint = "(convert it with numpy.asarray(x, dtype=float))";

using ColumnMajor = py::array_t<double, py::array::f_style>;

struct Input {
    py::array array;  // the caller's object as an array (or empty when none could be made)
    gateway::InputFacts facts{};
};

Input describe(py::handle object)
{
    Input in;
    // scipy.sparse matrices and arrays: a full array is needed.
    in.facts.sparse = !py::isinstance<py::array>(object) && py::hasattr(object, "tocsr") &&
                      py::hasattr(object, "nnz");
    in.array = py::array::ensure(object);
    if (!in.array) return in;
    const py::dtype type = in.array.dtype();
    in.facts.complex = type.kind() == 'c';
    in.facts.doubles = type.kind() == 'f' && type.itemsize() == 8;
    const py::ssize_t ndim = in.array.ndim();
    in.facts.elements = static_cast<uint64_t>(in.array.size());
    // An input beyond the generator is read as a vector (in column-major
    // order); its rows are those of its first axis, as a MATLAB column's.
    in.facts.rows = ndim > 0 ? static_cast<uint64_t>(in.array.shape(0)) : 1;
    in.facts.columns = ndim > 1 ? static_cast<uint64_t>(in.array.shape(1)) : 1;
    for (py::ssize_t axis = 2; axis < ndim; ++axis)
        in.facts.columns *= static_cast<uint64_t>(in.array.shape(axis));
    return in;
}

[[noreturn]] void refuse(gateway::Refusal refusal, const char *why)
{
    if (refusal == gateway::Refusal::input_type) throw py::type_error(why);
    throw py::value_error(why);
}

[[noreturn]] void out_of_memory(const char *text)
{
    PyErr_SetString(PyExc_MemoryError, text);
    throw py::error_already_set();
}

// A zero-filled 1-D float64 array of `rows` values, or MemoryError with the
// message the MEX gateway gives when the host cannot create a result.
py::array_t<double> zero_column(uint32_t rows)
{
    try {
        py::array_t<double> column(static_cast<py::ssize_t>(rows));
        double *data = column.mutable_data();
        for (uint32_t r = 0; r < rows; ++r) data[r] = 0.0;
        return column;
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_MemoryError)) throw;
        gateway::Message why;
        why << "Out of memory: a result of " << static_cast<uint64_t>(rows) * sizeof(double)
            << " bytes could not be created.";
        out_of_memory(why.text());
    }
}

// The input as column-major doubles: the array itself when it has that
// layout, else a copy. (ColumnMajor::ensure would clear numpy's error on a
// failed copy; the converting constructor keeps it.) A copy that cannot be
// allocated raises MemoryError.
ColumnMajor column_major(const py::array &array, int number)
{
    try {
        return ColumnMajor(array);
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_MemoryError)) throw;
        gateway::Message why;
        why << "Out of memory: a column-major copy of input " << static_cast<uint64_t>(number)
            << " (" << core::doubles_to_bytes(static_cast<uint64_t>(array.size()))
            << " bytes) could not be created.";
        out_of_memory(why.text());
    }
}

// Scratch of the call for the columns that were not asked for.
struct OwnColumns {
    double *blocks[gateway::MAX_RESULTS] = {};
    ~OwnColumns()
    {
        for (double *p : blocks) core::scratch_free(p);
    }
};

py::tuple call(int index, py::tuple args, int nout)
{
    if (index < 0 || index >= module_count) throw py::index_error("no such module");
    const ModuleInfo &info = modules[index];
    const gateway::ModuleEntry &module = *info.entry;
    if (static_cast<int>(args.size()) != module.inputs_required)
        throw py::type_error(gateway::input_count_message(module));
    if (nout > module.results_most) throw py::value_error(gateway::result_count_message());
    if (nout < 1) throw py::value_error("nout must be at least 1.");

    Input in[gateway::MAX_INPUTS];
    gateway::InputFacts facts[gateway::MAX_INPUTS] = {};
    for (int i = 0; i < module.inputs_required; ++i) {
        in[i] = describe(args[static_cast<size_t>(i)]);
        facts[i] = in[i].facts;
    }
    const Input &generator = in[gateway::IN_GENERATOR];
    if (info.takes_generator && generator.array && generator.facts.doubles &&
        !generator.facts.sparse && generator.array.ndim() != 2) {
        gateway::Message why;
        why << "Input 1 must be a 2-D array (N rows, n columns); it has "
            << static_cast<uint64_t>(generator.array.ndim())
            << (generator.array.ndim() == 1 ? " dimension." : " dimensions.");
        throw py::value_error(why.text());
    }
    gateway::Sizes sizes{};
    gateway::Message why;
    const gateway::Refusal refusal = gateway::check_inputs(module, facts, convert_hint, sizes, why);
    if (refusal != gateway::Refusal::none) refuse(refusal, why.text());

    // The kernels' layout: column-major doubles in native order. Arrays that
    // have it are read in place; the references held here keep every buffer
    // alive while the lock is released.
    ColumnMajor data[gateway::MAX_INPUTS];
    const double *inputs[gateway::MAX_INPUTS] = {};
    for (int i = 0; i < module.inputs_required; ++i) {
        if (module.input_use[i] != gateway::InputUse::data) continue;
        data[i] = column_major(in[i].array, i + 1);
        inputs[i] = data[i].data();
    }

    uint32_t rows[gateway::MAX_RESULTS] = {};
    module.result_rows(sizes, rows);
    double scalars[gateway::MAX_RESULTS] = {};
    py::array_t<double> columns[gateway::MAX_RESULTS];
    OwnColumns own;
    double *results[gateway::MAX_RESULTS] = {};
    for (int i = 0; i < module.results_most; ++i) {
        if (!(info.column_results >> i & 1u)) {
            results[i] = &scalars[i];
        } else if (i < nout) {
            columns[i] = zero_column(rows[i]);
            results[i] = columns[i].mutable_data();
        } else {
            own.blocks[i] = core::scratch_alloc(rows[i]);
            if (!own.blocks[i]) {
                why << "Out of memory: " << core::doubles_to_bytes(rows[i])
                    << " bytes for a result could not be allocated.";
                out_of_memory(why.text());
            }
            for (uint32_t r = 0; r < rows[i]; ++r) own.blocks[i][r] = 0.0;
            results[i] = own.blocks[i];
        }
    }

    core::ScratchStatus status;
    {
        py::gil_scoped_release unlocked;
        status = module.kernel(sizes, inputs, results);
    }
    if (!status.ok) {
        why << "Out of memory: " << status.requested_bytes
            << " bytes of scratch could not be allocated.";
        out_of_memory(why.text());
    }

    // Kept for the life of the process (never destroyed after the interpreter).
    static const py::object *float64 = new py::object(py::module_::import("numpy").attr("float64"));
    py::tuple out(static_cast<size_t>(nout));
    for (int i = 0; i < nout; ++i) {
        if (info.column_results >> i & 1u)
            out[static_cast<size_t>(i)] = columns[i];
        else
            out[static_cast<size_t>(i)] = (*float64)(scalars[i]);
    }
    return out;
}

}  // namespace
}  // namespace pymexschur

PYBIND11_MODULE(_core, m)
{
    using namespace pymexschur;
    m.doc() = "The kernels of the mexschur modules; use the functions of the mexschur package.";
    py::list names, most;
    for (const ModuleInfo &info : modules) {
        names.append(info.name);
        most.append(info.entry->results_most);
    }
    m.attr("module_names") = py::tuple(names);
    m.attr("results_most") = py::tuple(most);
    register_model(m);
    register_families(m);
    register_structured(m);
    m.def("call", &call, py::arg("index"), py::arg("inputs"), py::arg("nout"),
          "Runs module `index` on the tuple `inputs`; returns `nout` results.");
    m.def(
        "_arm_scratch_faults",
        [](uint64_t fail_at, uint64_t ceiling) { arm_scratch_faults(fail_at, ceiling); },
        py::arg("fail_at") = 0, py::arg("ceiling") = UINT64_MAX,
        "Test hook: on this thread, refuse scratch request number fail_at (1-based) and "
        "every request above ceiling bytes.");
    m.def(
        "_disarm_scratch_faults",
        [] {
            const ScratchTally t = disarm_scratch_faults();
            return py::make_tuple(t.requests, t.refused, t.outstanding);
        },
        "Test hook: disarm; returns (requests, refused, outstanding blocks).");
    m.def("_scratch_outstanding", &scratch_outstanding,
          "Test hook: scratch blocks taken and not given back on this thread.");
}
