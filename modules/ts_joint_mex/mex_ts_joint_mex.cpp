// ts_joint_mex: the model of several jointly stationary series
// (stationary/joint.h) for ts_model and the ts_* functions (and TS_JOINT,
// TS_JOINT_FORECAST), one MEX function with an operation code.
//
//   [G1, G2, U_inv, V_inv, logdet, trace, checksum] = ts_joint_mex(0, lags, dlags)
//   [ll, grad] = ts_joint_mex(1, STATE, e, dmu)
//   F          = ts_joint_mex(2, STATE, dmu, k)
//   z          = ts_joint_mex(3, STATE, b)
//   [f, V]     = ts_joint_mex(4, STATE, e, ahead)
//   STATE = lags, dlags, G1, G2, U_inv, V_inv, logdet, trace, checksum
//
// lags, G1, G2 d-by-(d*N) (d-by-d-by-N arrays); dlags d-by-(d*N*p) or
// empty; U_inv, V_inv d-by-d; trace p-by-1; checksum the 64-bit
// joint_model_checksum as two 32-bit halves [high; low]. e, b N-by-(d*k)
// (N-by-d-by-k arrays: k realizations); dmu N-by-(d*p) (N-by-d-by-p) or
// empty. ahead d-by-(d*h): the lags N .. N+h-1; f h-by-(d*k), V
// d-by-(d*h). A call on a model rebuilds it from STATE without the
// recursion (joint_model_restore) and refuses a state whose checksum does
// not match. The .m faces check the arguments and give the messages; this
// gateway checks again types and sizes.
#include <stdint.h>

#include "../structured_gateway.h"
#include "../../core/scratch.h"
#include "../../gateway/structured_messages.h"
#include "../../stationary/joint.h"

namespace ts_joint_mex {

using structured_gateway::create_matrix;

enum Operation { op_create = 0, op_loglik, op_fisher, op_solve, op_forecast, op_count };
enum { IN_OP = 0, IN_LAGS, IN_DLAGS, IN_G1, IN_G2, IN_U, IN_V, IN_LOGDET, IN_TRACE, IN_CHECKSUM, IN_ARGS };

const int inputs_of[op_count] = {3, IN_ARGS + 2, IN_ARGS + 2, IN_ARGS + 1, IN_ARGS + 2};
const int results_of[op_count] = {7, 2, 1, 1, 2};

bool full_double(const mxArray *a) { return mxIsDouble(a) && !mxIsSparse(a); }
uint64_t size_of(const mxArray *a) { return gateway::rows_of(a) * gateway::columns_of(a); }

// a is rows-by-columns (empty when empty_ok and rows*columns is 0 or it is empty).
bool shaped(const mxArray *a, uint64_t rows, uint64_t columns)
{
    return full_double(a) && gateway::rows_of(a) == rows && gateway::columns_of(a) == columns;
}

bool whole(double v, double most) { return v >= 0 && v <= most && v == static_cast<double>(static_cast<uint32_t>(v)); }

void write_checksum(uint64_t sum, double *halves)
{
    halves[0] = static_cast<double>(sum >> 32);
    halves[1] = static_cast<double>(sum & 0xffffffffu);
}

// The model from STATE, checked against its checksum.
bool restore(const mxArray *const prhs[], uint32_t d, uint32_t N, uint32_t p, stationary::JointModel &j,
             gateway::Message &fault)
{
    const uint64_t dN = static_cast<uint64_t>(d) * N;
    if (!shaped(prhs[IN_G1], d, dN) || !shaped(prhs[IN_G2], d, dN) || !shaped(prhs[IN_U], d, d) ||
        !shaped(prhs[IN_V], d, d) || !shaped(prhs[IN_LOGDET], 1, 1) || !full_double(prhs[IN_TRACE]) ||
        size_of(prhs[IN_TRACE]) != p || !shaped(prhs[IN_CHECKSUM], 2, 1)) {
        fault << "the model's state is not one ts_model wrote (its sizes disagree): build it again with ts_model.";
        return false;
    }
    const double *halves = mxGetPr(prhs[IN_CHECKSUM]);
    if (!whole(halves[0], UINT32_MAX) || !whole(halves[1], UINT32_MAX)) {
        fault << "the model's checksum is not one ts_model wrote: build it again with ts_model.";
        return false;
    }
    const stationary::StructuredStatus st = stationary::joint_model_restore(
        j, mxGetPr(prhs[IN_LAGS]), d, N, p ? mxGetPr(prhs[IN_DLAGS]) : nullptr, p, mxGetPr(prhs[IN_G1]),
        mxGetPr(prhs[IN_G2]), mxGetPr(prhs[IN_U]), mxGetPr(prhs[IN_V]), *mxGetPr(prhs[IN_LOGDET]),
        p ? mxGetPr(prhs[IN_TRACE]) : nullptr);
    if (gateway::describe_structured_status(st, gateway::StructuredKind::joint, fault)) return false;
    const uint64_t sum = (static_cast<uint64_t>(halves[0]) << 32) | static_cast<uint64_t>(halves[1]);
    if (stationary::joint_model_checksum(j) != sum) {
        stationary::joint_model_free(j);
        fault << "the model's state does not match its checksum (edited, or made by another version): build it "
                 "again with ts_model.";
        return false;
    }
    return true;
}

// Realizations of an N-by-(d*k) input (k >= 1, or 0 when zero_ok).
bool realizations(const mxArray *a, uint32_t d, uint32_t N, bool zero_ok, uint32_t &k)
{
    const uint64_t c = gateway::columns_of(a);
    if (!full_double(a) || (gateway::rows_of(a) != N && size_of(a) != 0) || c % d != 0 || c / d > UINT32_MAX ||
        (c == 0 && !zero_ok))
        return false;
    k = static_cast<uint32_t>(c / d);
    return true;
}

bool run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], gateway::Message &fault)
{
    if (nrhs < 1 || !shaped(prhs[IN_OP], 1, 1) || !whole(*mxGetPr(prhs[IN_OP]), op_count - 1)) {
        fault << "an operation code (0 .. 4) is required first.";
        return false;
    }
    const Operation op = static_cast<Operation>(static_cast<int>(*mxGetPr(prhs[IN_OP])));
    if (nrhs != inputs_of[op]) {
        fault << static_cast<uint64_t>(inputs_of[op]) << " inputs required for this operation.";
        return false;
    }
    if (nlhs > results_of[op]) {
        fault << "Too many output arguments.";
        return false;
    }
    for (int i = 1; i < nrhs; ++i)
        if (!full_double(prhs[i])) {
            fault << "Input " << static_cast<uint64_t>(i + 1) << " must be a full double array.";
            return false;
        }
    const uint64_t d = gateway::rows_of(prhs[IN_LAGS]);
    const uint64_t dN = gateway::columns_of(prhs[IN_LAGS]);
    const uint64_t N = d ? dN / d : 0;
    const uint64_t dlag_values = size_of(prhs[IN_DLAGS]);
    const uint64_t p = d * dN != 0 ? dlag_values / (d * dN) : 0;
    if (d == 0 || d > 16 || N == 0 || dN != d * N || dN > UINT32_MAX || dlag_values != p * d * dN || p > 65535) {
        fault << "Sizes: lags d-by-d-by-N (d <= 16), dlags d-by-d-by-N-by-p or empty.";
        return false;
    }
    const uint32_t dd = static_cast<uint32_t>(d), NN = static_cast<uint32_t>(N), pp = static_cast<uint32_t>(p);
    stationary::JointModel j;
    if (op == op_create) {
        const stationary::StructuredStatus st =
            stationary::joint_model_create(j, mxGetPr(prhs[IN_LAGS]), dd, NN, p ? mxGetPr(prhs[IN_DLAGS]) : nullptr, pp);
        if (gateway::describe_structured_status(st, gateway::StructuredKind::joint, fault)) return false;
        const uint64_t rows[7] = {d, d, d, d, 1, p, 2}, columns[7] = {dN, dN, d, d, 1, 1, 1};
        const double *from[6] = {j.G1, j.G2, j.U_inv, j.V_inv, &j.logdet, j.trace};
        const int wanted = nlhs < 1 ? 1 : nlhs;
        for (int i = 0; i < wanted; ++i) {
            plhs[i] = create_matrix(rows[i], columns[i]);
            double *o = mxGetPr(plhs[i]);
            if (i == 6) write_checksum(stationary::joint_model_checksum(j), o);
            else
                for (uint64_t q = 0; q < rows[i] * columns[i]; ++q) o[q] = from[i][q];
        }
        stationary::joint_model_free(j);
        return true;
    }
    // The operation's inputs, checked before the model is rebuilt.
    uint32_t k = 0, h = 0;
    const mxArray *data = prhs[IN_ARGS];
    if (op == op_loglik || op == op_forecast || op == op_solve) {
        if (!realizations(data, dd, NN, op == op_solve, k)) {
            fault << "Sizes: the data must be N-by-d-by-k (N = " << N << ", d = " << d << ").";
            return false;
        }
    }
    const double *dmu = nullptr;
    const mxArray *dmu_in = op == op_loglik ? prhs[IN_ARGS + 1] : op == op_fisher ? prhs[IN_ARGS] : nullptr;
    if (dmu_in && size_of(dmu_in) != 0) {
        if (!shaped(dmu_in, N, d * p)) {
            fault << "Sizes: dmu must be N-by-d-by-p (p = " << p << ").";
            return false;
        }
        dmu = mxGetPr(dmu_in);
    }
    double count = 1.0;
    if (op == op_fisher) {
        if (!shaped(prhs[IN_ARGS + 1], 1, 1) || !whole(*mxGetPr(prhs[IN_ARGS + 1]), UINT32_MAX) ||
            *mxGetPr(prhs[IN_ARGS + 1]) == 0) {
            fault << "k, the number of realizations, must be a positive integer.";
            return false;
        }
        count = *mxGetPr(prhs[IN_ARGS + 1]);
    }
    if (op == op_forecast) {
        const mxArray *ahead = prhs[IN_ARGS + 1];
        const uint64_t hh = gateway::columns_of(ahead) / d;
        if (gateway::rows_of(ahead) != d || hh == 0 || gateway::columns_of(ahead) != d * hh || hh > UINT32_MAX) {
            fault << "Sizes: the lags ahead must be d-by-d-by-h (h >= 1).";
            return false;
        }
        h = static_cast<uint32_t>(hh);
    }
    if (!restore(prhs, dd, NN, pp, j, fault)) return false;

    const int wanted = nlhs < 1 ? 1 : nlhs;
    stationary::StructuredStatus st = stationary::structured_ok();
    gateway::StructuredKind kind = gateway::StructuredKind::joint;
    switch (op) {
    case op_loglik: {
        plhs[0] = create_matrix(1, 1);
        if (wanted > 1) plhs[1] = create_matrix(p, 1);
        st = stationary::joint_loglik_with_mean(j, mxGetPr(data), k, dmu, mxGetPr(plhs[0]),
                                                wanted > 1 ? mxGetPr(plhs[1]) : nullptr);
        break;
    }
    case op_fisher:
        plhs[0] = create_matrix(p, p);
        st = stationary::joint_fisher_with_mean(j, dmu, static_cast<uint32_t>(count), mxGetPr(plhs[0]));
        break;
    case op_solve: {
        plhs[0] = create_matrix(N, d * k);
        const uint64_t n = static_cast<uint64_t>(d) * N;
        for (uint32_t c = 0; c < k && st.error == stationary::StructuredError::none; ++c)
            st = stationary::joint_solve(j, mxGetPr(data) + c * n, mxGetPr(plhs[0]) + c * n);
        break;
    }
    case op_forecast: {
        plhs[0] = create_matrix(h, d * k);
        double *V = nullptr;
        if (wanted > 1) plhs[1] = create_matrix(d, d * h);
        else V = core::scratch_alloc(static_cast<uint64_t>(d) * d * h);
        if (wanted <= 1 && !V) {
            st = stationary::structured_failed(stationary::StructuredError::out_of_memory,
                                               static_cast<double>(core::doubles_to_bytes(d * d * h)));
            break;
        }
        st = stationary::joint_forecast(j, mxGetPr(prhs[IN_ARGS + 1]), h, mxGetPr(data), k, mxGetPr(plhs[0]),
                                        wanted > 1 ? mxGetPr(plhs[1]) : V);
        core::scratch_free(V);
        kind = gateway::StructuredKind::joint_forecast;
        break;
    }
    case op_create:
    case op_count:
        break;
    }
    stationary::joint_model_free(j);
    return !gateway::describe_structured_status(st, kind, fault);
}

}  // namespace ts_joint_mex

MEXSCHUR_STRUCTURED_ENTRY(ts_joint_mex::run)
