// Reading reference files and measuring relative errors for the accuracy tests.
#ifndef MEXSCHUR_TESTS_STATIONARY_ACCURACY_SUPPORT_H
#define MEXSCHUR_TESTS_STATIONARY_ACCURACY_SUPPORT_H

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_cases.h"
#include "stationary/model.h"

namespace accuracy {

// One case of a reference file: "case <name>", then "<key> <values..>" lines.
struct FileCase {
    std::string name;
    std::string inputs;  // "# inputs <hash>" after the case line, if any
    std::map<std::string, std::vector<long double>> values;
    std::vector<double> doubles(const std::string &key) const
    {
        const auto &v = values.at(key);
        return std::vector<double>(v.begin(), v.end());
    }
};

inline std::vector<FileCase> read_cases(const std::string &path)
{
    std::ifstream in(path);
    std::vector<FileCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# inputs ", 0) == 0 && !cases.empty()) cases.back().inputs = line.substr(9);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "case") {
            cases.push_back({});
            std::getline(s >> std::ws, cases.back().name);
            continue;
        }
        std::vector<long double> v;
        std::string token;
        while (s >> token) v.push_back(std::strtold(token.c_str(), nullptr));
        cases.back().values[key] = v;
    }
    return cases;
}

// Relative errors as the Octave accuracy test takes them: |a - b| / |b|,
// the 2-norm for the gradient, the Frobenius norm for the Fisher information.
template <class A, class B>
double relative(const std::vector<A> &a, const std::vector<B> &b)
{
    long double num = 0, den = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const long double d = static_cast<long double>(a[i]) - static_cast<long double>(b[i]);
        num += d * d;
        den += static_cast<long double>(b[i]) * static_cast<long double>(b[i]);
    }
    return static_cast<double>(std::sqrt(num) / std::sqrt(den));
}

template <class A, class B>
double relative(A a, B b)
{
    return relative(std::vector<A>{a}, std::vector<B>{b});
}

// ll, grad, Fisher of the model for one series.
struct Computed {
    double ll = 0;
    std::vector<double> grad, fisher;
    bool ok = false;
};

inline Computed compute(const model_cases::Covariance &c, const double *x, stationary::ModelOptions o)
{
    Computed out;
    stationary::Model m;
    if (stationary::model_create_with(m, c.acf.data(), c.N, c.dacf.data(), c.p, nullptr, o).error !=
        stationary::ModelError::none)
        return out;
    out.grad.resize(c.p);
    out.fisher.resize(static_cast<size_t>(c.p) * c.p);
    out.ok = stationary::model_loglik(m, x, 1, nullptr, &out.ll, out.grad.data()).error ==
                 stationary::ModelError::none &&
             stationary::model_fisher(m, nullptr, 1, out.fisher.data()).error == stationary::ModelError::none;
    stationary::model_free(m);
    return out;
}

}  // namespace accuracy

#endif
