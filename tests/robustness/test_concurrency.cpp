// Modules keep no state and are re-entrant: every module is called from many
// threads at once, many times, on inputs of different sizes, and each result
// must equal, bit for bit, the same call made alone before the threads
// started. Calls that end in an error (wrong input count, too many results,
// a result array the host cannot make) are mixed in, so that the error jump
// of one thread is seen never to land in another. Built with
// ThreadSanitizer by the tsan preset, which then also checks that no two
// calls touch the same memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "robust_support.h"

namespace {

using module_table::Module;

constexpr int thread_count = 8;
constexpr int calls_per_thread = 2000;

// One call and the outcome it had when made alone.
struct Job {
    const Module *m;
    std::string what;
    std::unique_ptr<host_call::Inputs> inputs;
    int nlhs;
    long fail_create;  // k for mxHostFailCreate, 0: none
    host_call::Outcome alone;
};

host_call::Outcome run(const Job &job)
{
    return host_call::call(
        robust::loaded(job.m->name).entry(), job.nlhs, job.inputs->list(),
        [&] { mxHostFailCreate(job.fail_create, nullptr); }, [] { mxHostFailCreate(0, nullptr); });
}

std::string differs(const host_call::Outcome &a, const host_call::Outcome &b)
{
    if (a.returned != b.returned || a.error != b.error)
        return "outcome \"" + a.error + "\" instead of \"" + b.error + "\"";
    if (a.slots.size() != b.slots.size()) return "a different number of results";
    for (size_t i = 0; i < a.slots.size(); ++i) {
        const host_call::Result &x = a.slots[i], &y = b.slots[i];
        if (x.rows != y.rows || x.cols != y.cols || x.data.size() != y.data.size())
            return "result " + std::to_string(i + 1) + " of another size";
        for (size_t e = 0; e < x.data.size(); ++e)
            if (robust::bits(x.data[e]) != robust::bits(y.data[e]))
                return "result " + std::to_string(i + 1) + " differs at " + std::to_string(e);
    }
    return "";
}

std::vector<Job> make_jobs()
{
    std::mt19937_64 rng = robust::seeded_rng("concurrency");
    const struct {
        uint32_t N, n;
    } layouts[] = {{7, 2}, {12, 3}, {16, 4}, {23, 5}, {40, 6}, {97, 4}, {150, 3}};
    std::vector<Job> jobs;
    for (const Module &m : module_table::modules()) {
        robust::loaded(m.name);  // loaded before any thread starts
        for (const auto &lay : layouts) {
            const robust::Data d = robust::random_data(lay.N, lay.n, robust::second_rows(m, lay.N), rng);
            auto add = [&](const std::string &what, int leave_out, int nlhs, long fail_create) {
                Job job{&m, what, std::make_unique<host_call::Inputs>(), nlhs, fail_create, {}};
                robust::make_inputs(*job.inputs, m, d, leave_out);
                jobs.push_back(std::move(job));
            };
            const std::string size = std::to_string(lay.N) + "x" + std::to_string(lay.n);
            add(size, 0, m.results, 0);
            add(size + ", one result", 0, 1, 0);
            if (lay.N == 12) {
                add(size + ", an input short", 1, 1, 0);
                add(size + ", a result too many", 0, m.results + 1, 0);
                add(size + ", no memory for the last result array", 0, m.results, m.results);
            }
        }
    }
    for (Job &job : jobs) job.alone = run(job);
    return jobs;
}

TEST(Concurrency, EveryModuleFromManyThreadsAtOnceGivesTheResultsOfTheCallAlone)
{
    const std::vector<Job> jobs = make_jobs();
    size_t errors_alone = 0;
    for (const Job &job : jobs) errors_alone += !job.alone.returned;
    ASSERT_GT(errors_alone, 0u);
    ASSERT_LT(errors_alone, jobs.size());
    const long live_before = mxHostLiveArrays();

    const uint64_t seed = robust::seed_from_environment("concurrency order");
    std::atomic<int> waiting{thread_count};
    std::vector<std::string> faults(thread_count);
    std::vector<std::thread> pool;
    for (int t = 0; t < thread_count; ++t) {
        pool.emplace_back([&, t] {
            std::mt19937_64 order(seed + static_cast<uint64_t>(t));
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();  // start together
            for (int k = 0; k < calls_per_thread && faults[t].empty(); ++k) {
                const Job &job = jobs[order() % jobs.size()];
                const std::string why = differs(run(job), job.alone);
                if (!why.empty()) faults[t] = std::string(job.m->name) + ", " + job.what + ": " + why;
            }
        });
    }
    for (std::thread &th : pool) th.join();
    for (int t = 0; t < thread_count; ++t) EXPECT_EQ(faults[t], "") << "thread " << t;
    EXPECT_EQ(mxHostLiveArrays(), live_before) << "host arrays left alive";
    std::printf("%d threads, %d calls each (%d in all) over %zu distinct calls of %zu modules\n",
                thread_count, calls_per_thread, thread_count * calls_per_thread, jobs.size(),
                module_table::modules().size());
}

}  // namespace
