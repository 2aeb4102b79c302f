// The host's module interface: loading by file name, the mexVersion check,
// result slots, the error path and what is freed, on the probe module and on
// the staged gen_terms modules, from one thread and from many.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "host/mex_host.h"
#include "probe_modes.h"

namespace {

using mexhost::CallResult;
using mexhost::ElementClass;
using mexhost::LoadError;
using mexhost::Matrix;
using mexhost::Module;

std::string probe_path(const std::string &name)
{
    return std::string(MEXSCHUR_PROBE_DIR) + "/" + name + MEXSCHUR_MEX_SUFFIX;
}

Matrix mode(ProbeMode m) { return mexhost::scalar(m); }

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The message of the LoadError that loading `path` throws, or "" if it loads.
std::string load_error(const std::string &path)
{
    try {
        Module::load(path);
    } catch (const LoadError &e) {
        return e.what();
    }
    return "";
}

TEST(ModuleLoad, StagedModulesByFileName)
{
    for (const char *name : {"gen_terms", "gen_terms_proper"}) {
        SCOPED_TRACE(name);
        const Module m = Module::load(mexhost::module_path(name));
        EXPECT_EQ(m.name(), name);
#if defined(_WIN32)
        EXPECT_EQ(m.version(), "");  // the Windows builds have no mexVersion
#else
        EXPECT_EQ(m.version(), "MATLAB R14 native");
#endif
    }
}

TEST(ModuleLoad, RefusesWhatIsNotAModuleOfThisHost)
{
    const std::string missing = std::string(MEXSCHUR_STAGE_DIR) + "/no_such_module" + MEXSCHUR_MEX_SUFFIX;
    EXPECT_NE(load_error(missing).find("no_such_module"), std::string::npos) << load_error(missing);

    // A shared object without mexFunction.
#if defined(_WIN32)
    const std::string libmat = std::string(MEXSCHUR_STAGE_DIR) + "/libmat.dll";
#else
    const std::string libmat = std::string(MEXSCHUR_STAGE_DIR) + "/libmat.so";
#endif
    EXPECT_NE(load_error(libmat).find("no mexFunction"), std::string::npos) << load_error(libmat);

    // Built for another API: both tags are named.
    const std::string old = load_error(probe_path("host_probe_old_version"));
    EXPECT_NE(old.find("\"MATLAB R13\""), std::string::npos) << old;
    EXPECT_NE(old.find("\"MATLAB R14 native\""), std::string::npos) << old;
}

// Without mexVersion (as the Windows builds are) a module is accepted.
TEST(ModuleLoad, AcceptsAModuleWithoutMexVersion)
{
    const Module m = Module::load(probe_path("host_probe_no_version"));
    EXPECT_EQ(m.version(), "");
    const CallResult r = m.call(1, {mode(PROBE_INFO)});
    ASSERT_TRUE(r.ok) << r.error;
}

#if !defined(_WIN32)
// A bare file name is a file in the current folder, never a library search:
// "libc.so.6" exists on the library path, but not here.
TEST(ModuleLoad, BareNamesAreFilesInTheCurrentFolder)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(MEXSCHUR_STAGE_DIR), 0);
    const std::string in_folder = load_error(std::string("gen_terms") + MEXSCHUR_MEX_SUFFIX);
    const std::string on_library_path = load_error("libc.so.6");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(in_folder, "");
    EXPECT_NE(on_library_path.find("cannot load"), std::string::npos) << on_library_path;
}
#endif

class ProbeCalls : public ::testing::Test {
protected:
    void SetUp() override { live_before = mexhost::live_arrays(); }
    void TearDown() override
    {
        EXPECT_EQ(mexhost::live_arrays(), live_before) << "host arrays left alive";
    }

    const Module probe = Module::load(probe_path("host_probe"));
    long live_before = 0;
};

// The module gets the caller's nlhs and max(nlhs, 1) slots; nlhs = 0 hands
// back the one slot's result, as MATLAB's ans.
TEST_F(ProbeCalls, SlotsFollowNlhs)
{
    for (int nlhs : {0, 1, 2, 8}) {
        SCOPED_TRACE("nlhs " + std::to_string(nlhs));
        if (nlhs <= 1) {  // PROBE_INFO fills one slot only
            const CallResult info = probe.call(nlhs, {mode(PROBE_INFO)});
            ASSERT_TRUE(info.ok) << info.error;
            ASSERT_EQ(info.outputs.size(), 1u);
            EXPECT_EQ(info.outputs[0].data[0], nlhs);
            EXPECT_EQ(info.outputs[0].data[1], 1);
        }
        // Fills max(nlhs, 1) slots, as it takes from nlhs.
        const CallResult all = probe.call(nlhs, {mode(PROBE_CREATE)});
        ASSERT_TRUE(all.ok) << all.error;
        ASSERT_EQ(all.outputs.size(), static_cast<size_t>(std::max(nlhs, 1)));
        for (size_t i = 0; i < all.outputs.size(); ++i) EXPECT_EQ(all.outputs[i].data[0], i + 1.0);
    }
    const CallResult negative = probe.call(-1, {mode(PROBE_INFO)});
    EXPECT_FALSE(negative.ok);
    EXPECT_NE(negative.error.find("negative"), std::string::npos);
}

// What a module sees of each kind of input: sizes, and double / sparse flags.
TEST_F(ProbeCalls, InputsAsTheModuleSeesThem)
{
    auto make = [](ElementClass c, bool complex, bool sparse) {
        Matrix m = mexhost::zeros(2, 3);
        m.element_class = c;
        m.complex = complex;
        m.sparse = sparse;
        if (complex) m.imag.assign(m.size(), 1.0);
        return m;
    };
    const std::vector<Matrix> inputs = {
        mode(PROBE_INFO),
        make(ElementClass::double_, false, false),
        make(ElementClass::double_, true, false),
        make(ElementClass::double_, false, true),
        make(ElementClass::single, false, false),
        make(ElementClass::int32, false, false),
        make(ElementClass::logical, false, true),
        mexhost::zeros(0, 4),
    };
    const double expected[][4] = {
        {1, 1, 1, 0}, {2, 3, 1, 0}, {2, 3, 1, 0}, {2, 3, 1, 1},
        {2, 3, 0, 0}, {2, 3, 0, 0}, {2, 3, 0, 1}, {0, 4, 1, 0},
    };
    const CallResult r = probe.call(1, inputs);
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<double> &v = r.outputs[0].data;
    ASSERT_EQ(v.size(), 2 + 4 * inputs.size());
    EXPECT_EQ(v[1], inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v[2 + 4 * i + k], expected[i][k]) << i << " " << k;
}

// Inputs reach the module and results come back column-major and bit for bit.
TEST_F(ProbeCalls, DataPassUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Matrix a = mexhost::from_rows({{1.0, -0.0, 4.9e-324}, {nan, inf, -inf}});
    const Matrix b = mexhost::column({0.1, 1e308, -2.5});
    const CallResult r = probe.call(2, {mode(PROBE_ECHO), a, b});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.outputs.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const Matrix &in = k == 0 ? a : b;
        const Matrix &out = r.outputs[k];
        EXPECT_EQ(out.rows, in.rows);
        EXPECT_EQ(out.cols, in.cols);
        EXPECT_EQ(out.element_class, ElementClass::double_);
        ASSERT_EQ(out.data.size(), in.data.size());
        for (size_t i = 0; i < in.data.size(); ++i) EXPECT_TRUE(same_bits(out.data[i], in.data[i])) << i;
    }
    EXPECT_EQ(a(0, 2), 4.9e-324);  // from_rows is row by row, data column-major
    EXPECT_TRUE(same_bits(a.data[2], -0.0));
}

// An error ends the call at the host with the module's text; every array the
// call created is destroyed, and the module's code after the error never runs.
TEST_F(ProbeCalls, ErrorEndsTheCallAndFreesItsArrays)
{
    for (int count : {0, 1, 5, 200}) {
        SCOPED_TRACE(count);
        const CallResult r = probe.call(3, {mode(PROBE_FAIL), mexhost::scalar(count)});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "probe failed after " + std::to_string(count) + " arrays");
        EXPECT_TRUE(r.outputs.empty());
        EXPECT_EQ(mexhost::live_arrays(), live_before);
    }
    const CallResult returned = probe.call(1, {mode(PROBE_RETURNED)});
    ASSERT_TRUE(returned.ok) << returned.error;
    EXPECT_EQ(returned.outputs[0].data[0], 0.0) << "mexErrMsgTxt returned into the module";
}

// Arrays created and kept in no slot are destroyed after a successful call.
TEST_F(ProbeCalls, ArraysOutsideTheSlotsAreFreedAfterSuccess)
{
    const CallResult r = probe.call(2, {mode(PROBE_CREATE), mexhost::scalar(50)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.outputs.size(), 2u);
    EXPECT_EQ(mexhost::live_arrays(), live_before);
}

TEST_F(ProbeCalls, UnassignedSlotFailsTheCall)
{
    const CallResult r = probe.call(3, {mode(PROBE_SKIP_LAST)});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Result 3 was not assigned by host_probe.");
    // nlhs = 0 allows the one slot to stay empty: no result, no error.
    const CallResult none = probe.call(0, {mode(PROBE_SKIP_LAST)});
    ASSERT_TRUE(none.ok) << none.error;
    EXPECT_TRUE(none.outputs.empty());
}

// An input handed back as a result, and one array in two slots: copied, each
// freed once.
TEST_F(ProbeCalls, SharedArraysInSlotsAreFreedOnce)
{
    const Matrix input = mexhost::column({3.0, 4.0});
    const CallResult r = probe.call(3, {mode(PROBE_ALIAS), input});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.outputs.size(), 3u);
    EXPECT_EQ(r.outputs[0].data, input.data);
    EXPECT_EQ(r.outputs[1].data, std::vector<double>{7.0});
    EXPECT_EQ(r.outputs[2].data, std::vector<double>{7.0});
}

TEST_F(ProbeCalls, InputsThatCannotBePassed)
{
    Matrix short_data = mexhost::zeros(2, 2);
    short_data.data.pop_back();
    const CallResult r = probe.call(1, {mode(PROBE_INFO), short_data});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Input 2 cannot be passed"), std::string::npos) << r.error;
}

// gen_terms on N = 3: one step, and with blocks of one row F = 0, so T = G J G'
// with J = diag(1, -1). With d = T(0,0), B = T(1,0), b = input 2:
//   r1 = -B/d, x = r4 = -b0/d, y = r3 = B x, r2 = x y, r5 = ln|d|,
//   r6 = -1/d, r7 = b0 x, r8 = x^2.
// Each side takes a handful of roundings: 8 eps relative.
TEST(StagedModuleCalls, GenTermsOnTheSmallestCase)
{
    const double g[3][2] = {{2.0, 0.5}, {0.3, 0.1}, {0.2, 0.4}};
    const double b0 = 1.0;
    const double d = g[0][0] * g[0][0] - g[0][1] * g[0][1];
    const double B = g[1][0] * g[0][0] - g[1][1] * g[0][1];
    const double x = -b0 / d;
    const double expected[8] = {-B / d, x * B * x, B * x, x, std::log(std::fabs(d)), -1.0 / d,
                                b0 * x, x * x};
    const Matrix G = mexhost::from_rows({{g[0][0], g[0][1]}, {g[1][0], g[1][1]}, {g[2][0], g[2][1]}});
    for (const char *name : {"gen_terms", "gen_terms_proper"}) {
        SCOPED_TRACE(name);
        const Module m = Module::load(mexhost::module_path(name));
        const CallResult r = m.call(8, {G, mexhost::column({b0, 2.0, 3.0})});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.outputs.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE("result " + std::to_string(i + 1));
            EXPECT_EQ(r.outputs[i].rows, 1);
            EXPECT_EQ(r.outputs[i].cols, 1);
            EXPECT_NEAR(r.outputs[i].data[0], expected[i],
                        8 * std::numeric_limits<double>::epsilon() * std::fabs(expected[i]));
        }
    }
}

// The gateway's messages come back through the host, and nlhs = 0 gives one result.
TEST(StagedModuleCalls, GenTermsArgumentCountsThroughTheHost)
{
    const Module m = Module::load(mexhost::module_path("gen_terms"));
    const Matrix G = mexhost::zeros(6, 2);
    const Matrix b = mexhost::zeros(6, 1);
    const long before = mexhost::live_arrays();

    CallResult r = m.call(9, {G});
    EXPECT_EQ(r.error, "Two inputs required.");
    r = m.call(9, {G, b});
    EXPECT_EQ(r.error, "Too many  output arguments");
    r = m.call(0, {G, b});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.outputs.size(), 1u);
    r = m.call(8, {G, b});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.outputs.size(), 8u);
    const int rows[8] = {1, 1, 2, 2, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.outputs[i].rows, rows[i]) << i;
    EXPECT_EQ(mexhost::live_arrays(), before);
}

// Many threads call modules at once, failing and succeeding: each error lands
// on its own thread with its own text, every result matches the one-thread
// result bit for bit, and nothing is left alive.
TEST(ConcurrentCalls, ManyThreadsCallAtOnce)
{
    const Module probe = Module::load(probe_path("host_probe"));
    const Module terms = Module::load(mexhost::module_path("gen_terms_proper"));
    std::vector<double> gdata(12 * 3);
    for (size_t i = 0; i < gdata.size(); ++i) gdata[i] = std::sin(1.0 + i) + (i % 12 == 0 ? 3 : 0);
    const Matrix G = mexhost::double_matrix(12, 3, gdata);
    const Matrix b = mexhost::column({1, -2, 3, 0.5, 0, 0, 0, 0, 0, 0, 0, 0});
    const CallResult reference = terms.call(8, {G, b});
    ASSERT_TRUE(reference.ok) << reference.error;
    const long before = mexhost::live_arrays();

    const int threads = 8, rounds = 1000;
    std::vector<std::string> faults(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int k = 0; k < rounds && faults[t].empty(); ++k) {
                const int count = 1 + t + threads * (k % 5);
                const CallResult fail = probe.call(1, {mode(PROBE_FAIL), mexhost::scalar(count)});
                if (fail.ok || fail.error != "probe failed after " + std::to_string(count) + " arrays")
                    faults[t] = "wrong error: " + fail.error;
                const CallResult made = probe.call(2, {mode(PROBE_CREATE), mexhost::scalar(t)});
                if (!made.ok || made.outputs.size() != 2) faults[t] = "create failed: " + made.error;
                const CallResult r = terms.call(8, {G, b});
                if (!r.ok || r.outputs.size() != 8) {
                    faults[t] = "gen_terms_proper failed: " + r.error;
                    continue;
                }
                for (int i = 0; i < 8; ++i)
                    for (size_t e = 0; e < r.outputs[i].data.size(); ++e)
                        if (!same_bits(r.outputs[i].data[e], reference.outputs[i].data[e]))
                            faults[t] = "result " + std::to_string(i + 1) + " differs";
            }
        });
    }
    for (std::thread &th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(faults[t], "") << "thread " << t;
    EXPECT_EQ(mexhost::live_arrays(), before);
}

}  // namespace
