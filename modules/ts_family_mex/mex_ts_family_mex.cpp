// ts_family_mex: the covariance families, simulation, fitting, diagnostics and
// forecasts of stationary/ for the functions models/ts_*.m, one MEX function
// with an operation code. A covariance travels as the double codes of its
// name (double('fgn + nugget')): the host API has no strings.
//
//   [acf, dacf, d2acf]          = ts_family_mex(0, covname, theta, N, order)
//   [x, method, L, mineig]      = ts_family_mex(1, covname, theta, N, K, seed)
//   [x, method, L, mineig]      = ts_family_mex(2, acf, K, seed)
//   [est, se_f, se_h, cov_f, cov_h, info, trace, grad]
//                               = ts_family_mex(3, covname, y, X, theta0, options)
//   [f, v]                      = ts_family_mex(4, covname, theta, e, h)
//   u                           = ts_family_mex(5, acf, e, order_limit)
//   [Q, p]                      = ts_family_mex(6, u, lags, df)
//   [P, scale, names]           = ts_family_mex(7, covname)
//   theta                       = ts_family_mex(8, covname, y)
//   c                           = ts_family_mex(9, x, lags)   (sample acf about 0)
//
// dacf N-by-P, d2acf N-by-P*P; method 0 circulant, 1 Durbin-Levinson; X, theta0
// may be empty; options [max_iterations; tolerance; newton; profile_scale];
// info [status; detail; iterations; newton_steps; scale_profiled; at_boundary;
// boundary_param (1-based, 0 none); hessian_ok; loglik; aic; bic; decrement]
// with status 0 converged, 1 max_iterations, 2 line_search_failed, 3
// bad_start, 4 bad_data, 5 model_error, 6 out_of_memory; names P-by-16 codes.
// The .m faces check the arguments; this gateway checks again what it must
// not trust (types and sizes) and reports every failure as a message.
#include <stdint.h>

#include "../../gateway/input_checks.h"
#include "../../gateway/layer_frame.h"
#include "../../gateway/mex_entry.h"
#include "../../stationary/diagnostics.h"
#include "../../stationary/fit.h"
#include "../../stationary/simulate.h"
#include "../../stationary/family_math.h"

namespace ts_family_mex {

using gateway::create_matrix;
using gateway::Fault;

// Lets a host such as MATLAB or Octave call the stationary covariance library through one function
// whose first input selects the operation. mexFunction hands the raw arguments to run, which
// checks the code and the number of inputs, then branches to a case that validates its inputs,
// creates the outputs and passes their memory to the library. The validators share one Fault: once
// it is set they do nothing more and return null, zero or false, so a case can call several in a
// row and test f.set once before using the results. Library statuses are turned into messages in
// the same Fault, which mexFunction raises after run has returned. A fit that does not succeed is
// the exception: its status goes back as data.
enum Operation { op_acf = 0, op_simulate, op_simulate_acf, op_fit, op_forecast, op_innovations,
                 op_ljung_box, op_info, op_start, op_sample_acf, op_count };
// Indexed by Operation, so the order must follow the enum. The counts include the operation code
// itself: op_info has 2, the code and the covariance name.
const int inputs_of[op_count] = {5, 6, 4, 6, 5, 4, 4, 2, 3, 3};

// Sparse arrays are refused because mxGetPr of one gives the stored nonzeros, fewer than rows
// times columns, and the loops here run over the full count.
bool full_double(const mxArray *a) { return mxIsDouble(a) && !mxIsSparse(a); }
uint64_t count_of(const mxArray *a) { return gateway::rows_of(a) * gateway::columns_of(a); }

// A double input of any shape (empty allowed when empty_ok), or a fault.
const double *values(const mxArray *a, const char *name, bool empty_ok, Fault &f)
{
    // A fault already recorded is kept, so the message the user sees names the first bad input of
    // a chain of checks.
    if (f.set) return nullptr;
    if (!full_double(a)) {
        f() << name << " must be a full double array.";
        return nullptr;
    }
    // Null has two meanings: with f.set it is a failure, without it an optional input that was
    // left empty. Callers that pass empty_ok must test both.
    if (count_of(a) == 0) {
        if (!empty_ok) f() << name << " must not be empty.";
        return nullptr;
    }
    for (uint64_t i = 0, n = count_of(a); i < n; ++i)
        if (!stationary::fmath::is_finite(mxGetPr(a)[i])) {
            f() << name << " must be finite.";
            return nullptr;
        }
    // The pointer refers to the host's own array, not to a copy, so it must not be written through
    // or freed.
    return mxGetPr(a);
}

// Reads a scalar that must be an integer in low..high. The result is 0 on a fault, which may also
// be a legal value, so callers rely on f.set and not on the number.
uint32_t whole(const mxArray *a, const char *name, double low, double high, Fault &f)
{
    const double *v = values(a, name, false, f);
    if (f.set) return 0;
    // The order of the tests matters: the range is checked before the conversion to an integer,
    // which is undefined for a double that does not fit. For 2.5 with range 1 to 10 the conversion
    // gives 2, which differs from 2.5, and the value is refused.
    if (count_of(a) != 1 || !(v[0] >= low && v[0] <= high) || v[0] != static_cast<double>(static_cast<uint64_t>(v[0]))) {
        f() << name << " must be a whole number from " << static_cast<uint64_t>(low) << " to "
            << static_cast<uint64_t>(high) << ".";
        return 0;
    }
    return static_cast<uint32_t>(v[0]);
}

// Rebuilds the name from its character codes and parses it into s. s may be used only when this
// returns true.
bool covname_of(const mxArray *a, stationary::CovarianceTerms *s, Fault &f)
{
    if (f.set) return false;
    char text[256];
    // An input of the wrong type counts as length 0, so it shares the message for an empty name.
    // The upper limit of 255 leaves one byte of text for the terminating zero.
    const uint64_t n = full_double(a) ? count_of(a) : 0;
    if (n == 0 || n >= sizeof text) {
        f() << "the covariance name must be a character row of 1 to 255 characters.";
        return false;
    }
    for (uint64_t i = 0; i < n; ++i) {
        const double c = mxGetPr(a)[i];
        // Codes outside printable ASCII become '?', which keeps the cast within the range of char
        // and the name printable when the message below quotes it. A NaN fails both comparisons
        // and also ends up as '?'.
        text[i] = (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    text[n] = 0;
    if (!stationary::covname_parse(text, s)) {
        f() << "unknown covariance '" << text
            << "': terms white, ar1, arma(p,q), fgn, arfima(p,q), matern, sqexp, powexp joined by '+', "
               "at most one nugget (p, q <= 10).";
        return false;
    }
    return true;
}

// Translates a family status into a message. Status none leaves f alone, so callers can pass a
// result straight in without testing it first.
void param_fault(const stationary::CovarianceTerms &s, const stationary::FamilyStatus &st, Fault &f)
{
    using stationary::FamilyError;
    char name[32];
    switch (st.error) {
    case FamilyError::none: return;
    case FamilyError::bad_parameter:
        // For a bad parameter, detail carries the index of the parameter, from which its name is
        // looked up.
        stationary::covname_param_name(s, static_cast<uint32_t>(st.detail), name, sizeof name);
        f() << "parameter " << name << " is outside its domain.";
        return;
    case FamilyError::out_of_memory: f() << "Out of memory."; return;
    case FamilyError::too_persistent:
        f() << "the AR part is too close to a unit root: its autocovariance does not decay within 2^20 lags.";
        return;
    default: f() << "the covariance specification is not allowed."; return;
    }
}

// On a wrong length the pointer is still returned with the fault set, so the library must not be
// given it before f.set has been tested.
const double *theta_of(const mxArray *a, const stationary::CovarianceTerms &s, Fault &f)
{
    const double *t = values(a, "theta", false, f);
    if (!f.set && count_of(a) != stationary::covname_param_count(s))
        f() << "theta must have " << static_cast<uint64_t>(stationary::covname_param_count(s))
            << " values, one per parameter.";
    return t;
}

// s may be null when the simulation started from a given autocovariance; it is dereferenced only
// for a family error, which needs the parameter names.
void simulation_fault(const stationary::SimulationStatus &st, const stationary::CovarianceTerms *s, Fault &f)
{
    using stationary::SimulationError;
    switch (st.error) {
    case SimulationError::none: return;
    case SimulationError::family: param_fault(*s, st.family_status, f); return;
    case SimulationError::out_of_memory: f() << "Out of memory."; return;
    case SimulationError::not_positive_definite:
        f() << "the autocovariance is not positive definite (Durbin-Levinson step "
            << static_cast<uint64_t>(st.detail) << ").";
        return;
    default: f() << "the autocovariance must be finite with acf(1) > 0."; return;
    }
}

void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], Fault &f)
{
    if (nrhs < 1 || !full_double(prhs[0]) || count_of(prhs[0]) != 1) {
        f() << "the first input must be an operation code.";
        return;
    }
    const double opv = mxGetPr(prhs[0])[0];
    // The range tests come first so that the cast to int is defined; NaN fails them too. A code of
    // 3.5 passes the range but is cast to 3, differs from it and becomes -1.
    const int op = (opv >= 0 && opv < op_count && opv == static_cast<int>(opv)) ? static_cast<int>(opv) : -1;
    if (op < 0) {
        f() << "unknown operation code.";
        return;
    }
    // An exact count is demanded here, and this is what allows the cases below to index prhs
    // without checking nrhs again.
    if (nrhs != inputs_of[op]) {
        f() << "operation " << static_cast<uint64_t>(op) << " takes " << static_cast<uint64_t>(inputs_of[op])
            << " inputs.";
        return;
    }
    (void)nlhs;
    // Filled by covname_of in the operations that take a covariance name; the others must not read
    // it.
    stationary::CovarianceTerms s;
    switch (op) {
    case op_acf: {
        if (!covname_of(prhs[1], &s, f)) return;
        const double *th = theta_of(prhs[2], s, f);
        const uint32_t N = whole(prhs[3], "N", 1, 4294967295.0, f);
        const uint32_t order = whole(prhs[4], "order", 0, 2, f);
        if (f.set) return;
        // Held in 64 bits so that the P * P columns of second derivatives are not computed in 32.
        const uint64_t P = stationary::covname_param_count(s);
        plhs[0] = create_matrix(N, 1);
        // Derivatives that were not asked for become matrices with zero rows, and the library gets
        // null in their place. With N = 100, P = 3 and order 1 the outputs are 100-by-1, 100-by-3
        // and 0-by-9.
        plhs[1] = create_matrix(order >= 1 ? N : 0, P);
        plhs[2] = create_matrix(order >= 2 ? N : 0, P * P);
        param_fault(s, stationary::covariance_acf(s, th, N, mxGetPr(plhs[0]), order >= 1 ? mxGetPr(plhs[1]) : nullptr,
                                                  order >= 2 ? mxGetPr(plhs[2]) : nullptr), f);
        return;
    }
    case op_simulate:
    // Both simulations share this case. They differ in where the autocovariance comes from and in
    // the position of K and seed, which at records: inputs 4 and 5 after a name, theta and N, or 2
    // and 3 after an acf.
    case op_simulate_acf: {
        const double *th = nullptr, *acf = nullptr;
        uint32_t N = 0;
        int at = 2;
        if (op == op_simulate) {
            if (!covname_of(prhs[1], &s, f)) return;
            th = theta_of(prhs[2], s, f);
            N = whole(prhs[3], "N", 1, 4294967295.0, f);
            at = 4;
        } else {
            acf = values(prhs[1], "acf", false, f);
            // The length of the simulated series is the number of autocovariances given.
            N = static_cast<uint32_t>(count_of(prhs[1]));
        }
        const uint32_t K = whole(prhs[at], "K", 1, 4294967295.0, f);
        const double seed = whole(prhs[at + 1], "seed", 0, 9007199254740992.0, f);
        if (f.set) return;
        plhs[0] = create_matrix(N, K);
        // Value-initialized because the three scalars below are filled from it even when the
        // simulation reports a fault.
        stationary::SimulationReport rep{};
        const stationary::SimulationStatus st =
            op == op_simulate ? stationary::simulate_family(s, th, N, K, static_cast<uint64_t>(seed), mxGetPr(plhs[0]), &rep)
                              : stationary::simulate_acf(acf, N, K, static_cast<uint64_t>(seed), mxGetPr(plhs[0]), &rep);
        simulation_fault(st, op == op_simulate ? &s : nullptr, f);
        plhs[1] = create_matrix(1, 1);
        plhs[2] = create_matrix(1, 1);
        plhs[3] = create_matrix(1, 1);
        *mxGetPr(plhs[1]) = rep.method == stationary::SimulationMethod::circulant ? 0 : 1;
        *mxGetPr(plhs[2]) = rep.embedding;
        *mxGetPr(plhs[3]) = rep.min_eigenvalue;
        return;
    }
    case op_fit: {
        if (!covname_of(prhs[1], &s, f)) return;
        const double *y = values(prhs[2], "y", false, f);
        const double *X = values(prhs[3], "X", true, f);
        const double *t0 = values(prhs[4], "theta0", true, f);
        const double *o = values(prhs[5], "options", false, f);
        if (f.set) return;
        const uint32_t N = static_cast<uint32_t>(gateway::rows_of(prhs[2])), K = static_cast<uint32_t>(gateway::columns_of(prhs[2]));
        // Without regressors r is 0, and the estimate then has only the P covariance parameters.
        const uint32_t r = X ? static_cast<uint32_t>(gateway::columns_of(prhs[3])) : 0;
        const uint32_t P = stationary::covname_param_count(s);
        if (X && gateway::rows_of(prhs[3]) != N) f() << "X must have one row per observation.";
        if (t0 && count_of(prhs[4]) != P) f() << "theta0 must have " << static_cast<uint64_t>(P) << " values.";
        if (count_of(prhs[5]) != 4) f() << "options must have 4 values.";
        if (f.set) return;
        stationary::FitOptions opt;
        // An iteration limit below 0 or above the library's maximum is replaced by 100 rather than
        // refused; a fraction is cut off, so 50.7 gives 50.
        opt.max_iterations = o[0] >= 0 && o[0] <= stationary::max_fit_iterations ? static_cast<uint32_t>(o[0]) : 100;
        opt.tolerance = o[1];
        opt.newton = o[2] != 0;
        opt.profile_scale = o[3] != 0;
        // malloc runs no constructor, so the fields read below hold what fit_model wrote. The
        // checks that can return come before this point, and the block is released at the end of
        // the case after its contents have been copied.
        stationary::FitResult *res = static_cast<stationary::FitResult *>(malloc(sizeof(stationary::FitResult)));
        if (!res) {
            f() << "Out of memory.";
            return;
        }
        // No fault is raised for a fit that fails: its status becomes the first element of info
        // and the caller decides what to do with it.
        stationary::fit_model(s, y, N, K, X, r, t0, opt, res);
        const uint32_t n = res->P + res->r;
        // The order is that of outputs 0 to 4: three vectors of n values, then two n-by-n matrices
        // copied as flat runs of n * n. With P = 2 and r = 3, n is 5 and the matrices have 25
        // elements.
        const double *sources[5] = {res->estimate, res->se_fisher, res->se_hessian, res->cov_fisher, res->cov_hessian};
        for (int i = 0; i < 5; ++i) {
            plhs[i] = create_matrix(n, i < 3 ? 1 : n);
            for (uint64_t j = 0; j < (i < 3 ? n : static_cast<uint64_t>(n) * n); ++j) mxGetPr(plhs[i])[j] = sources[i][j];
        }
        const double info[12] = {static_cast<double>(res->status), res->detail, static_cast<double>(res->iterations),
                                 static_cast<double>(res->newton_steps), res->scale_profiled ? 1.0 : 0.0,
                                 res->at_boundary ? 1.0 : 0.0, static_cast<double>(res->boundary_param + 1),
                                 res->hessian_ok ? 1.0 : 0.0, res->loglik, res->aic, res->bic, res->decrement};
        plhs[5] = create_matrix(12, 1);
        for (int j = 0; j < 12; ++j) mxGetPr(plhs[5])[j] = info[j];
        // One value more than the iterations made, so 7 iterations give 8 values. The cap keeps
        // the count at max_fit_iterations + 1 at most.
        const uint32_t nt = (res->iterations < stationary::max_fit_iterations ? res->iterations : stationary::max_fit_iterations) + 1;
        plhs[6] = create_matrix(nt, 1);
        for (uint32_t j = 0; j < nt; ++j) mxGetPr(plhs[6])[j] = res->loglik_trace[j];
        plhs[7] = create_matrix(res->P, 1);
        for (uint32_t j = 0; j < res->P; ++j) mxGetPr(plhs[7])[j] = res->gradient[j];
        free(res);
        return;
    }
    case op_forecast: {
        if (!covname_of(prhs[1], &s, f)) return;
        const double *th = theta_of(prhs[2], s, f);
        const double *e = values(prhs[3], "e", false, f);
        const uint32_t h = whole(prhs[4], "h", 1, 4294967295.0, f);
        if (f.set) return;
        const uint32_t N = static_cast<uint32_t>(gateway::rows_of(prhs[3])), K = static_cast<uint32_t>(gateway::columns_of(prhs[3]));
        plhs[0] = create_matrix(h, K);
        // One column of variances serves all K forecast columns.
        plhs[1] = create_matrix(h, 1);
        stationary::FamilyStatus fs{};
        const stationary::ModelStatus ms = stationary::forecast_family(s, th, e, N, K, h, mxGetPr(plhs[0]), mxGetPr(plhs[1]), &fs);
        // The family status is translated first because its message is more specific; the general
        // one below is used only if it left no fault.
        param_fault(s, fs, f);
        if (!f.set && ms.error != stationary::ModelError::none)
            f() << "the forecast failed: the covariance of the N+h values is not positive definite.";
        return;
    }
    case op_innovations: {
        const double *acf = values(prhs[1], "acf", false, f);
        const double *e = values(prhs[2], "e", false, f);
        const uint32_t m = whole(prhs[3], "order_limit", 0, 4294967295.0, f);
        if (f.set) return;
        const uint32_t N = static_cast<uint32_t>(gateway::rows_of(prhs[2])), K = static_cast<uint32_t>(gateway::columns_of(prhs[2]));
        // More autocovariances than rows of e are accepted, fewer are not.
        if (count_of(prhs[1]) < N) {
            f() << "acf needs one value per row of e.";
            return;
        }
        plhs[0] = create_matrix(N, K);
        if (!stationary::innovations(acf, N, e, K, m, mxGetPr(plhs[0])))
            f() << "the autocovariance is not positive definite (or memory ran out).";
        return;
    }
    case op_ljung_box: {
        const double *u = values(prhs[1], "u", false, f);
        const uint32_t lags = whole(prhs[2], "lags", 1, 4294967295.0, f);
        const uint32_t df = whole(prhs[3], "df", 0, 4294967295.0, f);
        if (f.set) return;
        plhs[0] = create_matrix(1, 1);
        plhs[1] = create_matrix(1, 1);
        // u is passed with its total element count, so a matrix is taken as one run of values,
        // column after column.
        stationary::ljung_box(u, static_cast<uint32_t>(count_of(prhs[1])), lags, df, mxGetPr(plhs[0]), mxGetPr(plhs[1]));
        return;
    }
    case op_info: {
        if (!covname_of(prhs[1], &s, f)) return;
        const uint32_t P = stationary::covname_param_count(s);
        plhs[0] = create_matrix(1, 1);
        plhs[1] = create_matrix(1, 1);
        plhs[2] = create_matrix(P, 16);
        *mxGetPr(plhs[0]) = P;
        *mxGetPr(plhs[1]) = stationary::covname_scale_index(s) + 1;
        for (uint32_t i = 0; i < P; ++i) {
            char name[16];
            stationary::covname_param_name(s, i, name, sizeof name);
            // Host matrices are stored by columns, so character j of name i lies at i + P * j:
            // with P = 3, character 2 of name 1 is element 7. Column 15 is filled with a blank.
            for (uint32_t j = 0; j < 16; ++j) mxGetPr(plhs[2])[i + static_cast<uint64_t>(P) * j] = j < 15 && name[j] ? name[j] : ' ';
            // The pass above looks at each byte on its own and may have copied what follows the
            // terminating zero. This one blanks everything from the first zero on, so the name H
            // becomes H and 15 spaces.
            for (uint32_t j = 0, end = 0; j < 16; ++j) {
                if (!name[j]) end = 1;
                if (end) mxGetPr(plhs[2])[i + static_cast<uint64_t>(P) * j] = ' ';
            }
        }
        return;
    }
    case op_start: {
        if (!covname_of(prhs[1], &s, f)) return;
        const double *y = values(prhs[2], "y", false, f);
        if (f.set) return;
        plhs[0] = create_matrix(stationary::covname_param_count(s), 1);
        stationary::covname_default_start(s, y, static_cast<uint32_t>(gateway::rows_of(prhs[2])),
                                       static_cast<uint32_t>(gateway::columns_of(prhs[2])), mxGetPr(plhs[0]));
        return;
    }
    case op_sample_acf: {
        const double *x = values(prhs[1], "x", false, f);
        const uint32_t N = static_cast<uint32_t>(gateway::rows_of(prhs[1]));
        // N is the upper limit for lags, so it is read from the dimensions of x before f.set is
        // tested; if x was refused, whole returns without looking at it.
        const uint32_t lags = whole(prhs[2], "lags", 1, N, f);
        if (f.set) return;
        plhs[0] = create_matrix(lags, 1);
        stationary::sample_acf(x, N, static_cast<uint32_t>(gateway::columns_of(prhs[1])), lags, mxGetPr(plhs[0]));
        return;
    }
    default: return;
    }
}

}  // namespace ts_family_mex

// The host's error function does not return here normally, so it is called last, once run has
// finished and its locals are gone.
MEXSCHUR_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    ts_family_mex::Fault fault;
    ts_family_mex::run(nlhs, plhs, nrhs, prhs, fault);
    if (fault.set) mexErrMsgTxt(fault.text.text());
}
MEXSCHUR_DEFINE_VERSION
