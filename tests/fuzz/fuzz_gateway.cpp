// libFuzzer target: random calls of every module's mexFunction through the
// stand-in host, in-process. The modules are the staged files of this build
// (compiled with ASan, UBSan and coverage by the fuzz preset), loaded by
// file name as a host loads them, so every byte of gateway and kernel code
// runs exactly as delivered, only instrumented.
//
// An input chooses the module, nlhs, nrhs, and for every input its class
// (double, single, int32, logical), sparse and complex flags, shape and
// values (a table of special values: +-0, +-Inf, NaN, tiny, huge, ...). A
// flag makes the host fail the k-th mxCreateDoubleMatrix, by NULL or by
// jumping out of it; another passes array headers of 2^27 rows or more over
// no data at all, which must end in "Out of memory" before anything is read.
//
// Besides the sanitizers, the target checks every call against what the
// caller can know: the message it must end with (input count, result count,
// an input that cannot be read, out of memory), or results of exactly the
// documented sizes; no host array left alive; and the same bits again when
// the call is repeated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host_call.h"
#include "module_table.h"

namespace {

using module_table::Family;
using module_table::Module;

std::vector<std::unique_ptr<host_call::LoadedModule>> loaded;

[[noreturn]] void fault(const Module &m, const std::string &what)
{
    std::fprintf(stderr, "fuzz_gateway: %s: %s\n", m.name, what.c_str());
    std::abort();
}

// Reads the fuzzer's bytes from the front; zeros once they run out.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    uint8_t next() { return p_ < end_ ? *p_++ : 0; }
    bool exhausted() const { return p_ >= end_; }

private:
    const uint8_t *p_, *end_;
};

double value_of(uint8_t b)
{
    static const double special[16] = {
        0.0, -0.0, 1.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e-300, 1e300,
        0.5, 2.0, 3.0};
    return b < 16 ? special[b] : (static_cast<int>(b) - 136) / 8.0;
}

enum class Class { double_, single, int32, logical };

struct InputPlan {
    Class element_class = Class::double_;
    bool sparse = false, complex = false, exact = false;
    int rows = 0, cols = 0;
};

// Element counts at which a call still runs quickly.
int small_rows(uint8_t b) { return b < 240 ? b % 48 : 48 + (b - 240) * 16; }  // up to 288
int small_cols(uint8_t b) { return b < 248 ? b % 9 : 9 + (b - 248) * 3; }       // up to 30

// Rows and columns of a header over no data: N*8 bytes exceed what the
// allocator grants (max_allocation_size_mb, set for the fuzz runs), so the
// pivot column cannot be had even when the generator has no columns.
int huge_rows(uint8_t b)
{
    static const int rows[4] = {std::numeric_limits<int>::max(), 1 << 30, (1 << 28) + 1, 3 << 27};
    return rows[b % 4];
}
int any_cols(uint8_t b)
{
    static const int cols[6] = {0, 1, 2, 3, 65536, std::numeric_limits<int>::max()};
    return cols[b % 6];
}

mxHostClass host_class(Class c)
{
    switch (c) {
    case Class::double_: return mxHOST_DOUBLE;
    case Class::single: return mxHOST_SINGLE;
    case Class::int32: return mxHOST_INT32;
    case Class::logical: return mxHOST_LOGICAL;
    }
    return mxHOST_DOUBLE;
}

int32_t to_int32(double v)
{
    if (!(v == v)) return 0;
    return static_cast<int32_t>(v > 1e9 ? 1e9 : v < -1e9 ? -1e9 : v);
}

// Fills an array of any class with values from the bytes.
void fill(mxArray *a, const InputPlan &plan, Bytes &bytes)
{
    const size_t count = static_cast<size_t>(plan.rows) * static_cast<size_t>(plan.cols);
    for (void *data : {mxHostGetData(a), mxHostGetImagData(a)}) {
        if (!data) continue;
        for (size_t i = 0; i < count; ++i) {
            const double v = value_of(bytes.next());
            switch (plan.element_class) {
            case Class::double_: static_cast<double *>(data)[i] = v; break;
            case Class::single: static_cast<float *>(data)[i] = static_cast<float>(v); break;
            case Class::int32: static_cast<int32_t *>(data)[i] = to_int32(v); break;
            case Class::logical: static_cast<uint8_t *>(data)[i] = v != 0.0; break;
            }
        }
    }
}

void host_ends_the_call() { mexErrMsgTxt("host: out of memory"); }

bool starts_with(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

uint64_t elements(const InputPlan &p) { return static_cast<uint64_t>(p.rows) * static_cast<uint64_t>(p.cols); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (const Module &m : module_table::modules())
        loaded.push_back(std::make_unique<host_call::LoadedModule>(
            std::string(MEXSCHUR_STAGE_DIR) + "/" + m.name + MEXSCHUR_MEX_SUFFIX));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes bytes(data, size);
    const size_t index = bytes.next() % module_table::modules().size();
    const Module &m = module_table::modules()[index];
    const int nlhs = bytes.next() % 12 - 1;  // -1 .. 10
    const int nrhs = bytes.next() % 5;       // 0 .. 4
    const uint8_t flags = bytes.next();
    const bool huge = (flags & 0xE0) == 0xE0;  // one input in eight
    // Failing result arrays (not with huge headers, whose results fail anyway):
    // 0: none, 1: the host answers NULL, 2 and 3: the host jumps out.
    const int fail_mode = huge ? 0 : flags & 3;
    const long fail_at = 1 + ((flags >> 2) & 7);

    std::vector<InputPlan> plans(static_cast<size_t>(nrhs));
    host_call::Inputs inputs;
    for (int i = 0; i < nrhs; ++i) {
        InputPlan &p = plans[static_cast<size_t>(i)];
        const uint8_t kind = bytes.next();
        const int c = kind & 7;
        p.element_class = c < 5 ? Class::double_ : static_cast<Class>(c - 4);
        p.sparse = (kind & 0x18) == 0x18;
        p.complex = (kind & 0x60) == 0x60;
        p.exact = p.element_class == Class::double_ && !p.sparse && !p.complex && (kind & 0x80);
        if (huge) {
            // Real full double headers over nothing: the generator with 2^27
            // rows or more, the others with any sizes.
            p = InputPlan{};
            p.rows = i == 0 ? huge_rows(bytes.next()) : any_cols(bytes.next());
            p.cols = any_cols(bytes.next());
            inputs.fake(p.rows, p.cols);
            continue;
        }
        p.rows = small_rows(bytes.next());
        p.cols = small_cols(bytes.next());
        if (p.exact) {
            std::vector<double> values(static_cast<size_t>(elements(p)));
            for (double &v : values) v = value_of(bytes.next());
            inputs.exact(p.rows, p.cols, values);
        } else {
            mxArray *a = mxHostCreateArray(p.rows, p.cols, host_class(p.element_class), p.complex,
                                           p.sparse);
            if (!a) fault(m, "the host could not make a small input");
            fill(a, p, bytes);
            inputs.adopt(a);
        }
    }

    // What the caller can know of the outcome, in the gateway's order.
    std::string expected;  // a message or its start; "" for results
    const uint32_t N = nrhs > 0 ? static_cast<uint32_t>(plans[0].rows) : 0;
    const uint32_t K = nrhs > 1 ? static_cast<uint32_t>(plans[1].rows) : 0;
    if (nrhs != m.inputs) {
        expected = m.inputs == 3 ? "Three inputs required." : "Two inputs required.";
    } else if (nlhs > m.results) {
        expected = "Too many  output arguments";
    } else {
        for (int i = 0; i < m.inputs && expected.empty(); ++i) {
            if (i == 1 && m.family == Family::predict) continue;  // only its rows are used
            const InputPlan &p = plans[static_cast<size_t>(i)];
            const std::string input = "Input " + std::to_string(i + 1) + " ";
            if (p.element_class != Class::double_ || p.sparse)
                expected = input;
            else if (i > 0 && elements(p) < module_table::elements_read(m.family, i + 1, N))
                expected = input;
        }
        if (expected.empty() && m.family == Family::predict && K >= N) expected = "Input 2 ";
    }
    const int slots = nlhs > 1 ? nlhs : 1;
    const bool fails_in_host = expected.empty() && fail_mode && fail_at <= slots &&
                               fail_at <= m.results;
    if (fails_in_host) expected = fail_mode == 1 ? "Out of memory: a result of " : "host: out of memory";
    if (expected.empty() && huge) expected = "Out of memory: ";

    const host_call::LoadedModule &module = *loaded[index];
    auto call = [&] {
        return host_call::call(
            module.entry(), nlhs, inputs.list(),
            [&] {
                if (fail_mode) mxHostFailCreate(fail_at, fail_mode == 1 ? nullptr : host_ends_the_call);
            },
            [] { mxHostFailCreate(0, nullptr); });
    };
    const host_call::Outcome out = call();

    if (out.arrays_left != 0) fault(m, "host arrays left alive");
    if (!expected.empty()) {
        if (out.returned) fault(m, "returned where \"" + expected + "...\" was due");
        if (!starts_with(out.error, expected))
            fault(m, "\"" + out.error + "\" where \"" + expected + "...\" was due");
        return 0;
    }
    if (!out.returned) fault(m, "unexpected error \"" + out.error + "\"");
    const std::vector<uint32_t> rows = module_table::result_rows(m.family, N, K);
    for (size_t i = 0; i < out.slots.size(); ++i) {
        const host_call::Result &r = out.slots[i];
        if (!r.present || !r.real_double || r.cols != 1 || static_cast<uint32_t>(r.rows) != rows[i])
            fault(m, "result " + std::to_string(i + 1) + " has the wrong size or class");
    }
    const host_call::Outcome again = call();
    if (!again.returned || again.slots.size() != out.slots.size())
        fault(m, "a repeated call ended otherwise");
    for (size_t i = 0; i < out.slots.size(); ++i) {
        const std::vector<double> &a = out.slots[i].data, &b = again.slots[i].data;
        for (size_t e = 0; e < a.size(); ++e)
            if (std::memcmp(&a[e], &b[e], sizeof(double)) != 0)
                fault(m, "a repeated call gave other bits in result " + std::to_string(i + 1));
    }
    return 0;
}
