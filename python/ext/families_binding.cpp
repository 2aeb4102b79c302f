// The covariance families, simulation, fitting, diagnostics and forecasts of
// stationary/ as private functions of mexschur._core (mexschur/models.py
// checks the arguments and builds the objects users see). Each call releases
// the interpreter lock around the C++ work; a failed status raises
// ValueError (MemoryError when memory ran out) with the reason.
#include "families_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <string>
#include <vector>

#include "stationary/diagnostics.h"
#include "stationary/fit.h"
#include "stationary/simulate.h"

namespace py = pybind11;

namespace pymexschur {
namespace {

using Array = py::array_t<double, py::array::f_style | py::array::forcecast>;

// MemoryError with a message that says what ran out (a bare std::bad_alloc
// reaches Python as the text "std::bad_alloc").
[[noreturn]] void out_of_memory(const char *what)
{
    // Sets the Python error before the throw, because error_already_set picks up the pending error
    // when it is constructed. Both steps need the interpreter lock, so callers raise only after
    // their unlocked block has closed.
    PyErr_SetString(PyExc_MemoryError, what);
    throw py::error_already_set();
}

// Turns the covariance text into the terms that the other calls work on. Each function that takes
// a covname starts here, so a bad name raises before any result array is allocated.
stationary::CovarianceTerms parse(const std::string &text)
{
    stationary::CovarianceTerms s;
    if (!stationary::covname_parse(text.c_str(), &s))
        throw py::value_error("unknown covariance '" + text +
                              "': terms white, ar1, arma(p,q), fgn, arfima(p,q), matern, sqexp, powexp "
                              "joined by '+', and at most one nugget (p, q <= 10)");
    return s;
}

// Name of parameter i, written into a fixed buffer whose size is passed along. The return converts
// buf to a std::string, so the text is copied before the buffer goes out of scope.
std::string param_name(const stationary::CovarianceTerms &s, uint32_t i)
{
    char buf[32];
    stationary::covname_param_name(s, i, buf, sizeof buf);
    return buf;
}

// Checks theta against the parameter count of the parsed terms and copies it. Only the total size
// is compared, so the shape of theta does not matter. The copy also keeps the values fixed while
// the interpreter lock is released and other Python threads could write to the numpy array.
std::vector<double> params_of(const stationary::CovarianceTerms &s, const Array &theta)
{
    const uint32_t P = stationary::covname_param_count(s);
    if (static_cast<uint32_t>(theta.size()) != P)
        throw py::value_error("theta has " + std::to_string(theta.size()) + " values; the covariance has " +
                              std::to_string(P) + " parameters");
    return std::vector<double>(theta.data(), theta.data() + P);
}

// Turns a failed family status into a Python exception and never returns. Callers test for
// FamilyError::none first, since the default case would raise even for that value.
[[noreturn]] void family_failed(const stationary::CovarianceTerms &s, const stationary::FamilyStatus &st)
{
    using stationary::FamilyError;
    switch (st.error) {
    // No break is needed after this call: out_of_memory is noreturn, so control cannot fall into
    // the next case.
    case FamilyError::out_of_memory: out_of_memory("Out of memory: the autocovariance of the covariance terms does not fit");
    case FamilyError::bad_parameter:
        // For a bad parameter, detail carries the index of the parameter, in the same numbering
        // that info uses for its list of names.
        throw py::value_error("parameter " + param_name(s, static_cast<uint32_t>(st.detail)) +
                              " is outside its domain");
    case FamilyError::too_persistent:
        throw py::value_error("the AR part is too close to a unit root: its autocovariance does not decay "
                              "within 2^20 lags");
    default: throw py::value_error("the covariance specification is not allowed");
    }
}

// Returns the parameter names in index order and the scale index, without needing any data or
// parameter values.
py::tuple info(const std::string &text)
{
    const stationary::CovarianceTerms s = parse(text);
    const uint32_t P = stationary::covname_param_count(s);
    py::list names;
    for (uint32_t i = 0; i < P; ++i) names.append(param_name(s, i));
    return py::make_tuple(py::tuple(names), stationary::covname_scale_index(s));
}

// Computes N autocovariances and, by order, their first and second derivatives. Derivatives that
// were not asked for come back as None.
py::tuple acf(const std::string &text, const Array &theta, uint32_t N, int order)
{
    const stationary::CovarianceTerms s = parse(text);
    const std::vector<double> th = params_of(s, theta);
    const py::ssize_t P = static_cast<py::ssize_t>(th.size()), n = N;
    Array a(std::vector<py::ssize_t>{n});
    // The arrays for derivatives not requested get zero rows, so they cost almost nothing. With N
    // = 100, P = 3 and order = 1, d is 100 x 3 while d2 is 0 x 3 x 3, and the C++ call receives a
    // null pointer for d2.
    Array d(std::vector<py::ssize_t>{order >= 1 ? n : 0, P});
    Array d2(std::vector<py::ssize_t>{order >= 2 ? n : 0, P, P});
    stationary::FamilyStatus st;
    {
        // The arrays are created before this scope because allocating them needs the interpreter
        // lock; inside it only raw buffers are used. The scope must close before family_failed,
        // which raises a Python exception.
        py::gil_scoped_release unlocked;
        st = stationary::covariance_acf(s, th.data(), N, a.mutable_data(), order >= 1 ? d.mutable_data() : nullptr,
                                        order >= 2 ? d2.mutable_data() : nullptr);
    }
    if (st.error != stationary::FamilyError::none) family_failed(s, st);
    return py::make_tuple(a, order >= 1 ? py::object(d) : py::none(), order >= 2 ? py::object(d2) : py::none());
}

// Shared ending of simulate and simulate_acf: raises on a failed status, otherwise packs the
// series with the method, embedding and smallest eigenvalue from the report. s is null when the
// autocovariance came straight from the caller, as there are no terms to name a parameter from.
py::tuple simulation_result(const stationary::SimulationStatus &st, const stationary::SimulationReport &rep,
                            const stationary::CovarianceTerms *s, Array &x)
{
    using stationary::SimulationError;
    // Must come before the general test further down, which would otherwise hide which parameter
    // was at fault.
    if (st.error == SimulationError::family && s) family_failed(*s, st.family_status);
    if (st.error == SimulationError::out_of_memory) out_of_memory("simulate: out of memory (the simulation's autocovariance, spectrum or series does not fit)");
    if (st.error == SimulationError::not_positive_definite)
        throw py::value_error("the autocovariance is not positive definite (Durbin-Levinson step " +
                              std::to_string(static_cast<long>(st.detail)) + ")");
    // Catches every status left over from the tests above, so the result tuple is built only on
    // success.
    if (st.error != SimulationError::none)
        throw py::value_error("the autocovariance must be finite with acf[0] > 0, N and K positive");
    return py::make_tuple(x, rep.method == stationary::SimulationMethod::circulant ? "circulant" : "levinson",
                          rep.embedding, rep.min_eigenvalue);
}

// Draws K series of length N as the columns of an N x K array, from the named covariance and the
// given seed.
py::tuple simulate(const std::string &text, const Array &theta, uint32_t N, uint32_t K, uint64_t seed)
{
    const stationary::CovarianceTerms s = parse(text);
    const std::vector<double> th = params_of(s, theta);
    Array x(std::vector<py::ssize_t>{static_cast<py::ssize_t>(N), static_cast<py::ssize_t>(K)});
    stationary::SimulationReport rep{};
    stationary::SimulationStatus st;
    {
        py::gil_scoped_release unlocked;
        st = stationary::simulate_family(s, th.data(), N, K, seed, x.mutable_data(), &rep);
    }
    return simulation_result(st, rep, &s, x);
}

// Same as simulate, but the autocovariance is given by its values, and their number sets the
// length N of the series.
py::tuple simulate_acf(const Array &acf_values, uint32_t K, uint64_t seed)
{
    const uint32_t N = static_cast<uint32_t>(acf_values.size());
    Array x(std::vector<py::ssize_t>{static_cast<py::ssize_t>(N), static_cast<py::ssize_t>(K)});
    stationary::SimulationReport rep{};
    stationary::SimulationStatus st;
    {
        py::gil_scoped_release unlocked;
        st = stationary::simulate_acf(acf_values.data(), N, K, seed, x.mutable_data(), &rep);
    }
    return simulation_result(st, rep, nullptr, x);
}

// Clock handed to the fit through its options. Its epoch is arbitrary, so only differences between
// two readings mean anything. It touches no Python object, so it can be called while the
// interpreter lock is released.
double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Text for the "status" entry of the fit's dictionary. Python code sees these strings, so changing
// one changes the interface.
const char *status_name(stationary::FitStatus s)
{
    using stationary::FitStatus;
    switch (s) {
    case FitStatus::converged: return "converged";
    case FitStatus::max_iterations: return "max_iterations";
    case FitStatus::line_search_failed: return "line_search_failed";
    case FitStatus::bad_start: return "bad_start";
    case FitStatus::bad_data: return "bad_data";
    case FitStatus::model_error: return "model_error";
    case FitStatus::out_of_memory: return "out_of_memory";
    }
    // Reached only by a value that none of the cases above names.
    return "unknown";
}

// y: N x K; X: N x r or None; theta0: P values or None.
py::dict fit(const std::string &text, const Array &y, const py::object &X, const py::object &theta0,
             uint32_t max_iterations, double tolerance, bool newton, bool profile_scale)
{
    const stationary::CovarianceTerms s = parse(text);
    const uint32_t P = stationary::covname_param_count(s);
    // A 1-D y is one series: shape (200,) gives N = 200 and K = 1, while (200, 3) gives K = 3.
    const uint32_t N = static_cast<uint32_t>(y.shape(0)), K = y.ndim() > 1 ? static_cast<uint32_t>(y.shape(1)) : 1;
    Array Xa, t0;
    uint32_t r = 0;
    if (!X.is_none()) {
        Xa = X.cast<Array>();
        // A single regressor must be N x 1, because a 1-D X is rejected. The row check also keeps
        // the C++ reads of N values per column within the array.
        if (Xa.ndim() != 2 || static_cast<uint32_t>(Xa.shape(0)) != N)
            throw py::value_error("exog must have one row per observation");
        r = static_cast<uint32_t>(Xa.shape(1));
    }
    std::vector<double> start;
    // start stays empty when theta0 is None, and the fit then receives a null pointer in place of
    // starting values.
    if (!theta0.is_none()) start = params_of(s, theta0.cast<Array>());
    stationary::FitOptions opt;
    opt.max_iterations = max_iterations;
    opt.tolerance = tolerance;
    opt.newton = newton;
    opt.profile_scale = profile_scale;
    opt.clock = steady_seconds;
    auto res = std::make_unique<stationary::FitResult>();
    {
        py::gil_scoped_release unlocked;
        // An X with no columns is treated like None: r is 0 in both cases and the pointer passed
        // is null.
        stationary::fit_model(s, y.data(), N, K, r ? Xa.data() : nullptr, r, start.empty() ? nullptr : start.data(),
                              opt, res.get());
    }
    // Running out of memory is the only fit status that raises here. The others, bad_start and
    // model_error among them, are returned in the dictionary, so the caller must look at "status"
    // before using the estimates.
    if (res->status == stationary::FitStatus::out_of_memory) out_of_memory("fit: out of memory (the model of a likelihood evaluation does not fit)");
    // Covariance parameters plus regression coefficients. With 2 and 3 of them n is 5: params and
    // both standard error vectors have 5 values, the covariance matrices are 5 x 5, and gradient
    // has only the 2 covariance entries.
    const uint32_t n = res->P + res->r;
    // Both helpers copy into new numpy arrays, because res and all it holds are freed when this
    // function returns.
    auto vec = [&](const double *p, uint32_t count) {
        Array a(std::vector<py::ssize_t>{static_cast<py::ssize_t>(count)});
        std::copy(p, p + count, a.mutable_data());
        return a;
    };
    auto mat = [&](const double *p) {
        Array a(std::vector<py::ssize_t>{static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
        // Reads n * n consecutive values, so the matrix must be stored packed with n as its column
        // length. The cast makes the product size_t rather than 32-bit.
        std::copy(p, p + static_cast<size_t>(n) * n, a.mutable_data());
        return a;
    };
    py::dict d;
    d["status"] = status_name(res->status);
    d["detail"] = res->detail;
    d["params"] = vec(res->estimate, n);
    d["bse"] = vec(res->se_fisher, n);
    d["bse_hessian"] = vec(res->se_hessian, n);
    d["cov_fisher"] = mat(res->cov_fisher);
    d["cov_hessian"] = mat(res->cov_hessian);
    d["gradient"] = vec(res->gradient, res->P);
    d["llf"] = res->loglik;
    d["aic"] = res->aic;
    d["bic"] = res->bic;
    d["iterations"] = res->iterations;
    d["newton_steps"] = res->newton_steps;
    d["decrement"] = res->decrement;
    d["seconds"] = res->seconds;
    d["scale_profiled"] = res->scale_profiled;
    d["at_boundary"] = res->at_boundary;
    d["boundary_param"] = res->boundary_param;
    d["hessian_ok"] = res->hessian_ok;
    // One value more than the iterations: 0 iterations give 1 value, and 12 give 13 when the cap
    // is at least 12. The cap bounds how far the copy reads into the trace.
    d["loglik_trace"] = vec(res->loglik_trace, std::min(res->iterations, stationary::max_fit_iterations) + 1);
    (void)P;
    return d;
}

// Forecasts h steps ahead for each of the K columns of e. f is h x K, while v has one value per
// step, shared by all columns.
py::tuple forecast(const std::string &text, const Array &theta, const Array &e, uint32_t h)
{
    const stationary::CovarianceTerms s = parse(text);
    const std::vector<double> th = params_of(s, theta);
    const uint32_t N = static_cast<uint32_t>(e.shape(0)), K = e.ndim() > 1 ? static_cast<uint32_t>(e.shape(1)) : 1;
    Array f(std::vector<py::ssize_t>{static_cast<py::ssize_t>(h), static_cast<py::ssize_t>(K)});
    Array v(std::vector<py::ssize_t>{static_cast<py::ssize_t>(h)});
    stationary::FamilyStatus fs{};
    stationary::ModelStatus ms{};
    {
        py::gil_scoped_release unlocked;
        ms = stationary::forecast_family(s, th.data(), e.data(), N, K, h, f.mutable_data(), v.mutable_data(), &fs);
    }
    // The family status is tested before the model status, since it can name the offending
    // parameter where the model error gives only a general reason.
    if (fs.error != stationary::FamilyError::none) family_failed(s, fs);
    if (ms.error == stationary::ModelError::out_of_memory) out_of_memory("forecast: out of memory (the model of the series does not fit)");
    if (ms.error != stationary::ModelError::none)
        throw py::value_error("the forecast failed: the covariance is not positive definite at these parameters");
    return py::make_tuple(f, v);
}

Array innovations(const Array &acf_values, const Array &e, uint32_t order_limit)
{
    const uint32_t N = static_cast<uint32_t>(e.shape(0)), K = e.ndim() > 1 ? static_cast<uint32_t>(e.shape(1)) : 1;
    // The C++ code is given N, taken from e, as the length of the autocovariance, so a shorter
    // array would be read past its end. A longer one is accepted: with 100 rows in e, 120 values
    // pass and 99 raise.
    if (static_cast<uint32_t>(acf_values.size()) < N) throw py::value_error("acf needs N values");
    Array u(std::vector<py::ssize_t>{static_cast<py::ssize_t>(N), static_cast<py::ssize_t>(K)});
    bool ok;
    {
        py::gil_scoped_release unlocked;
        ok = stationary::innovations(acf_values.data(), N, e.data(), K, order_limit, u.mutable_data());
    }
    if (!ok) throw py::value_error("the autocovariance is not positive definite (or memory ran out)");
    return u;
}

// Treats u as one sequence of u.size() values; a 2-D array is read down its columns, one after the
// other.
py::tuple ljung_box(const Array &u, uint32_t lags, uint32_t df)
{
    double Q = 0, p = 0;
    stationary::ljung_box(u.data(), static_cast<uint32_t>(u.size()), lags, df, &Q, &p);
    return py::make_tuple(Q, p);
}

Array sample_acf(const Array &x, uint32_t lags)
{
    const uint32_t N = static_cast<uint32_t>(x.shape(0)), K = x.ndim() > 1 ? static_cast<uint32_t>(x.shape(1)) : 1;
    // lags is the number of values returned and can be at most the number of rows. An empty x
    // therefore raises for every lags.
    if (lags < 1 || lags > N) throw py::value_error("lags must be from 1 to N");
    Array c(std::vector<py::ssize_t>{static_cast<py::ssize_t>(lags)});
    stationary::sample_acf(x.data(), N, K, lags, c.mutable_data());
    return c;
}

// Starting values computed from the data, one per parameter, so the result has the length that fit
// requires of theta0.
Array default_start(const std::string &text, const Array &y)
{
    const stationary::CovarianceTerms s = parse(text);
    const uint32_t N = static_cast<uint32_t>(y.shape(0)), K = y.ndim() > 1 ? static_cast<uint32_t>(y.shape(1)) : 1;
    Array t(std::vector<py::ssize_t>{static_cast<py::ssize_t>(stationary::covname_param_count(s))});
    stationary::covname_default_start(s, y.data(), N, K, t.mutable_data());
    return t;
}

}  // namespace

void register_families(py::module_ &m)
{
    // The py::arg names are matched to the C++ parameters by position, so both lists must keep the
    // same order. They are also the keywords Python callers may use.
    m.def("_families_info", &info, py::arg("covname"));
    m.def("_families_acf", &acf, py::arg("covname"), py::arg("theta"), py::arg("N"), py::arg("order"));
    m.def("_families_simulate", &simulate, py::arg("covname"), py::arg("theta"), py::arg("N"), py::arg("K"),
          py::arg("seed"));
    m.def("_families_simulate_acf", &simulate_acf, py::arg("acf"), py::arg("K"), py::arg("seed"));
    // X and theta0 have no default, so a caller without them must pass None explicitly.
    m.def("_families_fit", &fit, py::arg("covname"), py::arg("y"), py::arg("X"), py::arg("theta0"),
          py::arg("max_iterations"), py::arg("tolerance"), py::arg("newton"), py::arg("profile_scale"));
    m.def("_families_forecast", &forecast, py::arg("covname"), py::arg("theta"), py::arg("e"), py::arg("h"));
    m.def("_families_innovations", &innovations, py::arg("acf"), py::arg("e"), py::arg("order_limit"));
    m.def("_families_ljung_box", &ljung_box, py::arg("u"), py::arg("lags"), py::arg("df"));
    m.def("_families_sample_acf", &sample_acf, py::arg("x"), py::arg("lags"));
    m.def("_families_default_start", &default_start, py::arg("covname"), py::arg("y"));
}

}  // namespace pymexschur
