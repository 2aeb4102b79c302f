// The families of families.h one by one. Each adds its term's autocovariance
// to sink.acf and writes the columns of its own parameters in dacf and d2acf
// (the caller has zeroed them, so the blocks between terms stay zero).
#ifndef MEXSCHUR_STATIONARY_FAMILY_TERMS_H
#define MEXSCHUR_STATIONARY_FAMILY_TERMS_H

#include <stddef.h>
#include <stdint.h>

#include "stationary/families.h"

namespace stationary {

// Where a term writes: lags 0 .. N-1, its parameters at columns offset .. of P.
struct AcfSink {
    uint32_t N, P, offset;
    double *acf, *dacf, *d2acf;
    double *d(uint32_t i) const
    {
        return dacf ? dacf + static_cast<size_t>(N) * (offset + i) : nullptr;
    }
    double *d2(uint32_t i, uint32_t j) const
    {
        return d2acf ? d2acf + static_cast<size_t>(N) * ((offset + i) + static_cast<size_t>(P) * (offset + j))
                     : nullptr;
    }
    // Second derivative columns (i, j) and (j, i) written with one value.
    void set2(uint32_t i, uint32_t j, uint32_t k, double v) const
    {
        d2(i, j)[k] = v;
        d2(j, i)[k] = v;
    }
};

FamilyStatus acf_white(const double *theta, const AcfSink &out);
FamilyStatus acf_ar1(const double *theta, const AcfSink &out);
FamilyStatus acf_arma(uint32_t p, uint32_t q, const double *theta, const AcfSink &out);
FamilyStatus acf_fgn(const double *theta, const AcfSink &out);
FamilyStatus acf_arfima(uint32_t p, uint32_t q, const double *theta, const AcfSink &out);
FamilyStatus acf_matern(const double *theta, const AcfSink &out);
FamilyStatus acf_sqexp(const double *theta, const AcfSink &out);
FamilyStatus acf_powexp(const double *theta, const AcfSink &out);

// The ARMA autocovariance with unit innovation variance, written (not added)
// at lags 0 .. out.N-1 into out.acf, and its derivatives in the m = p + q
// coefficients (phi, then theta) into out's columns 0 .. m-1 when out has
// derivative arrays.
FamilyStatus arma_unit_acf(uint32_t p, uint32_t q, const double *phi, const double *theta,
                           const AcfSink &out);

}  // namespace stationary

#endif
