// libmx and libmex as the host sees them: array creation and refusal, classes,
// the scopes that collect a call's arrays, and the error jump of mexErrMsgTxt.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/mx_host.h"

namespace {

// Every element of a fresh array is 0.0. Memory is dirtied and given back
// first, so an allocator that hands out used memory without clearing it shows.
TEST(HostArrays, NewDoubleMatricesAreZeroFilled)
{
    for (int round = 0; round < 3; ++round) {
        std::vector<mxArray *> dirty;
        for (int i = 0; i < 16; ++i) {
            mxArray *a = mxCreateDoubleMatrix(300, 300, 0);
            ASSERT_NE(a, nullptr);
            double *p = mxGetPr(a);
            for (int k = 0; k < 300 * 300; ++k) p[k] = -1.5;
            dirty.push_back(a);
        }
        for (mxArray *a : dirty) mxHostDestroyArray(a);
    }
    const struct {
        int m, n;
    } sizes[] = {{0, 0}, {0, 5}, {5, 0}, {1, 1}, {7, 3}, {300, 300}, {1000, 1000}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(std::to_string(s.m) + " x " + std::to_string(s.n));
        mxArray *a = mxCreateDoubleMatrix(s.m, s.n, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(mxGetM(a), s.m);
        EXPECT_EQ(mxGetN(a), s.n);
        EXPECT_TRUE(mxIsDouble(a));
        EXPECT_FALSE(mxIsSparse(a));
        EXPECT_FALSE(mxHostIsComplex(a));
        const double *p = mxGetPr(a);
        ASSERT_NE(p, nullptr);  // also for empty arrays
        size_t nonzero = 0;
        for (size_t k = 0; k < static_cast<size_t>(s.m) * s.n; ++k) nonzero += p[k] != 0.0;
        EXPECT_EQ(nonzero, 0u);
        mxHostDestroyArray(a);
    }
}

// Sizes that cannot be met give NULL, not a short array, and leave nothing alive.
TEST(HostArrays, ImpossibleRequestsGiveNull)
{
    const long before = mxHostLiveArrays();
    const struct {
        const char *what;
        int m, n, complexity;
    } cases[] = {
        {"negative rows", -1, 3, 0},
        {"negative columns", 3, -1, 0},
        {"both negative", -2, -2, 0},
        {"most negative rows", INT_MIN, 1, 0},
        // (2^31-1)^2 * 8 bytes does not fit 64 bits; on 32 bits far less does not.
        {"byte count overflows", INT_MAX, INT_MAX, 0},
        {"byte count overflows for the imaginary part too", INT_MAX, INT_MAX, 1},
        // 2^60 elements: representable on 64 bits, but no memory is that large.
        {"more memory than there is", 1 << 30, 1 << 30, 0},
        {"unknown complexity 2", 2, 2, 2},
        {"unknown complexity -1", 2, 2, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mxCreateDoubleMatrix(c.m, c.n, c.complexity), nullptr);
    }
    EXPECT_EQ(mxHostLiveArrays(), before);
}

// What a module can learn of an array: only double is double, the sparse flag
// shows, and an imaginary part is kept apart from the real data.
TEST(HostArrays, ClassesSparseAndComplex)
{
    const struct {
        mxHostClass element_class;
        size_t element_size;
        int complexity, sparse;
        bool is_double;
    } cases[] = {
        {mxHOST_DOUBLE, 8, 0, 0, true},  {mxHOST_DOUBLE, 8, 1, 0, true},
        {mxHOST_DOUBLE, 8, 0, 1, true},  {mxHOST_SINGLE, 4, 0, 0, false},
        {mxHOST_INT32, 4, 1, 0, false},  {mxHOST_LOGICAL, 1, 0, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.element_class) + (c.complexity ? " complex" : "") +
                     (c.sparse ? " sparse" : ""));
        mxArray *a = mxHostCreateArray(4, 3, c.element_class, c.complexity, c.sparse);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(mxHostElementSize(c.element_class), c.element_size);
        EXPECT_EQ(mxIsDouble(a), c.is_double);
        EXPECT_EQ(mxIsSparse(a), c.sparse != 0);
        EXPECT_EQ(mxHostGetClass(a), c.element_class);
        EXPECT_EQ(mxHostIsComplex(a), c.complexity);
        EXPECT_EQ(static_cast<void *>(mxGetPr(a)), mxHostGetData(a));
        const unsigned char *re = static_cast<const unsigned char *>(mxHostGetData(a));
        const unsigned char *im = static_cast<const unsigned char *>(mxHostGetImagData(a));
        ASSERT_EQ(im != nullptr, c.complexity != 0);
        for (size_t k = 0; k < 12 * c.element_size; ++k) {
            ASSERT_EQ(re[k], 0) << k;
            if (im) {
                ASSERT_EQ(im[k], 0) << k;
            }
        }
        if (im) {
            EXPECT_NE(re, im);
        }
        mxHostDestroyArray(a);
    }
    EXPECT_EQ(mxHostCreateArray(1, 1, static_cast<mxHostClass>(17), 0, 0), nullptr);
}

TEST(HostArrays, LiveCounterFollowsCreateAndDestroy)
{
    const long before = mxHostLiveArrays();
    mxArray *a = mxCreateDoubleMatrix(2, 2, 0);
    mxArray *b = mxHostCreateArray(1, 1, mxHOST_INT32, 0, 0);
    EXPECT_EQ(mxHostLiveArrays(), before + 2);
    mxHostDestroyArray(a);
    mxHostDestroyArray(nullptr);
    EXPECT_EQ(mxHostLiveArrays(), before + 1);
    mxHostDestroyArray(b);
    EXPECT_EQ(mxHostLiveArrays(), before);
}

// A scope destroys what was created while it was current and is still alive;
// arrays destroyed earlier leave it, nested scopes keep their own.
TEST(HostScopes, DestroyWhatIsLeftAndNest)
{
    const long before = mxHostLiveArrays();
    mxArray *outside = mxCreateDoubleMatrix(1, 1, 0);

    mxHostScope *outer = mxHostScopeBegin();
    ASSERT_NE(outer, nullptr);
    mxArray *kept_short = mxCreateDoubleMatrix(1, 1, 0);
    mxCreateDoubleMatrix(2, 1, 0);
    mxHostScope *inner = mxHostScopeBegin();
    ASSERT_NE(inner, nullptr);
    for (int i = 0; i < 5; ++i) mxHostCreateArray(1, 1, mxHOST_LOGICAL, 0, 0);
    EXPECT_EQ(mxHostScopeCount(inner), 5u);
    EXPECT_EQ(mxHostScopeCount(outer), 2u);
    mxHostDestroyArray(kept_short);
    EXPECT_EQ(mxHostScopeCount(outer), 1u);
    EXPECT_EQ(mxHostScopeEnd(inner), 5u);
    mxCreateDoubleMatrix(3, 1, 0);  // the outer scope is current again
    EXPECT_EQ(mxHostScopeCount(outer), 2u);
    EXPECT_EQ(mxHostScopeEnd(outer), 2u);

    EXPECT_EQ(mxHostLiveArrays(), before + 1);
    EXPECT_EQ(mxGetM(outside), 1);  // untouched by either scope
    mxHostDestroyArray(outside);
    EXPECT_EQ(mxHostLiveArrays(), before);
}

// A scope is the calling thread's: arrays another thread makes meanwhile are not in it.
TEST(HostScopes, BelongToOneThread)
{
    mxHostScope *scope = mxHostScopeBegin();
    ASSERT_NE(scope, nullptr);
    mxArray *other = nullptr;
    std::thread([&] { other = mxCreateDoubleMatrix(2, 2, 0); }).join();
    EXPECT_EQ(mxHostScopeCount(scope), 0u);
    EXPECT_EQ(mxHostScopeEnd(scope), 0u);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(mxGetM(other), 2);
    mxHostDestroyArray(other);
}

TEST(HostScopesDeathTest, ClosingOutOfOrderAborts)
{
    EXPECT_DEATH(
        {
            mxHostScope *outer = mxHostScopeBegin();
            mxHostScopeBegin();
            mxHostScopeEnd(outer);
        },
        "reverse order");
}

// Stand-ins for mexFunction. C-like: the error jump leaves their frames.
int after_error_runs = 0;
const char *next_message = nullptr;

void returns_normally(int nlhs, mxArray *plhs[], int, const mxArray *[])
{
    plhs[0] = mxCreateDoubleMatrix(nlhs, 1, 0);
}

void ends_in_error(int, mxArray *plhs[], int, const mxArray *[])
{
    plhs[0] = mxCreateDoubleMatrix(1, 1, 0);
    mexErrMsgTxt(next_message);
    ++after_error_runs;
}

void error_from_stack_text(int, mxArray *[], int, const mxArray *[])
{
    char text[32];
    std::strcpy(text, "text on the module's stack");
    mexErrMsgTxt(text);
    ++after_error_runs;
}

// Runs an inner call that fails, then carries on and returns normally.
char nested_message[64];
int nested_inner_returned = -1;

void calls_a_failing_function(int, mxArray *plhs[], int, const mxArray *[])
{
    mxArray *inner_slot[1] = {nullptr};
    next_message = "inner failure";
    nested_inner_returned =
        mexHostCall(ends_in_error, 1, inner_slot, 0, nullptr, nested_message, sizeof nested_message);
    mxHostDestroyArray(inner_slot[0]);  // made by the inner call before its error
    plhs[0] = mxCreateDoubleMatrix(2, 1, 0);
}

TEST(HostCalls, ReturnOrErrorComeBackToTheCaller)
{
    char message[128];
    mxArray *slot[1] = {nullptr};
    EXPECT_EQ(mexHostCall(returns_normally, 3, slot, 0, nullptr, message, sizeof message), 1);
    EXPECT_STREQ(message, "");
    ASSERT_NE(slot[0], nullptr);
    EXPECT_EQ(mxGetM(slot[0]), 3);
    mxHostDestroyArray(slot[0]);

    after_error_runs = 0;
    const struct {
        const char *sent;
        size_t capacity;
        const char *received;
    } cases[] = {
        {"Two inputs required.", 128, "Two inputs required."},
        {"Too many  output arguments", 128, "Too many  output arguments"},
        {"", 128, ""},
        {nullptr, 128, ""},
        {"truncated to the buffer", 10, "truncated"},
        {"exactly fits", 13, "exactly fits"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent ? c.sent : "(null)");
        next_message = c.sent;
        slot[0] = nullptr;
        std::memset(message, 'x', sizeof message);
        EXPECT_EQ(mexHostCall(ends_in_error, 1, slot, 0, nullptr, message, c.capacity), 0);
        EXPECT_STREQ(message, c.received);
        mxHostDestroyArray(slot[0]);
    }
    next_message = "no room";
    EXPECT_EQ(mexHostCall(ends_in_error, 1, slot, 0, nullptr, message, 0), 0);
    mxHostDestroyArray(slot[0]);
    EXPECT_EQ(after_error_runs, 0) << "mexErrMsgTxt returned into the function";
}

// The text may live in the frame that the jump abandons: it is copied first.
TEST(HostCalls, MessageIsCopiedBeforeTheJump)
{
    char message[64];
    after_error_runs = 0;
    EXPECT_EQ(mexHostCall(error_from_stack_text, 0, nullptr, 0, nullptr, message, sizeof message), 0);
    // Whatever the abandoned frame held, these calls overwrite it.
    for (int i = 0; i < 3; ++i) {
        mxArray *slot[1] = {nullptr};
        mexHostCall(returns_normally, 1, slot, 0, nullptr, nullptr, 0);
        mxHostDestroyArray(slot[0]);
    }
    EXPECT_STREQ(message, "text on the module's stack");
    EXPECT_EQ(after_error_runs, 0);
}

// An error in a nested call lands in the nested call; the outer one goes on.
TEST(HostCalls, NestedCallsLandOnTheirOwnCaller)
{
    char message[64];
    mxArray *slot[1] = {nullptr};
    nested_inner_returned = -1;
    EXPECT_EQ(mexHostCall(calls_a_failing_function, 1, slot, 0, nullptr, message, sizeof message),
              1);
    EXPECT_EQ(nested_inner_returned, 0);
    EXPECT_STREQ(nested_message, "inner failure");
    EXPECT_STREQ(message, "");
    ASSERT_NE(slot[0], nullptr);
    EXPECT_EQ(mxGetM(slot[0]), 2);
    mxHostDestroyArray(slot[0]);
}

TEST(HostCallsDeathTest, ErrorOutsideACallAbortsWithAMessage)
{
    EXPECT_DEATH(mexErrMsgTxt("stray error"), "outside a host call: stray error");
}

TEST(HostArraysDeathTest, NullArraysAbortWithTheFunctionName)
{
    EXPECT_DEATH(mxGetM(nullptr), "mxGetM called with a null array");
    EXPECT_DEATH(mxGetPr(nullptr), "mxGetPr called with a null array");
}

}  // namespace
