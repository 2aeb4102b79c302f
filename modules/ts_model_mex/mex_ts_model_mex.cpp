// ts_model_mex: the stationary Gaussian model (stationary/model.h) for the
// likelihood functions ts_*.m, one MEX function with an operation code.
//
// MATLAB and Octave keep no C++ object between calls, so the model's state
// travels as plain double arrays (the struct ts_model returns). A call that
// uses a model passes that state back; it is rebuilt with model_restore
// (nothing refactored) and refused unless its checksum matches the one
// model_create gave, so an edited, stale or foreign state is never used.
//
//   [x, logdet, trace, trace2, record, checksum] = ts_model_mex(0, acf, dacf, d2acf, options)
//   [ll, grad, overflow] = ts_model_mex(1, STATE, e, dmu [, mask [, mu]])
//   F                    = ts_model_mex(2, STATE, dmu, k)
//   H                    = ts_model_mex(3, STATE, e, dmu, d2mu)
//   z                    = ts_model_mex(4, STATE, b)
//   [f, v, filled, fvar] = ts_model_mex(5, STATE, e, acf_ahead)
//   STATE = acf, dacf, d2acf, x, logdet, trace, trace2, record, options, checksum
//
// Series with missing values: operations 1 to 5 take an optional last
// input, the mask (N-by-1 or N-by-k, nonzero: observed; empty: none). Where
// e (or b) holds NaN, or the mask a zero, the operation runs on the gap
// model of each distinct mask (stationary/gaps_series.h) over the model's
// acf and dacf: the log-likelihood and gradient of the observed values, the
// Fisher information (operation 2: the mask gives the series, k must be 1
// or its column count), W*b (zero at missing rows), and the forecasts with
// the interpolations of the missing values (filled: e with them put in,
// fvar their error variances, 0 at observed values; v and fvar have one
// column when every series misses the same positions, else k; acf_ahead may
// be empty). The Hessian is refused there.
//
// acf N-by-1; dacf N-by-p (p = 0: empty); d2acf N-by-p*p or empty; record
// [path; eta_x]; options [route; crossover; convolution] (stationary::
// ModelOptions: route 0 automatic, 1 schur, 2 superfast; convolution 0 fft,
// 1 direct); checksum the 64-bit model_checksum as two 32-bit halves
// [high; low]. e, b N-by-k; dmu N-by-p or empty; d2mu N-by-p*p or empty;
// mu (log-likelihood only) empty, a scalar or N values, subtracted from e
// here (the same bits as e - mu in the host).
// Every array is checked for its type, size and values (acf, dacf, d2acf,
// dmu, d2mu, mu finite, acf(1) > 0; b, and e in the call with mu, free of
// Inf, NaN marking a missing value), so a call it accepts is one the .m
// faces accept with the same meaning: they call it first and check the
// arguments themselves, for their callers' messages, only when it refuses
// a call.
#include <stdint.h>

#include "../../gateway/input_checks.h"
#include "../../gateway/layer_frame.h"
#include "../../gateway/mex_entry.h"
#include "../../gateway/structured_messages.h"
#include "../../stationary/gaps_series.h"
#include "../../stationary/model.h"

namespace ts_model_mex {

using gateway::create_matrix;
using gateway::Fault;

enum Operation { op_create = 0, op_loglik, op_fisher, op_hessian, op_solve, op_forecast, op_count };

// Input slots: the operation, the state, then the operation's own arguments.
enum {
    IN_OP = 0,
    IN_ACF,
    IN_DACF,
    IN_D2ACF,
    IN_X,
    IN_LOGDET,
    IN_TRACE,
    IN_TRACE2,
    IN_RECORD,
    IN_OPTIONS,
    IN_CHECKSUM,
    IN_ARGS,
    IN_CREATE_OPTIONS = IN_X,  // create: the options, after acf, dacf, d2acf
};

const int inputs_of[op_count] = {IN_CREATE_OPTIONS + 1, IN_ARGS + 2, IN_ARGS + 2, IN_ARGS + 3,
                                 IN_ARGS + 1, IN_ARGS + 2};
const int results_of[op_count] = {6, 3, 1, 1, 1, 4};

enum { MAX_RESULTS = 6 };

// An input read as a full real double array of rows x columns (the columns
// of an N-by-p-by-p array count as p*p); `empty_ok`: 0-by-0 stands for none.
const double *doubles(const mxArray *a, const char *name, uint64_t rows, uint64_t columns,
                      bool empty_ok, Fault &fault)
{
    if (fault.set) return nullptr;
    if (!mxIsDouble(a) || mxIsSparse(a) || mxIsComplex(a)) {
        fault() << name << " must be a full double array.";
        return nullptr;
    }
    const uint64_t r = gateway::rows_of(a), c = gateway::columns_of(a);
    if (empty_ok && r * c == 0) return nullptr;
    if (r != rows || c != columns) {
        fault() << name << " must be " << rows << "-by-" << columns << " (it is " << r << "-by-"
                << c << ").";
        return nullptr;
    }
    return mxGetPr(a);
}

// Whether the count values at v are all finite (`nan_ok`: or NaN), else the
// fault "<name> must not contain <what>.".
bool finite_values(const double *v, uint64_t count, const char *name, bool nan_ok, Fault &fault)
{
    if (fault.set || !v) return !fault.set;
    for (uint64_t i = 0; i < count; ++i) {
        const double d = v[i];
        if (d - d != 0.0 && !(nan_ok && d != d)) {
            fault() << name << (nan_ok ? " must not contain Inf." : " must not contain NaN or Inf.");
            return false;
        }
    }
    return true;
}

// The columns of an N-row input of any width k >= 1 (or 0 when `zero_ok`).
uint32_t series_count(const mxArray *a, const char *name, uint32_t N, bool zero_ok, Fault &fault)
{
    if (fault.set) return 0;
    const uint64_t c = gateway::columns_of(a);
    if (!mxIsDouble(a) || mxIsSparse(a) || mxIsComplex(a) || gateway::rows_of(a) != N || c > UINT32_MAX ||
        (c == 0 && !zero_ok)) {
        fault() << name << " must be a full double array of " << static_cast<uint64_t>(N)
                << " rows and at least one column.";
        return 0;
    }
    return static_cast<uint32_t>(c);
}

double scalar(const mxArray *a, const char *name, Fault &fault)
{
    if (fault.set) return 0.0;
    if (!mxIsDouble(a) || mxIsSparse(a) || mxIsComplex(a) || gateway::rows_of(a) * gateway::columns_of(a) != 1) {
        fault() << name << " must be a double scalar.";
        return 0.0;
    }
    return *mxGetPr(a);
}

// v is one of 0, 1, .., most (most < 2^32); false for NaN.
bool whole_number(double v, double most)
{
    return v >= 0 && v <= most && v == static_cast<double>(static_cast<uint32_t>(v));
}

// The route, crossover and Fisher convolution of [route; crossover; convolution].
stationary::ModelOptions options_of(const mxArray *a, Fault &fault)
{
    stationary::ModelOptions o = stationary::model_default_options();
    const double *v = doubles(a, "options", 3, 1, false, fault);
    if (fault.set) return o;
    if (!whole_number(v[0], 2) || !whole_number(v[1], UINT32_MAX) || !whole_number(v[2], 1)) {
        fault() << "options must be [route (0, 1, 2); crossover (a count); convolution (0, 1)].";
        return o;
    }
    o.route = static_cast<stationary::ModelRoute>(static_cast<int>(v[0]));
    o.crossover = static_cast<uint32_t>(v[1]);
    o.convolution = static_cast<stationary::FisherConvolution>(static_cast<int>(v[2]));
    return o;
}

// What the model reports, in the words the likelihood functions use.
void describe(const stationary::ModelStatus &s, Fault &fault)
{
    using stationary::ModelError;
    switch (s.error) {
    case ModelError::none:
    case ModelError::overflow:
        return;
    case ModelError::out_of_memory:
        fault() << "Out of memory: " << static_cast<uint64_t>(s.detail)
                << " bytes of scratch could not be allocated.";
        return;
    case ModelError::not_positive_definite:
        if (s.detail > 0)
            fault() << "the autocovariance is not positive definite ("
                    << static_cast<uint64_t>(s.detail)
                    << (s.detail == 1 ? " negative pivot)." : " negative pivots).");
        else
            fault() << "the autocovariance is not positive definite (a leading minor of Sigma is "
                       "zero or negative).";
        return;
    case ModelError::numerically_singular:
        fault() << "the autocovariance is not positive definite or numerically singular (the "
                   "refined first column of its inverse misses its residual bound).";
        return;
    case ModelError::no_second_derivatives:
        fault() << "the model has no second derivatives: build it with ts_model(acf, dacf, d2acf).";
        return;
    case ModelError::unverified:
        fault() << "the superfast factorization failed its accuracy check (backward error of "
                   "inv(Sigma)*e_1 above its bound; 'path', 'auto' falls back to 'schur').";
        return;
    case ModelError::forecast_not_positive:
        fault() << "an error variance is not positive (at step " << static_cast<uint64_t>(s.detail)
                << "): the covariance of the N+h values is not positive definite.";
        return;
    }
}

// The sizes every operation on a model reads from its state.
struct Shape {
    uint32_t N = 0, p = 0;
    bool second = false;
};

Shape shape_of(const mxArray *const prhs[], Fault &fault)
{
    Shape s;
    const mxArray *acf = prhs[IN_ACF], *dacf = prhs[IN_DACF];
    const uint64_t N = gateway::rows_of(acf), p = gateway::columns_of(dacf);
    if (!mxIsDouble(acf) || gateway::columns_of(acf) != 1 || N == 0 || N > UINT32_MAX ||
        p > 65535) {
        fault() << "acf must be a double column of N >= 1 values.";
        return s;
    }
    s.N = static_cast<uint32_t>(N);
    s.p = gateway::rows_of(dacf) * p == 0 ? 0 : static_cast<uint32_t>(p);
    s.second = gateway::rows_of(prhs[IN_D2ACF]) * gateway::columns_of(prhs[IN_D2ACF]) != 0;
    return s;
}

uint64_t checksum_of(const double *halves)
{
    return (static_cast<uint64_t>(halves[0]) << 32) | static_cast<uint64_t>(halves[1]);
}

void write_checksum(uint64_t sum, double *halves)
{
    halves[0] = static_cast<double>(sum >> 32);
    halves[1] = static_cast<double>(sum & 0xffffffffu);
}

// Rebuilds the model from the state in prhs[IN_ACF .. IN_CHECKSUM], and
// refuses it unless it is the state model_create made.
void restore(const mxArray *const prhs[], const Shape &s, stationary::Model &m, Fault &fault)
{
    const uint32_t N = s.N, p = s.p, pp = p * p;
    const double *acf = doubles(prhs[IN_ACF], "acf", N, 1, false, fault);
    const double *dacf = doubles(prhs[IN_DACF], "dacf", N, p, p == 0, fault);
    const double *d2acf = doubles(prhs[IN_D2ACF], "d2acf", N, pp, true, fault);
    const double *x = doubles(prhs[IN_X], "x", N, 1, false, fault);
    const double logdet = scalar(prhs[IN_LOGDET], "logdet", fault);
    const double *trace = doubles(prhs[IN_TRACE], "trace", p, 1, p == 0, fault);
    const double *trace2 = doubles(prhs[IN_TRACE2], "trace_second", p, p, true, fault);
    const double *record = doubles(prhs[IN_RECORD], "record", 2, 1, false, fault);
    const stationary::ModelOptions options = options_of(prhs[IN_OPTIONS], fault);
    const double *checksum = doubles(prhs[IN_CHECKSUM], "checksum", 2, 1, false, fault);
    if (fault.set) return;
    if (s.second != (trace2 != nullptr)) {
        fault() << "the model's state is inconsistent (second derivatives without their traces): "
                   "build it again with ts_model.";
        return;
    }
    for (int i = 0; i < 2; ++i) {
        if (!whole_number(checksum[i], UINT32_MAX)) {
            fault() << "the model's checksum is not one ts_model wrote: build it again with "
                       "ts_model.";
            return;
        }
    }
    if (!whole_number(record[0], stationary::model_path_schur) || record[0] == 0) {
        fault() << "the model's record is not one ts_model wrote: build it again with ts_model.";
        return;
    }
    const stationary::ModelRecord r{static_cast<int>(record[0]), record[1]};
    describe(stationary::model_restore_with(m, acf, N, dacf, p, d2acf, x, logdet, trace, trace2, r,
                                            options),
             fault);
    if (fault.set) return;
    if (stationary::model_checksum(m) != checksum_of(checksum))
        fault() << "the model's state does not match its checksum (edited, or made by another "
                   "version): build it again with ts_model.";
}

// The operations on data with missing values (gaps: on the gap models of
// their masks over the model's acf and dacf), and the forecasts of complete
// series (their filled values are e, with zero variances). Results the
// host did not ask for are written to scratch.
void run_with_gaps(Operation op, stationary::Model &m, const stationary::GapSeries &series, bool gaps,
                   const double *dmu, const double *ahead, uint32_t h, double *out[], const uint64_t rows[],
                   const uint64_t columns[], Fault &fault)
{
    const uint32_t N = m.N, k = series.k;
    const stationary::GapCovariance cov{m.acf, N, m.p ? m.dacf : nullptr, m.p};
    // The forecast's four results in full (h x k, h x k, N x k, N x k), or
    // the one result of the other operations where it is not asked for.
    uint64_t count = 0;
    if (op == op_forecast) count = 2 * (static_cast<uint64_t>(h) + N) * k;
    else if (!out[0]) count = rows[0] * columns[0];
    double *block = core::scratch_alloc(count ? count : 1);
    if (!block) {
        fault() << "Out of memory: " << core::doubles_to_bytes(count) << " bytes of scratch could not be allocated.";
        return;
    }
    stationary::GapCache cache;
    stationary::StructuredStatus st = stationary::structured_ok();
    stationary::ModelStatus ms = stationary::model_ok();
    double *result = out[0] ? out[0] : block;
    switch (op) {
    case op_loglik:
        st = stationary::gap_series_loglik(cache, cov, series, dmu, result, out[1]);
        if (out[2]) *out[2] = 0.0;
        break;
    case op_fisher:
        st = stationary::gap_series_fisher(cache, cov, series, dmu, result);
        break;
    case op_solve:
        st = stationary::gap_series_solve(cache, cov, series, result);
        break;
    case op_forecast: {
        double *f = block, *v = f + static_cast<uint64_t>(h) * k, *filled = v + static_cast<uint64_t>(h) * k;
        double *fvar = filled + static_cast<uint64_t>(N) * k;
        if (gaps) {
            st = stationary::gap_series_forecast(cov, series, ahead, h, f, v, filled, fvar);
        } else {
            ms = stationary::model_forecast(m, series.e, k, ahead, h, f, v);
            for (uint64_t i = 0; i < static_cast<uint64_t>(N) * k; ++i) filled[i] = series.e[i], fvar[i] = 0.0;
        }
        const double *full[4] = {f, v, filled, fvar};
        for (int i = 0; i < 4; ++i)
            for (uint64_t j = 0; out[i] && j < rows[i] * columns[i]; ++j) out[i][j] = full[i][j];
        break;
    }
    case op_create:
    case op_hessian:
    case op_count:
        break;
    }
    stationary::gap_cache_free(cache);
    core::scratch_free(block);
    if (ms.error != stationary::ModelError::none) {
        describe(ms, fault);
        return;
    }
    gateway::Message why;
    if (gateway::describe_structured_status(st, gateway::StructuredKind::gaps, why)) fault() << why.text();
}

// One call; every result is a host array created before any scratch is
// taken (a host may end the call inside mxCreateDoubleMatrix).
void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], Fault &fault)
{
    if (nrhs < 1) {
        fault() << "an operation code is required.";
        return;
    }
    const double code = scalar(prhs[IN_OP], "The operation code", fault);
    if (fault.set) return;
    if (!whole_number(code, op_count - 1)) {
        fault() << "unknown operation code.";
        return;
    }
    const Operation op = static_cast<Operation>(static_cast<int>(code));
    // Operations on data take the mask as an optional input, the
    // log-likelihood then the mean.
    const bool with_mean = op == op_loglik && nrhs == inputs_of[op] + 2;
    const bool masked = op != op_create && (nrhs == inputs_of[op] + 1 || with_mean);
    if (nrhs != inputs_of[op] && !masked) {
        fault() << static_cast<uint64_t>(inputs_of[op]) << " inputs required for this operation.";
        return;
    }
    if (nlhs > results_of[op]) {
        fault() << gateway::result_count_message();
        return;
    }
    const Shape s = shape_of(prhs, fault);
    if (fault.set) return;
    const uint32_t N = s.N, p = s.p, pp = p * p;

    // The operation's inputs and the sizes of its results.
    const double *e = nullptr, *dmu = nullptr, *d2mu = nullptr, *ahead = nullptr, *mu = nullptr;
    uint32_t k = 0, h = 0;
    double count = 1.0;
    uint64_t rows[MAX_RESULTS] = {}, columns[MAX_RESULTS] = {};
    switch (op) {
    case op_create: {
        if (finite_values(doubles(prhs[IN_ACF], "acf", N, 1, false, fault), N, "acf", false, fault) &&
            !(mxGetPr(prhs[IN_ACF])[0] > 0))
            fault() << "acf(1) is the variance and must be positive.";
        finite_values(doubles(prhs[IN_DACF], "dacf", N, p, p == 0, fault), uint64_t(N) * p, "dacf",
                      false, fault);
        finite_values(doubles(prhs[IN_D2ACF], "d2acf", N, pp, true, fault), uint64_t(N) * pp,
                      "d2acf", false, fault);
        options_of(prhs[IN_CREATE_OPTIONS], fault);
        const uint64_t r[6] = {N, 1, p, s.second ? p : 0, 2, 2};
        const uint64_t c[6] = {1, 1, 1, s.second ? p : 0, 1, 1};
        for (int i = 0; i < 6; ++i) rows[i] = r[i], columns[i] = c[i];
        break;
    }
    case op_loglik:
        k = series_count(prhs[IN_ARGS], "e", N, false, fault);
        e = doubles(prhs[IN_ARGS], "e", N, k, false, fault);
        dmu = doubles(prhs[IN_ARGS + 1], "dmu", N, p, true, fault);
        finite_values(dmu, uint64_t(N) * p, "dmu", false, fault);
        if (with_mean && !fault.set) {
            // The data before their mean is taken off (e - mu itself may
            // overflow, as in the host).
            finite_values(e, uint64_t(N) * k, "e", true, fault);
            const mxArray *a = prhs[nrhs - 1];
            const uint64_t values = gateway::rows_of(a) * gateway::columns_of(a);
            if (values > 0) mu = doubles(a, "mu", values == 1 ? 1 : N, 1, false, fault);
            finite_values(mu, values == 1 ? 1 : N, "mu", false, fault);
        }
        rows[0] = 1, rows[1] = p, rows[2] = 1;
        columns[0] = columns[1] = columns[2] = 1;
        break;
    case op_fisher:
        dmu = doubles(prhs[IN_ARGS], "dmu", N, p, true, fault);
        finite_values(dmu, uint64_t(N) * p, "dmu", false, fault);
        count = scalar(prhs[IN_ARGS + 1], "k", fault);
        if (!fault.set && (!whole_number(count, UINT32_MAX) || count == 0))
            fault() << "k, the number of series, must be a positive integer.";
        rows[0] = columns[0] = p;
        break;
    case op_hessian:
        k = series_count(prhs[IN_ARGS], "e", N, false, fault);
        e = doubles(prhs[IN_ARGS], "e", N, k, false, fault);
        dmu = doubles(prhs[IN_ARGS + 1], "dmu", N, p, true, fault);
        finite_values(dmu, uint64_t(N) * p, "dmu", false, fault);
        d2mu = doubles(prhs[IN_ARGS + 2], "d2mu", N, pp, true, fault);
        finite_values(d2mu, uint64_t(N) * pp, "d2mu", false, fault);
        rows[0] = columns[0] = p;
        break;
    case op_solve:
        k = series_count(prhs[IN_ARGS], "b", N, true, fault);
        e = doubles(prhs[IN_ARGS], "b", N, k, k == 0, fault);
        finite_values(e, uint64_t(N) * k, "b", true, fault);
        rows[0] = N, columns[0] = k;
        break;
    case op_forecast: {
        k = series_count(prhs[IN_ARGS], "e", N, false, fault);
        e = doubles(prhs[IN_ARGS], "e", N, k, false, fault);
        const uint64_t hh = gateway::rows_of(prhs[IN_ARGS + 1]);
        if (!fault.set && hh > UINT32_MAX) fault() << "acf_ahead is too long.";
        h = static_cast<uint32_t>(hh);
        if (h > 0) ahead = doubles(prhs[IN_ARGS + 1], "acf_ahead", h, 1, false, fault);
        finite_values(ahead, h, "acf_ahead", false, fault);
        break;
    }
    case op_count:
        break;
    }
    if (fault.set) return;

    // The mask (N-by-1, or N-by-k: one column per series) and whether the
    // data miss values.
    stationary::GapSeries series{e, k, nullptr, 0};
    const mxArray *mask = masked ? prhs[inputs_of[op]] : nullptr;
    if (mask && gateway::rows_of(mask) * gateway::columns_of(mask) > 0) {
        const mxArray *a = mask;
        const uint64_t mc = gateway::columns_of(a);
        if (!mxIsDouble(a) || mxIsSparse(a) || gateway::rows_of(a) != N ||
            !(mc == 1 || (op == op_fisher ? true : mc == k)) || mc > UINT32_MAX) {
            fault() << "the mask must be a full double array of N rows and 1 or k columns.";
            return;
        }
        series.mask = mxGetPr(a);
        series.mask_columns = static_cast<uint32_t>(mc);
    }
    if (op == op_fisher) {
        // The series are the mask's columns, or k of one mask.
        series.k = series.mask_columns > 1 ? series.mask_columns : static_cast<uint32_t>(count);
        if (series.mask_columns > 1 && count != 1 && count != series.mask_columns) {
            fault() << "k must be 1 or the number of columns of the mask.";
            return;
        }
    }
    const bool gaps = (series.mask || (e && op != op_fisher)) && op != op_create &&
                      stationary::gap_series_has_gaps(N, series);
    if (gaps && op == op_hessian) {
        fault() << "the Hessian is not available for series with missing values (ts_fisher gives the "
                   "expected information).";
        return;
    }
    if (op == op_forecast) {
        if (h == 0 && !gaps) {
            fault() << "acf_ahead must have h >= 1 rows.";
            return;
        }
        const uint32_t vc = gaps && !stationary::gap_series_same_mask(N, series) ? k : 1;
        const uint64_t r[4] = {h, h, N, N}, c[4] = {k, vc, k, vc};
        for (int i = 0; i < 4; ++i) rows[i] = r[i], columns[i] = c[i];
    }

    double *out[MAX_RESULTS] = {};
    double own[MAX_RESULTS][2] = {};  // results beyond nlhs that are no larger than 2 doubles
    const int slots = nlhs > 1 ? nlhs : 1;
    for (int i = 0; i < results_of[op]; ++i) {
        if (i < slots) {
            plhs[i] = create_matrix(rows[i], columns[i]);
            if (!plhs[i]) {
                fault() << "Out of memory: a result of " << rows[i] * columns[i] * sizeof(double)
                        << " bytes could not be created.";
                return;
            }
            out[i] = mxGetPr(plhs[i]);
        } else if (rows[i] * columns[i] <= 2) {
            out[i] = own[i];
        }
    }

    // e - mu, the data the log-likelihood is of.
    double *centred = nullptr;
    if (mu) {
        const uint64_t values = static_cast<uint64_t>(N) * k;
        centred = core::scratch_alloc(values);
        if (!centred) {
            fault() << "Out of memory: " << core::doubles_to_bytes(values)
                    << " bytes of scratch could not be allocated.";
            return;
        }
        const bool scalar_mean = gateway::rows_of(prhs[nrhs - 1]) * gateway::columns_of(prhs[nrhs - 1]) == 1;
        for (uint64_t j = 0; j < k; ++j)
            for (uint64_t i = 0; i < N; ++i)
                centred[j * N + i] = e[j * N + i] - mu[scalar_mean ? 0 : i];
        e = centred;
        series.e = centred;
    }

    stationary::Model m;
    if (op == op_create) {
        const double *acf = mxGetPr(prhs[IN_ACF]);
        const double *dacf = p ? mxGetPr(prhs[IN_DACF]) : nullptr;
        const double *d2acf = s.second ? mxGetPr(prhs[IN_D2ACF]) : nullptr;
        const stationary::ModelOptions options = options_of(prhs[IN_CREATE_OPTIONS], fault);
        describe(stationary::model_create_with(m, acf, N, dacf, p, d2acf, options), fault);
        if (!fault.set) {
            // x, logdet, traces, record, checksum; the ones not asked for
            // beyond the first are not written.
            for (uint32_t i = 0; out[0] && i < N; ++i) out[0][i] = m.x[i];
            if (out[1]) *out[1] = m.logdet;
            for (uint32_t i = 0; out[2] && i < p; ++i) out[2][i] = m.trace[i];
            for (uint32_t i = 0; out[3] && s.second && i < pp; ++i) out[3][i] = m.trace_second[i];
            if (out[4]) out[4][0] = m.record.path, out[4][1] = m.record.eta_x;
            if (out[5]) write_checksum(stationary::model_checksum(m), out[5]);
        }
        stationary::model_free(m);
        return;
    }

    restore(prhs, s, m, fault);
    if (!fault.set && (gaps || op == op_forecast)) {
        run_with_gaps(op, m, series, gaps, dmu, ahead, h, out, rows, columns, fault);
        stationary::model_free(m);
        if (centred) core::scratch_free(centred);
        return;
    }
    if (!fault.set) {
        stationary::ModelStatus status = stationary::model_ok();
        switch (op) {
        case op_loglik:
            status = stationary::model_loglik(m, e, k, dmu, out[0], out[1]);
            if (out[2]) *out[2] = status.error == stationary::ModelError::overflow ? 1.0 : 0.0;
            break;
        case op_fisher:
            status = stationary::model_fisher(m, dmu, static_cast<uint32_t>(count), out[0]);
            break;
        case op_hessian:
            // No parameters, no second derivatives to need: a 0-by-0 Hessian.
            if (p > 0) status = stationary::model_hessian(m, e, k, dmu, d2mu, out[0]);
            break;
        case op_solve:
            if (k > 0) status = stationary::model_solve(m, e, k, out[0]);
            break;
        case op_forecast:  // run_with_gaps
        case op_create:
        case op_count:
            break;
        }
        describe(status, fault);
    }
    stationary::model_free(m);
    if (centred) core::scratch_free(centred);
}

}  // namespace ts_model_mex

MEXSCHUR_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    ts_model_mex::Fault fault;
    ts_model_mex::run(nlhs, plhs, nrhs, prhs, fault);
    if (fault.set) mexErrMsgTxt(fault.text.text());
}
MEXSCHUR_DEFINE_VERSION
