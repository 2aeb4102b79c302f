// The large-N accuracy cases (N = 2000, 8000), built exactly as
// tests/octave/likelihood_reference.py builds its small ones: p = 2, the
// second parameter a scale (dacf_2 = acf), one series x_i = sin(0.37 i) +
// 0.1 (i mod 7).
#ifndef MEXSCHUR_TESTS_STATIONARY_LARGE_CASES_H
#define MEXSCHUR_TESTS_STATIONARY_LARGE_CASES_H

#include <cmath>
#include <string>
#include <vector>

#include "model_cases.h"

namespace large_cases {

inline const std::vector<std::string> &names()
{
    static const std::vector<std::string> n = {"ar1 phi=0.9999", "ar1 phi=0.999999", "fgn H=0.8",
                                               "fgn H=0.99", "gauss ell=3 nugget=1e-8",
                                               "gauss ell=4 nugget=1e-11"};
    return n;
}

inline model_cases::Covariance make(const std::string &name, uint32_t N)
{
    model_cases::Covariance c;
    c.name = name;
    c.N = N;
    c.p = 2;
    c.acf.resize(N);
    c.dacf.resize(2 * static_cast<size_t>(N));
    double *d1 = c.dacf.data(), *d2 = d1 + N;
    for (uint32_t i = 0; i < N; ++i) {
        const double k = i;
        if (name.rfind("ar1", 0) == 0) {
            const double phi = name == "ar1 phi=0.9999" ? 0.9999 : 0.999999;
            c.acf[i] = std::pow(phi, k) / (1 - phi * phi);
            d1[i] = k * std::pow(phi, std::max(k - 1, 0.0)) / (1 - phi * phi) +
                    2 * std::pow(phi, k + 1) / ((1 - phi * phi) * (1 - phi * phi));
        } else if (name.rfind("fgn", 0) == 0) {
            const double h = name == "fgn H=0.8" ? 0.8 : 0.99;
            auto f = [&](double u) { return std::pow(std::fabs(u), 2 * h); };
            auto lg = [&](double u) {
                const double a = std::fabs(u);
                return a > 0 ? std::log(a) * std::pow(a, 2 * h) : 0.0;
            };
            c.acf[i] = 0.5 * (f(k + 1) - 2 * f(k) + f(k - 1));
            d1[i] = lg(k + 1) - 2 * lg(k) + lg(k - 1);
        } else {
            const bool first = name == "gauss ell=3 nugget=1e-8";
            const double ell = first ? 3.0 : 4.0, nugget = first ? 1e-8 : 1e-11;
            const double g = std::exp(-k * k / (2 * ell * ell));
            c.acf[i] = g + (i == 0 ? nugget : 0.0);
            d1[i] = g * k * k / (ell * ell * ell);
        }
        d2[i] = c.acf[i];
    }
    return c;
}

}  // namespace large_cases

#endif
