// mexschur._core.GapModel and JointModel (stationary/gaps.h, joint.h) held
// between calls. The Python layer (mexschur/structured.py) checks shapes and
// hands over column-major float64 arrays; here each call takes the model's
// lock, releases the interpreter lock around the C++ work and turns a failed
// status into ValueError (MemoryError when memory ran out).
#include "structured_binding.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/structured_messages.h"
#include "stationary/gaps.h"
#include "stationary/joint.h"

namespace py = pybind11;

namespace pymexschur {
namespace {

using Array = py::array_t<double, py::array::f_style>;
using Flags = py::array_t<unsigned char, py::array::f_style>;

// Turns a failed status into a Python exception whose text starts with the caller's name. It
// touches the interpreter's error state, so it must run while the interpreter lock is held; the
// methods below therefore call it after the block that releases that lock has ended.
void check(const stationary::StructuredStatus &status, const char *caller,
           gateway::StructuredKind kind = gateway::StructuredKind::gaps)
{
    gateway::Message why;
    why << caller << ": ";
    // A false return means there is nothing to report, and this is the only way out of check
    // without an exception.
    if (!gateway::describe_structured_status(status, kind, why)) return;
    PyErr_SetString(status.error == stationary::StructuredError::out_of_memory ? PyExc_MemoryError : PyExc_ValueError,
                    why.text());
    // error_already_set picks up the error that PyErr_SetString has just made pending, so the two
    // must stay together.
    throw py::error_already_set();
}

// An optional array (None: null).
const double *optional(const py::object &a, Array &held)
{
    if (a.is_none()) return nullptr;
    // The cast may build a converted temporary, for instance when the input is not column-major.
    // The caller's held keeps that array alive, so it has to outlive every use of the returned
    // pointer.
    held = a.cast<Array>();
    return held.data();
}

// Number of columns found from the total size alone: 300 values with rows = 100 give 3, and a
// plain vector of 100 gives 1. Zero rows give 0 instead of a division by zero.
uint32_t columns(const Array &a, uint32_t rows)
{
    return rows ? static_cast<uint32_t>(a.size() / rows) : 0;
}

// The p x p Fisher information of k series from fisher(model, k, F).
template <class Model>
Array fisher_matrix(Model &model, std::mutex &lock, uint32_t k,
                    stationary::StructuredStatus (*fisher)(Model &, uint32_t, double *),
                    gateway::StructuredKind kind = gateway::StructuredKind::gaps)
{
    // The f_style flag of Array gives an array made from a shape column-major strides, the layout
    // the C++ code fills. Result arrays are created before the interpreter lock is released
    // because allocating a Python object needs it.
    Array F(std::vector<py::ssize_t>{static_cast<py::ssize_t>(model.p), static_cast<py::ssize_t>(model.p)});
    stationary::StructuredStatus st;
    {
        std::lock_guard<std::mutex> hold(lock);
        py::gil_scoped_release release;
        st = fisher(model, k, F.mutable_data());
    }
    check(st, "fisher", kind);
    return F;
}

// Owns one GapModel for the lifetime of the Python object: the constructor builds it, loglik,
// interpolate and fisher work on it, and the destructor frees it.
struct GapHandle {
    stationary::GapModel model{};
    // Needed because another Python thread can call the same object while the interpreter lock is
    // released.
    std::mutex lock;
    GapHandle(const Array &acf, const Array &dacf, const Flags &observed, int route)
    {
        // The sizes come from the arrays themselves: N is the length of acf and p the number of
        // columns of dacf. An empty dacf gives p = 0 and is passed on as null, a model without
        // parameters. The length of observed is not passed along, so it must already have been
        // matched to N.
        const uint32_t N = static_cast<uint32_t>(acf.size());
        const uint32_t p = columns(dacf, N);
        stationary::StructuredStatus st;
        {
            py::gil_scoped_release release;
            st = stationary::gap_model_create(model, acf.data(), N, p ? dacf.data() : nullptr, p, observed.data(),
                                              static_cast<stationary::GapRoute>(route));
        }
        // If this throws, the destructor does not run, so cleaning up after a failed creation is
        // left to gap_model_create.
        check(st, "GapModel");
    }
    // A copied handle would free the same model storage a second time.
    GapHandle(const GapHandle &) = delete;
    GapHandle &operator=(const GapHandle &) = delete;
    ~GapHandle() { stationary::gap_model_free(model); }

    // Returns the log-likelihood of the k series in e as a float, with a gradient of length p,
    // which is empty for a model without derivatives.
    py::tuple loglik(const Array &e)
    {
        const uint32_t k = columns(e, model.N);
        Array grad(std::vector<py::ssize_t>{static_cast<py::ssize_t>(model.p)});
        double ll = 0.0;
        stationary::StructuredStatus st;
        {
            std::lock_guard<std::mutex> hold(lock);
            py::gil_scoped_release release;
            st = stationary::gap_loglik(model, e.data(), k, &ll, grad.mutable_data(), nullptr);
        }
        check(st, "loglik");
        return py::make_tuple(ll, grad);
    }
    py::tuple interpolate(const Array &e)
    {
        const uint32_t k = columns(e, model.N);
        // One row for each of the M missing positions and one column per series, while var has a
        // single value per position that serves all k series.
        Array mean(std::vector<py::ssize_t>{static_cast<py::ssize_t>(model.M), static_cast<py::ssize_t>(k)});
        Array var(std::vector<py::ssize_t>{static_cast<py::ssize_t>(model.M)});
        stationary::StructuredStatus st;
        {
            std::lock_guard<std::mutex> hold(lock);
            py::gil_scoped_release release;
            st = stationary::gap_interpolate(model, e.data(), k, mean.mutable_data(), var.mutable_data());
        }
        check(st, "interpolate");
        return py::make_tuple(mean, var);
    }
    Array fisher(uint32_t k) { return fisher_matrix(model, lock, k, stationary::gap_fisher_with_model); }
    // Copies the M positions, so the returned array stays valid after the model is gone.
    py::array_t<uint32_t> missing() const
    {
        py::array_t<uint32_t> out(static_cast<py::ssize_t>(model.M));
        for (uint32_t c = 0; c < model.M; ++c) out.mutable_data()[c] = model.missing[c];
        return out;
    }
};

// The counterpart of GapHandle for d series observed together, with the same ownership and
// locking. Its failures are described with the joint kinds of message instead of the default for
// gaps.
struct JointHandle {
    stationary::JointModel model{};
    std::mutex lock;
    // d, N and p are given explicitly here instead of being worked out from the array sizes; p = 0
    // passes null for the derivatives.
    JointHandle(const Array &lags, uint32_t d, uint32_t N, const Array &dlags, uint32_t p)
    {
        stationary::StructuredStatus st;
        {
            py::gil_scoped_release release;
            st = stationary::joint_model_create(model, lags.data(), d, N, p ? dlags.data() : nullptr, p);
        }
        check(st, "JointModel", gateway::StructuredKind::joint);
    }
    JointHandle(const JointHandle &) = delete;
    JointHandle &operator=(const JointHandle &) = delete;
    ~JointHandle() { stationary::joint_model_free(model); }

    // e (N x d x k); dmu (N x d x p) or None: the mean's derivatives.
    py::tuple loglik(const Array &e, const py::object &dmu)
    {
        // One replicate takes N * d values, so e of shape (100, 2, 5) holds 1000 values and gives
        // k = 5.
        const uint32_t k = columns(e, model.N * model.d);
        Array grad(std::vector<py::ssize_t>{static_cast<py::ssize_t>(model.p)});
        // Declared at this level so that the array behind d survives until the C++ call has
        // returned.
        Array held;
        const double *d = optional(dmu, held);
        // The C++ call gets only a pointer, so a dmu that is too short has to be refused here. The
        // test compares the total count, not the shape: N = 100, d = 2 and p = 3 need 600 values.
        // Casting N first makes the whole product use the wider signed type on 64-bit platforms.
        if (d && held.size() != static_cast<py::ssize_t>(model.N) * model.d * model.p)
            throw py::value_error("loglik: dmu must have shape (N, d, p)");
        double ll = 0.0;
        stationary::StructuredStatus st;
        {
            std::lock_guard<std::mutex> hold(lock);
            py::gil_scoped_release release;
            st = stationary::joint_loglik_with_mean(model, e.data(), k, d, &ll, grad.mutable_data());
        }
        check(st, "loglik", gateway::StructuredKind::joint);
        return py::make_tuple(ll, grad);
    }
    // Like fisher, but also hands over the mean's derivatives; with dmu None the pointer is null.
    // The matrix is p x p in both cases.
    Array fisher_with_mean(const py::object &dmu, uint32_t k)
    {
        Array F(std::vector<py::ssize_t>{static_cast<py::ssize_t>(model.p), static_cast<py::ssize_t>(model.p)});
        Array held;
        const double *d = optional(dmu, held);
        if (d && held.size() != static_cast<py::ssize_t>(model.N) * model.d * model.p)
            throw py::value_error("fisher: dmu must have shape (N, d, p)");
        stationary::StructuredStatus st;
        {
            std::lock_guard<std::mutex> hold(lock);
            py::gil_scoped_release release;
            st = stationary::joint_fisher_with_mean(model, d, k, F.mutable_data());
        }
        check(st, "fisher", gateway::StructuredKind::joint);
        return F;
    }
    // A copy of count doubles of the model's state.
    Array copy(const double *from, std::vector<py::ssize_t> shape) const
    {
        // The element count follows from the shape, so from must point to at least that many
        // doubles. A zero dimension, such as p = 0, copies nothing.
        Array out(shape);
        std::copy(from, from + out.size(), out.mutable_data());
        return out;
    }
    Array solve(const Array &e)
    {
        // The result has room for a single N x d right-hand side, and no replicate count is
        // passed, so e must be one N x d array.
        Array out(std::vector<py::ssize_t>{static_cast<py::ssize_t>(model.N), static_cast<py::ssize_t>(model.d)});
        stationary::StructuredStatus st;
        {
            std::lock_guard<std::mutex> hold(lock);
            py::gil_scoped_release release;
            st = stationary::joint_solve(model, e.data(), out.mutable_data());
        }
        check(st, "solve", gateway::StructuredKind::joint);
        return out;
    }
    Array fisher(uint32_t k)
    {
        return fisher_matrix(model, lock, k, stationary::joint_fisher, gateway::StructuredKind::joint);
    }
    // (f (h, d, k), V (d, d, h)) for ahead (d, d, h), the lags N .. N+h-1.
    py::tuple forecast(const Array &e, const Array &ahead)
    {
        const uint32_t d = model.d, k = columns(e, model.N * d), h = columns(ahead, d * d);
        // columns rounds down, so the product is checked again: with d = 2, 12 values give h = 3
        // and pass, while 13 also give h = 3 but differ from 12 and are refused. An empty ahead
        // gives h = 0 and is refused too.
        if (h == 0 || ahead.size() != static_cast<py::ssize_t>(d) * d * h)
            throw py::value_error("forecast: lags_ahead must have shape (d, d, h), h >= 1");
        Array f(std::vector<py::ssize_t>{static_cast<py::ssize_t>(h), static_cast<py::ssize_t>(d), static_cast<py::ssize_t>(k)});
        // V has no replicate dimension: one d x d block per step ahead serves all k replicates in
        // f.
        Array V(std::vector<py::ssize_t>{static_cast<py::ssize_t>(d), static_cast<py::ssize_t>(d), static_cast<py::ssize_t>(h)});
        stationary::StructuredStatus st;
        {
            std::lock_guard<std::mutex> hold(lock);
            py::gil_scoped_release release;
            st = stationary::joint_forecast(model, ahead.data(), h, e.data(), k, f.mutable_data(), V.mutable_data());
        }
        check(st, "forecast", gateway::StructuredKind::joint_forecast);
        return py::make_tuple(f, V);
    }
};

}  // namespace

// Both classes are built in place by pybind11 and destroyed with their Python object, which runs
// the destructors that free the models. The constructors take no defaults, so the Python layer
// must pass every argument, including an empty array where there are no derivatives.
void register_structured(py::module_ &m)
{
    py::class_<GapHandle>(m, "GapModel", "A stationary series with gaps (stationary/gaps.h); use mexschur.GapModel.")
        .def(py::init<const Array &, const Array &, const Flags &, int>(), py::arg("acf"), py::arg("dacf"),
             py::arg("observed"), py::arg("route"))
        .def("loglik", &GapHandle::loglik, py::arg("e"))
        .def("interpolate", &GapHandle::interpolate, py::arg("e"))
        .def("fisher", &GapHandle::fisher, py::arg("k"))
        .def_property_readonly("missing", &GapHandle::missing)
        .def_property_readonly("segments", [](const GapHandle &h) { return h.model.segments; })
        .def_property_readonly("route", [](const GapHandle &h) { return static_cast<int>(h.model.route); })
        .def_property_readonly("logdet", [](const GapHandle &h) { return h.model.logdet; });
    py::class_<JointHandle>(m, "JointModel", "Several stationary series jointly (stationary/joint.h); use mexschur.JointModel.")
        .def(py::init<const Array &, uint32_t, uint32_t, const Array &, uint32_t>(), py::arg("lags"), py::arg("d"),
             py::arg("N"), py::arg("dlags"), py::arg("p"))
        .def("loglik", &JointHandle::loglik, py::arg("e"), py::arg("dmu") = py::none())
        .def("solve", &JointHandle::solve, py::arg("e"))
        .def("fisher", &JointHandle::fisher, py::arg("k"))
        .def("fisher_with_mean", &JointHandle::fisher_with_mean, py::arg("dmu"), py::arg("k"))
        .def_property_readonly("d", [](const JointHandle &h) { return h.model.d; })
        .def_property_readonly("N", [](const JointHandle &h) { return h.model.N; })
        .def_property_readonly("p", [](const JointHandle &h) { return h.model.p; })
        .def_property_readonly("trace", [](const JointHandle &h) {
            // This property, lags and dlags build a new array at each read, so writing to the
            // result in Python does not change the model.
            return h.copy(h.model.trace, {static_cast<py::ssize_t>(h.model.p)});
        })
        .def_property_readonly("lags", [](const JointHandle &h) {
            const py::ssize_t d = h.model.d;
            return h.copy(h.model.lags, {d, d, static_cast<py::ssize_t>(h.model.N)});
        })
        .def_property_readonly("dlags", [](const JointHandle &h) {
            const py::ssize_t d = h.model.d;
            // The last dimension is the parameter, so p = 0 gives an empty array.
            return h.copy(h.model.dlags, {d, d, static_cast<py::ssize_t>(h.model.N), static_cast<py::ssize_t>(h.model.p)});
        })
        .def("forecast", &JointHandle::forecast, py::arg("e"), py::arg("ahead"))
        .def_property_readonly("logdet", [](const JointHandle &h) { return h.model.logdet; });
}

}  // namespace pymexschur
