// The 60-digit references of toeplitz_reference.txt (make_reference.py): per
// case the double inputs and the results, rounded to double.
#ifndef MEXSCHUR_TESTS_SUPERFAST_FN_REFERENCE_FILE_H
#define MEXSCHUR_TESTS_SUPERFAST_FN_REFERENCE_FILE_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace reference_file {

struct Case {
    std::string name;
    int m = 0;
    double kappa = 0;
    std::vector<double> a, c, v;
    // ln det A, v'A^-1 v, trace(A^-1), v'A^-2 v, trace(A^-1 B), v'A^-1 B A^-1 v
    double logdet = 0, quad = 0, trace = 0, quad2 = 0, trace_b = 0, score2 = 0;
    std::vector<double> solve, b_solve;  // A^-1 v, B A^-1 v
};

inline std::vector<double> numbers(std::istringstream &in)
{
    std::vector<double> v;
    // strtod: subnormal values are data here, not range errors.
    for (std::string t; in >> t;) v.push_back(std::strtod(t.c_str(), nullptr));
    return v;
}

inline std::vector<Case> load(const std::string &path)
{
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<Case> cases;
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "case") {
            cases.emplace_back();
            in >> cases.back().name >> cases.back().m >> cases.back().kappa;
            continue;
        }
        if (key.empty() || key[0] == '#' || cases.empty()) continue;
        Case &c = cases.back();
        const std::vector<double> v = numbers(in);
        if (key == "a") c.a = v;
        else if (key == "c") c.c = v;
        else if (key == "v") c.v = v;
        else if (key == "solve") c.solve = v;
        else if (key == "b_solve") c.b_solve = v;
        else if (key == "scalars" && v.size() == 6) {
            c.logdet = v[0], c.quad = v[1], c.trace = v[2];
            c.quad2 = v[3], c.trace_b = v[4], c.score2 = v[5];
        }
    }
    return cases;
}

}  // namespace reference_file

#endif
