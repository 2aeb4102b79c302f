// The large-N accuracy cases (N = 2000, 8000), the families of
// tests/octave/likelihood_reference.py: p = 2, the second parameter a scale
// (dacf_2 = acf), one series x_i = sin(0.37 i) + 0.1 (i mod 7). Computed in
// __float128 by libquadmath (software: the same bits on every target, where
// the C libraries' pow, exp, log and sin differ in the last bit) and rounded
// to double, so that the stored references hold on every target.
#ifndef MEXSCHUR_TESTS_STATIONARY_LARGE_CASES_H
#define MEXSCHUR_TESTS_STATIONARY_LARGE_CASES_H

#include <quadmath.h>

#include <cmath>
#include <cstdio>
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
    using q = __float128;
    for (uint32_t i = 0; i < N; ++i) {
        const q k = i;
        q acf = 0, d = 0;
        if (name.rfind("ar1", 0) == 0) {
            const q phi = name == "ar1 phi=0.9999" ? q(0.9999) : q(0.999999);
            acf = powq(phi, k) / (1 - phi * phi);
            d = k * powq(phi, k > 0 ? k - 1 : q(0)) / (1 - phi * phi) +
                2 * powq(phi, k + 1) / ((1 - phi * phi) * (1 - phi * phi));
        } else if (name.rfind("fgn", 0) == 0) {
            const q h = name == "fgn H=0.8" ? q(0.8) : q(0.99);
            auto f = [&](q u) { return u == 0 ? q(0) : powq(fabsq(u), 2 * h); };
            auto lg = [&](q u) { return u == 0 ? q(0) : logq(fabsq(u)) * powq(fabsq(u), 2 * h); };
            acf = (f(k + 1) - 2 * f(k) + f(k - 1)) / 2;
            d = lg(k + 1) - 2 * lg(k) + lg(k - 1);
        } else {
            const bool first = name == "gauss ell=3 nugget=1e-8";
            const q ell = first ? 3 : 4, nugget = first ? q(1e-8) : q(1e-11);
            const q g = expq(-k * k / (2 * ell * ell));
            acf = g + (i == 0 ? nugget : q(0));
            d = g * k * k / (ell * ell * ell);
        }
        c.acf[i] = static_cast<double>(acf);
        d1[i] = static_cast<double>(d);
        d2[i] = c.acf[i];
    }
    return c;
}

// x_i = sin(0.37 i) + 0.1 (i mod 7), the same way.
inline std::vector<double> data(uint32_t N)
{
    std::vector<double> x(N);
    for (uint32_t i = 0; i < N; ++i)
        x[i] = static_cast<double>(sinq(__float128(0.37) * i) + __float128(0.1) * (i % 7));
    return x;
}

// FNV-1a of the bits of acf, dacf and x: the reference file's "inputs".
inline std::string inputs_hash(const model_cases::Covariance &c, const std::vector<double> &x)
{
    uint64_t h = 14695981039346656037ull;
    auto mix = [&](const std::vector<double> &v) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(v.data());
        for (size_t i = 0; i < v.size() * sizeof(double); ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    mix(c.acf);
    mix(c.dacf);
    mix(x);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace large_cases

#endif
