// Calling staged modules through the stand-in host, by file name, on Eigen
// matrices; and comparing doubles bit for bit.
#ifndef MEXSCHUR_TESTS_MODULES_MODULE_CALLS_H
#define MEXSCHUR_TESTS_MODULES_MODULE_CALLS_H

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/mex_host.h"

namespace module_calls {

// The staged module of that name, loaded once per test program.
inline const mexhost::Module &module(const std::string &name)
{
    static std::map<std::string, mexhost::Module> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end())
        it = loaded.emplace(name, mexhost::Module::load(mexhost::module_path(name))).first;
    return it->second;
}

inline mexhost::Matrix host_matrix(const Eigen::MatrixXd &M)
{
    return mexhost::double_matrix(static_cast<int>(M.rows()), static_cast<int>(M.cols()),
                                  std::vector<double>(M.data(), M.data() + M.size()));
}

inline Eigen::VectorXd as_vector(const std::vector<double> &v)
{
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Calls the module and expects it to return; the filled result slots.
inline std::vector<mexhost::Matrix> call(const std::string &name, int nlhs,
                                         const std::vector<mexhost::Matrix> &inputs)
{
    const mexhost::CallResult r = module(name).call(nlhs, inputs);
    EXPECT_TRUE(r.ok) << name << ": " << r.error;
    return r.outputs;
}

// The error text of a call, or "" when it returned.
inline std::string error_of(const std::string &name, int nlhs,
                            const std::vector<mexhost::Matrix> &inputs)
{
    const mexhost::CallResult r = module(name).call(nlhs, inputs);
    return r.ok ? std::string() : r.error;
}

inline uint64_t bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Same doubles to the bit (a NaN equals a NaN of the same payload, -0 differs from +0).
inline ::testing::AssertionResult same_bits(const std::vector<double> &a,
                                            const std::vector<double> &b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (bits(a[i]) != bits(b[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " and " << b[i] << " (bits "
                   << std::hex << bits(a[i]) << " and " << bits(b[i]) << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace module_calls

#endif
