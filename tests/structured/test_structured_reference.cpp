// The gap and joint likelihoods against 60-digit references
// (structured_reference.txt, written by make_reference.py) on covariances of
// condition numbers up to about 1e13: every result within 4 N eps kappa of
// the reference, relative to the scale of its terms as in test_gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stationary/gaps.h"
#include "stationary/joint.h"

namespace {

using stationary::StructuredError;

// Reads reference cases from a text file, runs each through the gap or the joint model, and checks
// the results against the stored values. A header line opens a case and the keyed lines after it
// fill its arrays. Gap cases run once per route and joint cases once in all. Each error is divided
// by a scale and by n eps kappa, so one limit of 4 serves every case.
const double eps = 2.220446049250313e-16;

// One record serves both kinds. A gap case keeps d = 1, and acf and dacf hold d x d blocks for a
// joint case. scalars holds the log-likelihood followed by the two gradient entries; mean and var
// are compared for gap cases only.
struct Case {
    std::string kind, name;
    int d = 1, N = 0;
    double kappa = 0;
    std::vector<double> acf, dacf, mask, e, scalars, mean, var;
};

std::vector<double> numbers(std::istringstream &in)
{
    std::vector<double> v;
    // Reads whatever is left on the line after the key. Going through strtod, a token that is no
    // number becomes 0 instead of ending the list.
    for (std::string t; in >> t;) v.push_back(std::strtod(t.c_str(), nullptr));
    return v;
}

std::vector<Case> load()
{
    const std::string path = std::string(MEXSCHUR_SOURCE_DIR) + "/tests/structured/structured_reference.txt";
    std::ifstream file(path);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. An unreadable file gives an empty list, which the test then rejects.
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::vector<Case> cases;
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        // The header fields depend on the kind: a joint line has d between the name and N, a gap
        // line does not.
        if (key == "gaps" || key == "joint") {
            cases.emplace_back();
            Case &c = cases.back();
            c.kind = key;
            in >> c.name;
            if (key == "joint") in >> c.d;
            in >> c.N >> c.kappa;
            continue;
        }
        // Skips blank lines, comments and any data that comes before the first header, when there
        // is no case to attach it to.
        if (key.empty() || key[0] == '#' || cases.empty()) continue;
        Case &c = cases.back();
        const std::vector<double> v = numbers(in);
        // The two kinds name their lags differently but share the same fields. A key that matches
        // none of these is ignored.
        if (key == "acf" || key == "lags") c.acf = v;
        else if (key == "dacf" || key == "dlags") c.dacf = v;
        else if (key == "mask") c.mask = v;
        else if (key == "e") c.e = v;
        else if (key == "scalars") c.scalars = v;
        else if (key == "mean") c.mean = v;
        else if (key == "var") c.var = v;
    }
    return cases;
}

double rel(double v, double ref, double scale) { return std::fabs(v - ref) / scale; }

TEST(StructuredReference, WithinBoundsOfSixtyDigitValues)
{
    const std::vector<Case> cases = load();
    ASSERT_FALSE(cases.empty());
    for (const Case &c : cases)
      for (stationary::GapRoute route : {stationary::GapRoute::automatic, stationary::GapRoute::dense, stationary::GapRoute::step}) {
        // The route is a choice of the gap model alone, so repeating a joint case would run the
        // same computation three times.
        if (c.kind == "joint" && route != stationary::GapRoute::automatic) continue;
        SCOPED_TRACE(c.kind + " " + c.name + " N=" + std::to_string(c.N) + " route " +
                     std::to_string(static_cast<int>(route)));
        const int n = c.d * c.N;
        const double unit = n * eps * c.kappa;
        double ll = 0, grad[2];
        // Entries 2 and 3 stay 0 for joint cases and so pass the limit below.
        double err[4] = {0, 0, 0, 0};  // ll, gradient, means, variances
        double n_o = n;
        int taken = 0;
        if (c.kind == "gaps") {
            std::vector<unsigned char> observed(c.N);
            for (int t = 0; t < c.N; ++t) observed[t] = c.mask[t] != 0;
            stationary::GapModel g;
            ASSERT_EQ(stationary::gap_model_create(g, c.acf.data(), c.N, c.dacf.data(), 2, observed.data(), route).error,
                      StructuredError::none);
            // Read back from the model, so the printed line shows the route it holds rather than
            // the one requested. Joint cases print 0.
            taken = static_cast<int>(g.route);
            // One mean and one variance per missing value, so M must be read after the model is
            // created and before it is freed.
            std::vector<double> mean(g.M), var(g.M);
            ASSERT_EQ(stationary::gap_loglik(g, c.e.data(), 1, &ll, grad, nullptr).error, StructuredError::none);
            ASSERT_EQ(stationary::gap_interpolate(g, c.e.data(), 1, mean.data(), var.data()).error, StructuredError::none);
            // Only observed values enter the likelihood, so their number, not N, sets the scale of
            // its error.
            n_o = c.N - g.M;
            // Means are measured against at least 1, which makes the error absolute when they are
            // all small. Variances are measured purely against the largest one.
            double mmax = 1, vmax = 0;
            for (double v : c.mean) mmax = std::max(mmax, std::fabs(v));
            for (double v : c.var) vmax = std::max(vmax, std::fabs(v));
            for (size_t a = 0; a < mean.size(); ++a) {
                err[2] = std::max(err[2], rel(mean[a], c.mean[a], mmax) / unit);
                err[3] = std::max(err[3], rel(var[a], c.var[a], vmax) / unit);
            }
            stationary::gap_model_free(g);
        } else {
            stationary::JointModel j;
            ASSERT_EQ(stationary::joint_model_create(j, c.acf.data(), c.d, c.N, c.dacf.data(), 2).error,
                      StructuredError::none);
            ASSERT_EQ(stationary::joint_loglik(j, c.e.data(), 1, &ll, grad).error, StructuredError::none);
            stationary::joint_model_free(j);
        }
        // Adding the number of observations keeps the scale away from zero when the log-likelihood
        // happens to be small: with a reference of 0.5 and 100 observations the scale is 100.5.
        err[0] = rel(ll, c.scalars[0], std::fabs(c.scalars[0]) + n_o) / unit;
        for (int i = 0; i < 2; ++i)
            err[1] = std::max(err[1], rel(grad[i], c.scalars[1 + i], 1 + std::fabs(c.scalars[1 + i]) + n_o) / unit);
        std::printf("%-5s %d %-26s n=%4d kappa=%8.2e  /(n eps kappa): ll %7.1e grad %7.1e mean %7.1e var %7.1e\n",
                    c.kind.c_str(), taken, c.name.c_str(), n, c.kappa, err[0], err[1], err[2], err[3]);
        for (double v : err) EXPECT_LT(v, 4.0);
    }
}

}  // namespace
