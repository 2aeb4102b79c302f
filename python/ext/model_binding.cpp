// mexschur._core.Model: the stationary Gaussian model (stationary/model.h)
// held between calls, its FFT plans and spectra reused by every call on it.
//
// The Python layer (mexschur/likelihood.py) checks the arguments and hands
// over column-major float64 arrays of the right sizes; here each call takes
// the model's lock, releases the interpreter lock around the C++ work, and
// turns a failed status into the exception the layer documents. The model's
// transform buffers serve one call at a time, hence its own lock: calls on
// one model from several threads wait for each other, calls on different
// models run in parallel.
#include "model_binding.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/model_messages.h"
#include "gateway/structured_messages.h"
#include "stationary/gaps_series.h"
#include "stationary/model.h"

namespace py = pybind11;

namespace pymexschur {
namespace {

using Array = py::array_t<double, py::array::f_style>;

// Seconds of the last C++ call on this thread (the layer's overhead is the
// rest of a call's time; bench/bench_python.py reads it).
thread_local double cxx_seconds = 0.0;

struct ModelHandle {
    stationary::Model model{};
    // The gap model of the last mask asked for (series with missing values).
    stationary::GapCache gaps{};
    std::mutex lock;
    ModelHandle() = default;
    ModelHandle(const ModelHandle &) = delete;
    ModelHandle &operator=(const ModelHandle &) = delete;
    ~ModelHandle()
    {
        stationary::gap_cache_free(gaps);
        stationary::model_free(model);
    }
};

[[noreturn]] void raise(PyObject *type, const std::string &text)
{
    PyErr_SetString(type, text.c_str());
    throw py::error_already_set();
}

// The exception of a failed status, in the words of the MATLAB/Octave layer
// (gateway/model_messages.h) after the caller's name: MemoryError when memory
// ran out, ValueError otherwise. An overflow is no failure: it warns (the
// log-likelihood is -Inf).
void check(const stationary::ModelStatus &status, const char *caller)
{
    gateway::Message why;
    why << caller << ": ";
    if (status.error == stationary::ModelError::overflow) {
        why << "the quadratic form e'*inv(Sigma)*e overflows: the log-likelihood is -Inf";
        if (PyErr_WarnEx(PyExc_RuntimeWarning, why.text(), 2) < 0) throw py::error_already_set();
        return;
    }
    if (!gateway::describe_model_status(status, why)) return;
    raise(status.error == stationary::ModelError::out_of_memory ? PyExc_MemoryError
                                                                 : PyExc_ValueError,
          why.text());
}

// A result of the given shape (column-major), or MemoryError with the
// message the modules give when a result cannot be created.
Array result(std::initializer_list<py::ssize_t> shape)
{
    try {
        return Array(std::vector<py::ssize_t>(shape));
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_MemoryError)) throw;
        uint64_t count = 1;
        for (py::ssize_t extent : shape) count *= static_cast<uint64_t>(extent);
        gateway::Message why;
        why << "Out of memory: a result of " << core::doubles_to_bytes(count)
            << " bytes could not be created.";
        raise(PyExc_MemoryError, why.text());
    }
}

// Runs `work` on the model with the interpreter lock released and the
// model's lock held; times it.
template <typename Work>
stationary::ModelStatus run(ModelHandle &h, Work work)
{
    stationary::ModelStatus status;
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> hold(h.lock);
    const auto started = std::chrono::steady_clock::now();
    status = work(h.model);
    cxx_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return status;
}

// Columns of a data array of N rows (1-D: one), after the layer's checks.
uint32_t columns(const Array &a, uint32_t N)
{
    if (a.ndim() < 1 || a.ndim() > 2 || static_cast<uint64_t>(a.shape(0)) != N)
        throw py::value_error("an array of the model's N rows was expected");
    return a.ndim() == 1 ? 1u : static_cast<uint32_t>(a.shape(1));
}

// An optional input: None, or an array of `size` values held for the call
// (size 0: any; the layer has checked the shape, this keeps the C++ reads in
// bounds for any caller of the extension).
struct Optional {
    Array array;
    const double *data = nullptr;
    Optional(const py::object &a, uint64_t size)
    {
        if (a.is_none()) return;
        array = a.cast<Array>();
        if (size && static_cast<uint64_t>(array.size()) != size)
            throw py::value_error("an array of other size than the model's was given");
        data = array.data();
    }
};

// Series with missing values: the mask (None, or N values per series: N
// or N x k, nonzero observed) and whether e (or the mask) misses any.
struct Gaps {
    Optional mask;
    stationary::GapSeries series;
    bool any;
    Gaps(const ModelHandle &h, const double *e, uint32_t k, const py::object &m)
        : mask(m, 0), series{e, k, mask.data, 0}, any(false)
    {
        const uint32_t N = h.model.N;
        if (mask.data) {
            const uint64_t size = static_cast<uint64_t>(mask.array.size());
            if (size % N != 0 || (size != N && (e ? size != static_cast<uint64_t>(N) * k : false)))
                throw py::value_error("a mask of other size than the data was given");
            series.mask_columns = static_cast<uint32_t>(size / N);
            if (!e) series.k = series.mask_columns > 1 ? series.mask_columns : k;
        }
        any = (mask.data || e) && stationary::gap_series_has_gaps(N, series);
    }
    stationary::GapCovariance covariance(const ModelHandle &h) const
    {
        return stationary::GapCovariance{h.model.acf, h.model.N, h.model.p ? h.model.dacf : nullptr, h.model.p};
    }
};

// A failed status of the gap models as ValueError (MemoryError when memory
// ran out), in the words of the MATLAB/Octave layer.
void check_gaps(const stationary::StructuredStatus &status, const char *caller)
{
    gateway::Message why;
    why << caller << ": ";
    if (!gateway::describe_structured_status(status, gateway::StructuredKind::gaps, why)) return;
    raise(status.error == stationary::StructuredError::out_of_memory ? PyExc_MemoryError : PyExc_ValueError,
          why.text());
}

// Runs `work` on the handle's gap cache and model with the interpreter lock
// released and the model's lock held.
template <typename Work>
stationary::StructuredStatus run_gaps(ModelHandle &h, Work work)
{
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> hold(h.lock);
    return work(h.gaps);
}

// A copy of one of the model's arrays (or None).
py::object held(const double *p, std::initializer_list<py::ssize_t> shape)
{
    py::ssize_t count = 1;
    for (py::ssize_t extent : shape) count *= extent;
    if (!p && count > 0) return py::none();
    Array a = result(shape);
    std::copy(p, p + a.size(), a.mutable_data());
    return std::move(a);
}

stationary::ModelOptions options_of(int route, uint32_t crossover, int convolution)
{
    return stationary::ModelOptions{static_cast<stationary::ModelRoute>(route), crossover,
                                    static_cast<stationary::FisherConvolution>(convolution)};
}

std::unique_ptr<ModelHandle> create(const Array &acf, const py::object &dacf,
                                    const py::object &d2acf, int route, uint32_t crossover,
                                    int convolution, const char *caller)
{
    auto h = std::make_unique<ModelHandle>();
    const uint32_t N = static_cast<uint32_t>(acf.size());
    const Optional d(dacf, 0);
    const uint32_t p = d.data ? static_cast<uint32_t>(d.array.size() / N) : 0u;
    const Optional d2(d2acf, static_cast<uint64_t>(N) * p * p);
    const stationary::ModelOptions options = options_of(route, crossover, convolution);
    check(run(*h, [&](stationary::Model &m) {
              return stationary::model_create_with(m, acf.data(), N, p ? d.data : nullptr, p,
                                                   d2.data, options);
          }),
          caller);
    return h;
}

// The model's state as model_restore takes it, with the checksum that
// guards it (the pickled form of mexschur.Model).
py::tuple state(ModelHandle &h)
{
    std::lock_guard<std::mutex> hold(h.lock);
    const stationary::Model &m = h.model;
    const py::ssize_t N = m.N, p = m.p;
    const bool second = m.has_second;
    return py::make_tuple(held(m.acf, {N}), p ? held(m.dacf, {N, p}) : py::none(),
                          second ? held(m.d2acf, {N, p, p}) : py::none(), held(m.x, {N}),
                          m.logdet, held(m.trace, {p}),
                          second ? held(m.trace_second, {p, p}) : py::none(), m.record.path,
                          m.record.eta_x, static_cast<int>(m.options.route),
                          m.options.crossover, static_cast<int>(m.options.convolution),
                          stationary::model_checksum(m));
}

std::unique_ptr<ModelHandle> restore(const Array &acf, const py::object &dacf,
                                     const py::object &d2acf, const Array &x, double logdet,
                                     const Array &trace, const py::object &trace_second,
                                     int path, double eta_x, int route, uint32_t crossover,
                                     int convolution, uint64_t checksum)
{
    const std::string caller = "ts_model";
    const uint32_t N = static_cast<uint32_t>(acf.size());
    const uint32_t p = static_cast<uint32_t>(trace.size());
    const Optional d(dacf, 0), d2(d2acf, 0), t2(trace_second, 0);
    const bool second = d2.data != nullptr;
    if (N == 0 || x.size() != acf.size() || (p > 0) != (d.data != nullptr) ||
        (d.data && d.array.size() != static_cast<py::ssize_t>(N) * p) ||
        second != (t2.data != nullptr) ||
        (second && (d2.array.size() != static_cast<py::ssize_t>(N) * p * p ||
                    t2.array.size() != static_cast<py::ssize_t>(p) * p)))
        raise(PyExc_ValueError, caller + ": the stored model state is not one of a model (its "
                                         "sizes disagree)");
    auto h = std::make_unique<ModelHandle>();
    const stationary::ModelRecord record{path, eta_x};
    const stationary::ModelOptions options = options_of(route, crossover, convolution);
    check(run(*h, [&](stationary::Model &m) {
              return stationary::model_restore_with(m, acf.data(), N, d.data, p, d2.data,
                                                    x.data(), logdet, trace.data(), t2.data,
                                                    record, options);
          }),
          caller.c_str());
    if (stationary::model_checksum(h->model) != checksum)
        raise(PyExc_ValueError, caller + ": the stored model state does not match its checksum "
                                         "(a stale or foreign state)");
    return h;
}

py::tuple loglik(ModelHandle &h, const Array &e, const py::object &dmu, const char *caller,
                 const py::object &mask)
{
    const uint32_t k = columns(e, h.model.N);
    Array grad = result({static_cast<py::ssize_t>(h.model.p)});
    const Optional d(dmu, static_cast<uint64_t>(h.model.N) * h.model.p);
    double ll = 0.0;
    const Gaps gaps(h, e.data(), k, mask);
    if (gaps.any) {
        check_gaps(run_gaps(h, [&](stationary::GapCache &c) {
                       return stationary::gap_series_loglik(c, gaps.covariance(h), gaps.series, d.data, &ll,
                                                            grad.mutable_data());
                   }),
                   caller);
        return py::make_tuple(ll, grad);
    }
    check(run(h, [&](stationary::Model &m) {
              return stationary::model_loglik(m, e.data(), k, d.data, &ll, grad.mutable_data());
          }),
          caller);
    return py::make_tuple(ll, grad);
}

Array fisher(ModelHandle &h, const py::object &dmu, uint32_t k, const char *caller,
             const py::object &mask)
{
    const py::ssize_t p = h.model.p;
    Array F = result({p, p});
    const Optional d(dmu, static_cast<uint64_t>(h.model.N) * p);
    const Gaps gaps(h, nullptr, k, mask);
    if (gaps.any) {
        check_gaps(run_gaps(h, [&](stationary::GapCache &c) {
                       return stationary::gap_series_fisher(c, gaps.covariance(h), gaps.series, d.data,
                                                            F.mutable_data());
                   }),
                   caller);
        return F;
    }
    check(run(h, [&](stationary::Model &m) {
              return stationary::model_fisher(m, d.data, k, F.mutable_data());
          }),
          caller);
    return F;
}

Array hessian(ModelHandle &h, const Array &e, const py::object &dmu, const py::object &d2mu,
              const char *caller)
{
    const uint32_t k = columns(e, h.model.N);
    const py::ssize_t p = h.model.p;
    Array H = result({p, p});
    const Optional d(dmu, static_cast<uint64_t>(h.model.N) * p),
        d2(d2mu, static_cast<uint64_t>(h.model.N) * p * p);
    check(run(h, [&](stationary::Model &m) {
              return stationary::model_hessian(m, e.data(), k, d.data, d2.data, H.mutable_data());
          }),
          caller);
    return H;
}

Array solve(ModelHandle &h, const Array &b, const char *caller, const py::object &mask)
{
    const uint32_t k = columns(b, h.model.N);
    const py::ssize_t N = h.model.N;
    Array out = b.ndim() == 1 ? result({N}) : result({N, static_cast<py::ssize_t>(k)});
    const Gaps gaps(h, b.data(), k, mask);
    if (gaps.any) {
        check_gaps(run_gaps(h, [&](stationary::GapCache &c) {
                       return stationary::gap_series_solve(c, gaps.covariance(h), gaps.series, out.mutable_data());
                   }),
                   caller);
        return out;
    }
    check(run(h, [&](stationary::Model &m) {
              return stationary::model_solve(m, b.data(), k, out.mutable_data());
          }),
          caller);
    return out;
}

// With missing values: (f, v, filled, filled_var, same), f, v (h x k) and
// the others (N x k) as gap_series_forecast gives them, same: whether every
// series misses the same values.
py::tuple forecast(ModelHandle &h, const Array &e, const Array &acf_ahead, const char *caller,
                   const py::object &mask)
{
    const uint32_t k = columns(e, h.model.N);
    const py::ssize_t steps = acf_ahead.size();
    const Gaps gaps(h, e.data(), k, mask);
    if (gaps.any) {
        const py::ssize_t N = h.model.N, kk = k;
        Array f = result({steps, kk}), v = result({steps, kk});
        Array filled = result({N, kk}), fvar = result({N, kk});
        check_gaps(run_gaps(h, [&](stationary::GapCache &) {
                       return stationary::gap_series_forecast(gaps.covariance(h), gaps.series, acf_ahead.data(),
                                                              static_cast<uint32_t>(steps), f.mutable_data(),
                                                              v.mutable_data(), filled.mutable_data(),
                                                              fvar.mutable_data());
                   }),
                   caller);
        return py::make_tuple(f, v, filled, fvar, stationary::gap_series_same_mask(h.model.N, gaps.series));
    }
    Array f = result({steps, static_cast<py::ssize_t>(k)});
    Array v = result({steps});
    const uint32_t hs = static_cast<uint32_t>(steps);
    check(run(h, [&](stationary::Model &m) {
              return stationary::model_forecast(m, e.data(), k, acf_ahead.data(), hs,
                                                f.mutable_data(), v.mutable_data());
          }),
          caller);
    return py::make_tuple(f, v);
}

}  // namespace

void register_model(py::module_ &m)
{
    py::class_<ModelHandle>(m, "Model",
                            "The C++ stationary Gaussian model; use mexschur.Model or ts_model.")
        .def(py::init(&create), py::arg("acf"), py::arg("dacf"), py::arg("d2acf"),
             py::arg("route"), py::arg("crossover"), py::arg("convolution"), py::arg("caller"))
        .def_static("restore", &restore)
        .def("state", &state)
        .def("loglik", &loglik, py::arg("e"), py::arg("dmu"), py::arg("caller"), py::arg("mask") = py::none())
        .def("fisher", &fisher, py::arg("dmu"), py::arg("k"), py::arg("caller"), py::arg("mask") = py::none())
        .def("hessian", &hessian)
        .def("solve", &solve, py::arg("b"), py::arg("caller"), py::arg("mask") = py::none())
        .def("forecast", &forecast, py::arg("e"), py::arg("acf_ahead"), py::arg("caller"),
             py::arg("mask") = py::none())
        .def_property_readonly("N", [](const ModelHandle &h) { return h.model.N; })
        .def_property_readonly("p", [](const ModelHandle &h) { return h.model.p; })
        .def_property_readonly("has_second",
                               [](const ModelHandle &h) { return h.model.has_second; })
        .def_property_readonly("logdet", [](const ModelHandle &h) { return h.model.logdet; })
        .def_property_readonly("path", [](const ModelHandle &h) { return h.model.record.path; })
        .def_property_readonly("eta_x", [](const ModelHandle &h) { return h.model.record.eta_x; })
        .def_property_readonly("acf",
                               [](const ModelHandle &h) { return held(h.model.acf, {h.model.N}); })
        .def_property_readonly("x",
                               [](const ModelHandle &h) { return held(h.model.x, {h.model.N}); })
        .def_property_readonly("dacf",
                               [](const ModelHandle &h) {
                                   return held(h.model.dacf, {h.model.N, h.model.p});
                               })
        .def_property_readonly("d2acf",
                               [](const ModelHandle &h) {
                                   return held(h.model.has_second ? h.model.d2acf : nullptr,
                                               {h.model.N, h.model.p, h.model.p});
                               })
        .def_property_readonly("trace",
                               [](const ModelHandle &h) { return held(h.model.trace, {h.model.p}); })
        .def_property_readonly("trace_second", [](const ModelHandle &h) {
            return held(h.model.has_second ? h.model.trace_second : nullptr,
                        {h.model.p, h.model.p});
        });
    // The finiteness check of the layer's arguments (column-major float64),
    // without the temporary array and the reduction of
    // numpy.isfinite(a).all(): a few microseconds less per call.
    m.def(
        "_all_finite",
        [](const Array &a) {
            const double *p = a.data();
            for (py::ssize_t i = 0, n = a.size(); i < n; ++i)
                if (!(p[i] - p[i] == 0.0)) return false;  // NaN and Inf give NaN
            return true;
        },
        py::arg("a"), "Whether every value of the column-major float64 array a is finite.");
    m.def("_cxx_seconds", [] { return cxx_seconds; },
          "Seconds of the last C++ model call on this thread (for the benchmarks).");
}

}  // namespace pymexschur
