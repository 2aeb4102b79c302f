// The covariance families against the 60-digit reference of make_reference.py
// (families_reference.txt), their derivatives against central differences,
// the specification parser and the parameter domains.
//
// Error measure: |computed - reference| over the largest |reference| of the
// same column (acf, one dacf column, one d2acf entry) across the case's lags,
// so a derivative that passes through zero is held to its column's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stationary/families.h"

namespace {

using stationary::CovarianceTerms;
using stationary::FamilyError;

// One lag of one reference case. With P parameters, d1 holds P entries and d2 holds P * P, entry
// (i, j) at i * P + j. The member order matters because read_reference fills the struct by
// position.
struct RefLine {
    std::string covname;
    std::vector<double> theta;
    uint32_t N, lag;
    double acf;
    std::vector<double> d1, d2;
};

// Splits on whitespace, so a blank field gives an empty vector.
std::vector<double> numbers(const std::string &s)
{
    std::istringstream in(s);
    std::vector<double> v;
    std::string w;
    while (in >> w) v.push_back(std::strtod(w.c_str(), nullptr));
    return v;
}

// Strips spaces but not tabs. For a blank string both searches return npos, and the test on a
// keeps substr from throwing on that position.
std::string trim(const std::string &s)
{
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<RefLine> read_reference()
{
    std::ifstream in(MEXSCHUR_SOURCE_DIR "/tests/families/families_reference.txt");
    // If the file cannot be opened, the loop below reads nothing and the caller's check on the
    // number of lines ends the test.
    EXPECT_TRUE(in.good());
    std::vector<RefLine> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        size_t at = 0;
        for (;;) {
            // Cuts the line at each bar; the last field has no bar after it and takes the rest. "a
            // | b" gives "a" and "b", and a trailing bar would add an empty field.
            const size_t bar = line.find('|', at);
            f.push_back(trim(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        // Seven fields are needed because f[0] to f[6] are used below.
        EXPECT_EQ(f.size(), 7u) << line;
        RefLine r{f[0], numbers(f[1]), static_cast<uint32_t>(std::stoul(f[2])),
                  static_cast<uint32_t>(std::stoul(f[3])), std::strtod(f[4].c_str(), nullptr), numbers(f[5]),
                  numbers(f[6])};
        out.push_back(r);
    }
    return out;
}

// Results by column, lag running fastest: the derivative in parameter i at lag k is dacf[k + N *
// i], and the second derivative in i and j is d2acf[k + N * (i + P * j)].
struct Evaluated {
    std::vector<double> acf, dacf, d2acf;
};

// With second false, d2acf stays empty and a null pointer is passed for it. The status is checked
// with EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
Evaluated evaluate(const CovarianceTerms &covname, const std::vector<double> &theta, uint32_t N, bool second = true)
{
    const uint32_t P = stationary::covname_param_count(covname);
    Evaluated e{std::vector<double>(N), std::vector<double>(size_t(N) * P),
                std::vector<double>(second ? size_t(N) * P * P : 0)};
    const auto st = stationary::covariance_acf(covname, theta.data(), N, e.acf.data(), e.dacf.data(),
                                               second ? e.d2acf.data() : nullptr);
    EXPECT_EQ(st.error, FamilyError::none) << "detail " << st.detail;
    return e;
}

// The family name of a covname, for the per-family bounds.
std::string family_of(const std::string &covname)
{
    // A sum mixes families, so it has a bound of its own. Otherwise the name ends at the
    // parenthesis: "arma(2,1)" gives "arma", while "ar1" has none and is kept whole.
    if (covname.find('+') != std::string::npos) return "sum";
    return covname.substr(0, covname.find('('));
}

// Bounds on the error measure, per family: about ten times what was measured
// (printed by the test). Matern: its nu-derivative columns are small (z^2nu)
// at small z = sqrt(2 nu) k / l and carry an absolute error of a few
// 1e-15 s2 from the cancellation in d ln K_nu / d nu (1e-11 of the column
// at l = 3000).
const std::map<std::string, std::pair<double, double>> bounds = {
    // family: {acf and first derivatives, second derivatives}
    {"white", {1e-15, 1e-15}},   {"ar1", {3e-14, 3e-14}},    {"arma", {1e-14, 2e-14}},
    {"fgn", {1e-14, 1e-14}},     {"arfima", {6e-14, 6e-14}}, {"matern", {1e-10, 1e-9}},
    {"sqexp", {1e-14, 1e-14}},   {"powexp", {1e-14, 1e-14}}, {"sum", {5e-14, 2e-13}},
};

TEST(Families, AgainstSixtyDigitReference)
{
    const std::vector<RefLine> ref = read_reference();
    ASSERT_GT(ref.size(), 100u);
    // Group lines by case (covname + theta).
    std::map<std::string, std::vector<const RefLine *>> cases;
    // The map sorts its keys, so this list keeps the cases in file order for the printout.
    std::vector<std::string> order;
    for (const RefLine &r : ref) {
        // The stream prints theta with six significant digits, so two cases of one family must
        // differ within those digits or their lines would be merged.
        std::ostringstream key;
        key << r.covname << " [";
        for (double t : r.theta) key << ' ' << t;
        key << " ]";
        if (!cases.count(key.str())) order.push_back(key.str());
        cases[key.str()].push_back(&r);
    }
    std::map<std::string, std::pair<double, double>> worst;
    for (const std::string &key : order) {
        const auto &lines = cases[key];
        CovarianceTerms covname;
        ASSERT_TRUE(stationary::covname_parse(lines[0]->covname.c_str(), &covname)) << lines[0]->covname;
        const uint32_t P = stationary::covname_param_count(covname), N = lines[0]->N;
        // covariance_acf gets a bare pointer to theta, so the length must match the parsed
        // specification before evaluate is called.
        ASSERT_EQ(P, lines[0]->theta.size());
        const Evaluated e = evaluate(covname, lines[0]->theta, N);
        // Column scales over the case's lags.
        std::vector<double> scale(1 + P + P * P, 0.0);
        // scale holds the acf first, then P first derivatives, then P * P second ones. For P = 2
        // that is index 0, indices 1 to 2 and indices 3 to 6. The maxima must be complete before
        // any error is divided by them.
        for (const RefLine *r : lines) {
            scale[0] = std::max(scale[0], std::fabs(r->acf));
            for (uint32_t i = 0; i < P; ++i) scale[1 + i] = std::max(scale[1 + i], std::fabs(r->d1[i]));
            for (uint32_t i = 0; i < P * P; ++i) scale[1 + P + i] = std::max(scale[1 + P + i], std::fabs(r->d2[i]));
        }
        double e1 = 0, e2 = 0;
        for (const RefLine *r : lines) {
            const uint32_t k = r->lag;
            // A column whose reference is zero at the case's lags has no scale, so its error is
            // taken as absolute instead of dividing by zero.
            auto err = [&](double c, double v, double s) { return s > 1e-30 ? std::fabs(c - v) / s : std::fabs(c - v); };
            e1 = std::max(e1, err(e.acf[k], r->acf, scale[0]));
            for (uint32_t i = 0; i < P; ++i) e1 = std::max(e1, err(e.dacf[k + size_t(N) * i], r->d1[i], scale[1 + i]));
            // The computed entry is indexed with i fastest and the reference with j fastest; both
            // expressions address the same pair (i, j).
            for (uint32_t i = 0; i < P; ++i)
                for (uint32_t j = 0; j < P; ++j)
                    e2 = std::max(e2, err(e.d2acf[k + size_t(N) * (i + size_t(P) * j)], r->d2[i * P + j],
                                          scale[1 + P + i * P + j]));
        }
        const std::string fam = family_of(lines[0]->covname);
        std::printf("  %-36s acf, dacf %.1e   d2acf %.1e\n", key.c_str(), e1, e2);
        // The map entry starts at {0, 0} on first use, so the maximum needs no setup.
        worst[fam].first = std::max(worst[fam].first, e1);
        worst[fam].second = std::max(worst[fam].second, e2);
        // EXPECT lets the remaining cases run and print after a miss. A family without an entry in
        // bounds makes at() throw.
        EXPECT_LE(e1, bounds.at(fam).first) << key;
        EXPECT_LE(e2, bounds.at(fam).second) << key;
    }
    for (const auto &[fam, w] : worst) std::printf("  family %-8s worst %.1e / %.1e\n", fam.c_str(), w.first, w.second);
}

// Central differences of acf give dacf, of dacf give d2acf, to O(h^2)
// (relative steps 1e-5; bound 1e-6 of the column's scale).
TEST(Families, DerivativesAgainstCentralDifferences)
{
    // The parameters sit well inside their domains, since theta plus and minus the step must also
    // be accepted by covariance_acf.
    const struct {
        const char *covname;
        std::vector<double> theta;
        uint32_t N;
    } cases[] = {
        {"ar1", {0.6, 1.3}, 50},
        {"arma(2,1)", {0.9, -0.3, 0.5, 2.0}, 80},
        {"fgn", {0.3, 1.5}, 200},
        {"arfima(1,1)", {0.4, 0.15, 0.3, 1.0}, 300},
        {"arfima(2,0)", {0.5, -0.3, -0.2, 1.0}, 300},
        {"matern", {1.7, 6.0, 1.2}, 120},
        {"powexp", {4.0, 1.3, 0.7}, 60},
        {"sqexp + nugget", {3.0, 1.1, 0.2}, 40},
        {"arfima(0,2) + white", {0.2, -0.4, 0.3, 1.0, 0.5}, 100},
    };
    for (const auto &c : cases) {
        CovarianceTerms covname;
        ASSERT_TRUE(stationary::covname_parse(c.covname, &covname)) << c.covname;
        const uint32_t P = stationary::covname_param_count(covname), N = c.N;
        const Evaluated e = evaluate(covname, c.theta, N);
        double worst = 0;
        for (uint32_t i = 0; i < P; ++i) {
            // The step is relative above 1 and absolute below it: theta = 6 gives 6e-5 and theta =
            // 0.2 gives 1e-5. The floor keeps small parameters from getting a step lost in
            // rounding.
            const double h = 1e-5 * std::max(1.0, std::fabs(c.theta[i]));
            std::vector<double> tp = c.theta, tm = c.theta;
            tp[i] += h;
            tm[i] -= h;
            // One pair of shifted evaluations serves both checks: their acf is differenced against
            // column i of dacf, and their dacf columns against the second derivatives that involve
            // i.
            const Evaluated ep = evaluate(covname, tp, N), em = evaluate(covname, tm, N);
            double s1 = 0, m1 = 0;
            for (uint32_t k = 0; k < N; ++k) {
                s1 = std::max(s1, std::fabs(e.dacf[k + size_t(N) * i]));
                m1 = std::max(m1, std::fabs((ep.acf[k] - em.acf[k]) / (2 * h) - e.dacf[k + size_t(N) * i]));
            }
            if (s1 > 0) worst = std::max(worst, m1 / s1);
            // The floor of 1e-300 turns the bound into a demand for a practically exact zero when
            // the column is identically zero.
            EXPECT_LE(m1, 1e-6 * std::max(s1, 1e-300)) << c.covname << " d/dtheta" << i;
            for (uint32_t j = 0; j < P; ++j) {
                double s2 = 0, m2 = 0;
                for (uint32_t k = 0; k < N; ++k) {
                    // Column j of dacf was shifted along parameter i, so the matching entry is (j,
                    // i).
                    const double d2 = e.d2acf[k + size_t(N) * (j + size_t(P) * i)];
                    s2 = std::max(s2, std::fabs(d2));
                    m2 = std::max(m2, std::fabs((ep.dacf[k + size_t(N) * j] - em.dacf[k + size_t(N) * j]) / (2 * h) - d2));
                }
                if (s2 > 0) worst = std::max(worst, m2 / s2);
                EXPECT_LE(m2, 1e-6 * std::max(s2, 1e-300)) << c.covname << " d2/dtheta" << j << "dtheta" << i;
            }
        }
        std::printf("  %-22s central differences within %.1e\n", c.covname, worst);
    }
}

// A sum is the sum of its terms; its derivative blocks between terms are zero.
TEST(Families, SumAndNuggetAreTermwise)
{
    CovarianceTerms sum, a, b;
    ASSERT_TRUE(stationary::covname_parse("fgn + ar1 + nugget", &sum));
    ASSERT_TRUE(stationary::covname_parse("fgn", &a));
    ASSERT_TRUE(stationary::covname_parse("ar1", &b));
    const uint32_t N = 64;
    // The parameters of a sum are its terms' parameters in order, then the nugget: fgn takes 0 and
    // 1, ar1 takes 2 and 3, and the nugget variance 0.25 is number 4.
    const Evaluated es = evaluate(sum, {0.8, 2.0, 0.5, 1.0, 0.25}, N), ea = evaluate(a, {0.8, 2.0}, N),
                    eb = evaluate(b, {0.5, 1.0}, N);
    for (uint32_t k = 0; k < N; ++k) {
        // The nugget adds to lag 0 alone. The sum may be rounded in another order, hence the
        // few-ulp comparison, while the derivative columns below must match exactly.
        EXPECT_DOUBLE_EQ(es.acf[k], ea.acf[k] + eb.acf[k] + (k == 0 ? 0.25 : 0.0));
        EXPECT_EQ(es.dacf[k + N * 0], ea.dacf[k]);
        // Column 3 of the sum is the second parameter of ar1, which is column 1 in its own
        // evaluation.
        EXPECT_EQ(es.dacf[k + N * 3], eb.dacf[k + N]);
        EXPECT_EQ(es.dacf[k + N * 4], k == 0 ? 1.0 : 0.0);
        EXPECT_EQ(es.d2acf[k + N * (0 + 5 * 2)], 0.0);  // H with phi
        // The sum has 5 parameters, so its entry (2, 2) is the first diagonal entry of the ar1
        // block, index 0 on its own.
        EXPECT_EQ(es.d2acf[k + N * (2 + 5 * 2)], eb.d2acf[k]);
    }
}

TEST(Families, ParserNamesAndDomains)
{
    CovarianceTerms s;
    // The refused forms include a nugget without a term or given twice, missing or unclosed
    // orders, an AR order of 11, two terms without a plus, and nine terms.
    for (const char *bad : {"", "+", "fgn+", "arma", "arma(1)", "arma(11,0)", "nugget", "fgn+nugget+nugget",
                            "foo", "arma(1,1", "fgn fgn", "fgn+fgn+fgn+fgn+fgn+fgn+fgn+fgn+fgn"})
        EXPECT_FALSE(stationary::covname_parse(bad, &s)) << '"' << bad << '"';
    ASSERT_TRUE(stationary::covname_parse(" ARFIMA(1, 2) + Matern+nugget ", &s));
    // The nugget is a flag and does not count as a term, though it adds one parameter.
    EXPECT_EQ(s.terms, 2u);
    EXPECT_TRUE(s.nugget);
    EXPECT_EQ(stationary::covname_param_count(s), 5u + 3u + 1u);
    // The first term's names are plain and the second's carry ".2"; the nugget's has no suffix.
    const char *names[] = {"phi1", "d", "theta1", "theta2", "s2", "nu.2", "l.2", "s2.2", "tau2"};
    for (uint32_t i = 0; i < 9; ++i) {
        char buf[16];
        stationary::covname_param_name(s, i, buf, sizeof buf);
        EXPECT_STREQ(buf, names[i]);
    }
    // A sum has a variance per term and so no single scale, which is reported as -1. In arma(2,1)
    // the variance follows two phi and one theta, at index 3.
    EXPECT_EQ(stationary::covname_scale_index(s), -1);
    ASSERT_TRUE(stationary::covname_parse("arma(2,1)", &s));
    EXPECT_EQ(stationary::covname_scale_index(s), 3);

    // Domains: the first bad parameter's index, and covariance_acf refuses it.
    const struct {
        const char *covname;
        std::vector<double> theta;
        // Zero-based index of the refused parameter, or -1 if theta is valid. Stationarity is a
        // joint condition on the phi, so a failing pair is reported at index 0. A zero variance is
        // refused for ar1, but a zero nugget is accepted.
        int bad;
    } domains[] = {
        {"ar1", {1.0, 1.0}, 0},          {"ar1", {0.5, 0.0}, 1},        {"ar1", {0.5, NAN}, 1},
        {"arma(2,0)", {1.5, -0.4, 1.0}, 0}, {"arma(2,0)", {0.5, 0.5, 1.0}, 0},  // a unit root
        {"arma(2,0)", {1.2, -0.5, 1.0}, -1}, {"fgn", {1.0, 1.0}, 0},     {"fgn", {0.0, 1.0}, 0},
        {"arfima(0,0)", {0.5, 1.0}, 0},  {"arfima(1,0)", {0.5, -0.5, 1.0}, 1}, {"matern", {0.0, 1.0, 1.0}, 0},
        {"matern", {101.0, 1.0, 1.0}, 0}, {"matern", {1.0, -1.0, 1.0}, 1}, {"powexp", {1.0, 2.5, 1.0}, 1},
        {"sqexp+nugget", {1.0, 1.0, -0.1}, 2}, {"sqexp+nugget", {1.0, 1.0, 0.0}, -1},
    };
    for (const auto &d : domains) {
        ASSERT_TRUE(stationary::covname_parse(d.covname, &s));
        EXPECT_EQ(stationary::covname_check(s, d.theta.data()), d.bad) << d.covname;
        std::vector<double> acf(8);
        const auto st = stationary::covariance_acf(s, d.theta.data(), 8, acf.data(), nullptr, nullptr);
        EXPECT_EQ(st.error, d.bad < 0 ? FamilyError::none : FamilyError::bad_parameter) << d.covname;
        // On refusal, detail carries the same index that covname_check returned.
        if (d.bad >= 0) {
            EXPECT_EQ(st.detail, d.bad) << d.covname;
        }
    }
    // 1 - 1.5 z + 0.4 z^2 has the root 0.85 inside the unit circle; 1 - 1.2 z + 0.3 z^2 none.
    const double c[2] = {1.5, -0.4}, ok[2] = {1.2, -0.3};
    // By the step-down recursion the first reflection coefficient is phi1 / (1 - phi2): 1.5 / 1.4,
    // about 1.07, for c and 1.2 / 1.3, about 0.92, for ok. The second is phi2 itself, below 1 in
    // size for both.
    EXPECT_GT(stationary::max_reflection(c, 2), 1.0);
    EXPECT_LT(stationary::max_reflection(ok, 2), 1.0);
}

// An AR part that does not decay within 2^20 lags is reported, not truncated.
TEST(Families, NearUnitRootArfimaIsRefused)
{
    CovarianceTerms s;
    ASSERT_TRUE(stationary::covname_parse("arfima(1,0)", &s));
    // This phi is below 1, so the model is stationary and the error is not bad_parameter. After
    // 2^20 lags its power is still about exp(-1.05) = 0.35, far from negligible, and asking for 16
    // lags does not avoid the refusal.
    const double theta[3] = {1.0 - 1e-6, 0.1, 1.0};
    std::vector<double> acf(16);
    const auto st = stationary::covariance_acf(s, theta, 16, acf.data(), nullptr, nullptr);
    EXPECT_EQ(st.error, FamilyError::too_persistent);
}

}  // namespace
