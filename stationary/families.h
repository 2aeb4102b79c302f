// Covariance families of stationary series on the regular grid t = 0, 1, 2, ...
// and their sums with a nugget: the autocovariance at lags 0 .. N-1 with its
// exact first and second derivatives in the parameters, for stationary::Model.
//
//   family   parameters (in this order)       acf(k) for k >= 1 (acf(0) = variance)
//   white    s2                                0
//   ar1      phi, s2                           s2 phi^k / (1 - phi^2)           |phi| < 1
//   arma     phi_1..phi_p, theta_1..theta_q, s2  of phi(B) x = theta(B) e, var e = s2
//   fgn      H, s2                             s2 (|k+1|^2H - 2|k|^2H + |k-1|^2H) / 2
//   arfima   phi_1..p, d, theta_1..q, s2       of phi(B) (1-B)^d x = theta(B) e, |d| < 1/2
//   matern   nu, l, s2                         s2 2^(1-nu)/Gamma(nu) z^nu K_nu(z), z = sqrt(2 nu) k / l
//   sqexp    l, s2                             s2 exp(-k^2 / (2 l^2))
//   powexp   l, alpha, s2                      s2 exp(-(k / l)^alpha),  0 < alpha <= 2
//   nugget   tau2                              adds tau2 at lag 0
//
// A covariance is a sum of up to max_terms families and an optional nugget;
// its parameter vector is the terms' parameters one after the other, then
// tau2. Methods and costs per family are in the .cpp files (family_*.cpp).
// Accuracy against 60-digit mpmath values (tests/families; error over the
// largest value of the same acf, dacf or d2acf column across the lags tested;
// acf and first derivatives / second derivatives):
//   white 0 / 0, ar1 2e-15 / 3e-15 (phi = 0.999 included), arma 8e-16 / 1e-15,
//   fgn 5e-16 / 7e-16 (N = 1e5, H = 0.2 .. 0.95 and 1/2 + 1e-7), arfima 6e-15 /
//   6e-15, matern 2e-15 / 2e-15 at nu = 0.3 .. 1.5 and up to 9e-12 / 6e-11
//   where a nu-derivative column is small (nu = 12, l = 3000; see
//   family_matern.cpp), sqexp, powexp 3e-16 / 4e-16.
// Module code: raw arrays, status returns, scratch from core/scratch.h.
//
// Layouts as stationary::Model takes them: dacf N x P column-major
// (dacf[k + N*i]), d2acf N x P x P (d2acf[k + N*(i + P*j)]).
#ifndef MEXSCHUR_STATIONARY_FAMILIES_H
#define MEXSCHUR_STATIONARY_FAMILIES_H

#include <stdint.h>

namespace stationary {

enum class Family : uint8_t { white, ar1, arma, fgn, arfima, matern, sqexp, powexp };

struct FamilyTerm {
    Family family;
    uint32_t p, q;  // AR and MA orders of arma and arfima; 0 otherwise
};

const uint32_t max_terms = 8;
const uint32_t max_order = 10;  // p, q <= max_order

struct CovarianceTerms {
    uint32_t terms = 0;
    FamilyTerm term[max_terms]{};
    bool nugget = false;
};

enum class FamilyError {
    none = 0,
    bad_covname,        // a name, order or count that is not allowed
    bad_parameter,   // detail: the index of the first parameter out of its domain
    out_of_memory,   // detail: the bytes that could not be had
    too_persistent,  // an AR part so close to a unit root that its acf does not decay within 2^20 lags
};

struct FamilyStatus {
    FamilyError error;
    double detail;
};

inline FamilyStatus family_ok() { return FamilyStatus{FamilyError::none, 0.0}; }

// Parses "fgn", "arma(2,1)", "arfima(1,0)", "matern + nugget", "ar1+white" ...
// (names as in the table, arma/arfima with (p,q), terms joined by '+', spaces
// allowed, "nugget" at most once). Returns false on anything else.
bool covname_parse(const char *text, CovarianceTerms *covname);

uint32_t family_param_count(const FamilyTerm &t);
uint32_t covname_param_count(const CovarianceTerms &covname);

// The name of parameter i ("phi1", "theta2", "d", "H", "nu", "l", "alpha",
// "s2", "tau2"; with ".2", ".3" after it for the second and later terms of a
// sum), NUL-terminated in buf (len >= 16).
void covname_param_name(const CovarianceTerms &covname, uint32_t i, char *buf, uint32_t len);

// The index of the one scale parameter s2 when acf is s2 times a function of
// the others (a single term, no nugget), else -1: that s2 can be profiled out.
int covname_scale_index(const CovarianceTerms &covname);

// Whether theta is inside the domain (stationary AR parts, 0 < H < 1, ...):
// the index of the first parameter out of it, or -1.
int covname_check(const CovarianceTerms &covname, const double *theta);

// The largest |reflection coefficient| of the AR polynomial 1 - c_1 z - ... - c_n z^n
// by the Levinson step-down: < 1 exactly when its roots are outside the unit circle.
double max_reflection(const double *c, uint32_t n);

// acf (N), and dacf (N x P) and d2acf (N x P x P) when not null, at theta.
// N >= 1; d2acf only with dacf. On an error nothing is defined.
FamilyStatus covariance_acf(const CovarianceTerms &covname, const double *theta, uint32_t N,
                            double *acf, double *dacf, double *d2acf);

}  // namespace stationary

#endif
