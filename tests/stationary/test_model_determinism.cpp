// The same bits on every call, in other processes and whatever
// OMP_NUM_THREADS says (single-threaded FFTs, plans chosen without
// measurement): model_digest's results here against the model_digest
// program run under several thread settings.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model_digest.h"

namespace {

std::vector<std::string> hex(const std::vector<double> &values)
{
    std::vector<std::string> out;
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%016" PRIx64, bits);
        out.push_back(buf);
    }
    return out;
}

// The digest program's lines, run with OMP_NUM_THREADS = threads (the
// child inherits this process's environment).
std::vector<std::string> run(const char *threads)
{
#ifdef _WIN32
    _putenv_s("OMP_NUM_THREADS", threads);
#else
    setenv("OMP_NUM_THREADS", threads, 1);
#endif
    FILE *f = popen("\"" MODEL_DIGEST_PROGRAM "\"", "r");
    std::vector<std::string> lines;
    if (!f) return lines;
    char buf[64];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string s(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    pclose(f);
    return lines;
}

TEST(StationaryDeterminism, SameBitsAcrossCallsProcessesAndThreadSettings)
{
    const std::vector<std::string> here = hex(model_digest::results());
    ASSERT_GT(here.size(), 1000u);
    EXPECT_EQ(hex(model_digest::results()), here);  // a second call
    for (const char *threads : {"1", "4", "15"}) {
        const std::vector<std::string> there = run(threads);
        ASSERT_EQ(there.size(), here.size()) << "OMP_NUM_THREADS=" << threads;
        for (size_t i = 0; i < here.size(); ++i)
            ASSERT_EQ(there[i], here[i]) << "OMP_NUM_THREADS=" << threads << ", value " << i;
    }
}

}  // namespace
