// Covariance specifications: parsing, parameter counts, names and domains,
// and the sum of the terms' autocovariances with the nugget.
#include "stationary/families.h"

#include "stationary/family_terms.h"
#include "stationary/family_math.h"

namespace stationary {

namespace {

// One row per keyword. Names must be in lower case, because word_is folds only the user's text.
struct FamilyName {
    const char *name;
    Family family;
    bool orders;  // takes (p,q)
};

const FamilyName family_names[] = {
    {"white", Family::white, false},   {"ar1", Family::ar1, false},
    {"arma", Family::arma, true},      {"fgn", Family::fgn, false},
    {"arfima", Family::arfima, true},  {"matern", Family::matern, false},
    {"sqexp", Family::sqexp, false},   {"powexp", Family::powexp, false},
};

const char *skip_spaces(const char *s)
{
    while (*s == ' ' || *s == '\t') ++s;
    return s;
}

// Digits count as letters so that "ar1" is read as one word.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the word s[0 .. len-1] equals name, ignoring case.
bool word_is(const char *s, uint32_t len, const char *name)
{
    uint32_t i = 0;
    for (; i < len && name[i]; ++i)
        if (lower(s[i]) != name[i]) return false;
    // Both strings must end together: "ar" matches the first two characters of "ar1" but is
    // refused here.
    return i == len && name[i] == 0;
}

// Reads one order with blanks allowed around it and returns the position after it, or null when
// there is no digit or the value exceeds max_order.
const char *parse_order(const char *s, uint32_t *value)
{
    s = skip_spaces(s);
    if (*s < '0' || *s > '9') return nullptr;
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + static_cast<uint32_t>(*s - '0');
        // Tested after every digit, so a long run of digits is refused before v can overflow.
        if (v > max_order) return nullptr;
        ++s;
    }
    *value = v;
    return skip_spaces(s);
}

// Appends text to buf at *at, keeping room for the NUL.
void append(char *buf, uint32_t len, uint32_t *at, const char *text)
{
    while (*text && *at + 1 < len) buf[(*at)++] = *text++;
    buf[*at] = 0;
}

void append_number(char *buf, uint32_t len, uint32_t *at, uint32_t v)
{
    // Digits come out lowest first and are reversed into text: 120 gives '0', '2', '1'. A uint32_t
    // has at most ten digits, so twelve characters also hold the NUL, and the do loop still writes
    // "0" for zero.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    char text[12];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    append(buf, len, at, text);
}

// The parameter name of parameter i of one term, and its domain check.
void term_param_name(const FamilyTerm &t, uint32_t i, char *buf, uint32_t len, uint32_t *at)
{
    const uint32_t n = family_param_count(t);
    // The variance is the last parameter in every family, so it is settled before the switch and
    // the cases below deal only with shape parameters.
    if (i + 1 == n) return append(buf, len, at, "s2");
    switch (t.family) {
    case Family::ar1: return append(buf, len, at, "phi");
    case Family::arma:
        if (i < t.p) {
            append(buf, len, at, "phi");
            return append_number(buf, len, at, i + 1);
        }
        append(buf, len, at, "theta");
        return append_number(buf, len, at, i - t.p + 1);
    case Family::arfima:
        if (i < t.p) {
            append(buf, len, at, "phi");
            return append_number(buf, len, at, i + 1);
        }
        if (i == t.p) return append(buf, len, at, "d");
        append(buf, len, at, "theta");
        // d sits between the two coefficient groups, hence no + 1 here as in arma. For arfima(1,1)
        // the order is phi1, d, theta1, s2, and i = 2 gives theta1.
        return append_number(buf, len, at, i - t.p);
    case Family::fgn: return append(buf, len, at, "H");
    case Family::matern: return append(buf, len, at, i == 0 ? "nu" : "l");
    case Family::sqexp: return append(buf, len, at, "l");
    case Family::powexp: return append(buf, len, at, i == 0 ? "l" : "alpha");
    case Family::white: break;
    }
}

// -1 when the term's parameters are in its domain, else the first bad index.
int term_check(const FamilyTerm &t, const double *th)
{
    const uint32_t n = family_param_count(t);
    for (uint32_t i = 0; i < n; ++i)
        if (!fmath::is_finite(th[i])) return static_cast<int>(i);
    // Written as a negated comparison, like the range tests below; the variance must be strictly
    // positive, unlike the nugget, which may be 0.
    if (!(th[n - 1] > 0)) return static_cast<int>(n - 1);
    switch (t.family) {
    case Family::white: return -1;
    case Family::ar1: return fmath::fabs(th[0]) < 1 ? -1 : 0;
    case Family::arma:
    case Family::arfima:
        // The autoregressive coefficients are valid or not only as a group, so a failure is
        // reported at the first of them, whichever is at fault. The theta coefficients need only
        // be finite.
        if (t.p > 0 && !(max_reflection(th, t.p) < 1)) return 0;
        if (t.family == Family::arfima && !(th[t.p] > -0.5 && th[t.p] < 0.5)) return static_cast<int>(t.p);
        return -1;
    case Family::fgn: return (th[0] > 0 && th[0] < 1) ? -1 : 0;
    case Family::matern:
        if (!(th[0] > 0 && th[0] <= 100)) return 0;
        return th[1] > 0 ? -1 : 1;
    case Family::sqexp: return th[0] > 0 ? -1 : 0;
    case Family::powexp:
        if (!(th[0] > 0)) return 0;
        return (th[1] > 0 && th[1] <= 2) ? -1 : 1;
    }
    return -1;
}

}  // namespace

// Accepts terms joined by '+', such as "arma(2,1) + nugget", with blanks allowed between tokens.
// The result is built in a local and copied out only at the end, so a false return leaves *covname
// as it was.
bool covname_parse(const char *text, CovarianceTerms *covname)
{
    CovarianceTerms s;
    const char *c = skip_spaces(text);
    for (;;) {
        uint32_t len = 0;
        while (is_letter(c[len])) ++len;
        // Also catches empty text and a trailing '+', since the loop comes back here expecting
        // another word.
        if (len == 0) return false;
        if (word_is(c, len, "nugget")) {
            // The nugget is a flag outside the term list: it may stand anywhere in the text but
            // only once, and its parameter still comes last in theta.
            if (s.nugget) return false;
            s.nugget = true;
            c = skip_spaces(c + len);
        } else {
            const FamilyName *f = nullptr;
            for (const FamilyName &fn : family_names)
                if (word_is(c, len, fn.name)) f = &fn;
            if (!f || s.terms == max_terms) return false;
            FamilyTerm t{f->family, 0, 0};
            c = skip_spaces(c + len);
            if (f->orders) {
                if (*c != '(') return false;
                c = parse_order(c + 1, &t.p);
                if (!c || *c != ',') return false;
                c = parse_order(c + 1, &t.q);
                if (!c || *c != ')') return false;
                c = skip_spaces(c + 1);
            }
            s.term[s.terms++] = t;
        }
        if (*c == 0) break;
        if (*c != '+') return false;
        c = skip_spaces(c + 1);
    }
    // A nugget alone is not a specification; at least one term is required.
    if (s.terms == 0) return false;
    *covname = s;
    return true;
}

// These counts fix the layout of theta: checks, names and derivative columns all step from term to
// term by them, so a change here must be matched in term_check and term_param_name.
uint32_t family_param_count(const FamilyTerm &t)
{
    switch (t.family) {
    case Family::white: return 1;
    case Family::ar1: return 2;
    case Family::arma: return t.p + t.q + 1;
    case Family::fgn: return 2;
    case Family::arfima: return t.p + t.q + 2;
    case Family::matern: return 3;
    case Family::sqexp: return 2;
    case Family::powexp: return 3;
    }
    return 0;
}

uint32_t covname_param_count(const CovarianceTerms &covname)
{
    uint32_t n = covname.nugget ? 1 : 0;
    for (uint32_t t = 0; t < covname.terms; ++t) n += family_param_count(covname.term[t]);
    return n;
}

// Walks the terms, reducing i until it falls inside one. Terms after the first get their 1-based
// number as a suffix: in "ar1+matern", i = 3 skips two parameters, becomes 1 in the second term
// and gives "l.2". An index past the end leaves an empty string; len must be at least 1.
void covname_param_name(const CovarianceTerms &covname, uint32_t i, char *buf, uint32_t len)
{
    uint32_t at = 0;
    buf[0] = 0;
    for (uint32_t t = 0; t < covname.terms; ++t) {
        const uint32_t n = family_param_count(covname.term[t]);
        if (i < n) {
            term_param_name(covname.term[t], i, buf, len, &at);
            if (t > 0) {
                append(buf, len, &at, ".");
                append_number(buf, len, &at, t + 1);
            }
            return;
        }
        i -= n;
    }
    if (covname.nugget && i == 0) append(buf, len, &at, "tau2");
}

// Only a single term without nugget has one variance for the whole covariance. Its index is that
// of the last parameter, 3 for arma(2,1); otherwise -1.
int covname_scale_index(const CovarianceTerms &covname)
{
    if (covname.terms != 1 || covname.nugget) return -1;
    return static_cast<int>(family_param_count(covname.term[0])) - 1;
}

// Returns the position in the whole of theta of the first bad parameter, or -1. The terms are
// checked in order and the nugget last.
int covname_check(const CovarianceTerms &covname, const double *theta)
{
    uint32_t o = 0;
    for (uint32_t t = 0; t < covname.terms; ++t) {
        const int bad = term_check(covname.term[t], theta + o);
        if (bad >= 0) return static_cast<int>(o) + bad;
        o += family_param_count(covname.term[t]);
    }
    if (covname.nugget && !(fmath::is_finite(theta[o]) && theta[o] >= 0)) return static_cast<int>(o);
    return -1;
}

// Runs the Levinson recursion downwards from the order-n autoregressive coefficients to recover
// the reflection coefficients. The process is stationary exactly when all are below 1 in size,
// which callers test on the result. For {0.5, 0.3}: the first is 0.3, then (0.5 + 0.3 * 0.5) /
// 0.91 = 0.714, which is returned.
double max_reflection(const double *c, uint32_t n)
{
    double a[max_order + 1], b[max_order + 1];
    if (n > max_order) return fmath::infinity();
    for (uint32_t j = 1; j <= n; ++j) a[j] = c[j - 1];
    double worst = 0.0;
    for (uint32_t k = n; k >= 1; --k) {
        const double kappa = a[k];
        const double r = fmath::fabs(kappa);
        // Stops at the first coefficient of size 1 or more, as the next step would divide by zero
        // or lose its meaning. The value returned is then that one, not the maximum; NaN becomes
        // infinity so that it fails the callers' test as well.
        if (!(r < 1)) return r != r ? fmath::infinity() : r;
        if (r > worst) worst = r;
        const double scale = 1.0 / ((1.0 - kappa) * (1.0 + kappa));
        // Each new entry needs both a[j] and a[k - j], so the lower order is built in b and copied
        // back; updating in place would read entries already replaced.
        for (uint32_t j = 1; j < k; ++j) b[j] = (a[j] + kappa * a[k - j]) * scale;
        for (uint32_t j = 1; j < k; ++j) a[j] = b[j];
    }
    return worst;
}

FamilyStatus covariance_acf(const CovarianceTerms &covname, const double *theta, uint32_t N,
                            double *acf, double *dacf, double *d2acf)
{
    // Second derivatives are accepted only together with first ones.
    if (covname.terms == 0 || covname.terms > max_terms || N == 0 || (d2acf && !dacf))
        return FamilyStatus{FamilyError::bad_covname, 0};
    for (uint32_t t = 0; t < covname.terms; ++t) {
        const FamilyTerm &f = covname.term[t];
        const bool ordered = f.family == Family::arma || f.family == Family::arfima;
        if (f.p > max_order || f.q > max_order || (!ordered && (f.p || f.q)))
            return FamilyStatus{FamilyError::bad_covname, static_cast<double>(t)};
    }
    // The domain check comes before any output is written, so a bad parameter leaves the arrays
    // untouched. The index reported counts through the whole of theta.
    const int bad = covname_check(covname, theta);
    if (bad >= 0) return FamilyStatus{FamilyError::bad_parameter, static_cast<double>(bad)};
    const uint32_t P = covname_param_count(covname);
    // Sizes are kept in 64 bits: dacf has N P entries and d2acf N P P.
    const uint64_t n1 = static_cast<uint64_t>(N) * P;
    // The arrays are cleared once here because the terms share them and their contributions are to
    // be summed.
    for (uint32_t k = 0; k < N; ++k) acf[k] = 0.0;
    if (dacf)
        for (uint64_t k = 0; k < n1; ++k) dacf[k] = 0.0;
    if (d2acf)
        for (uint64_t k = 0; k < n1 * P; ++k) d2acf[k] = 0.0;
    // Offset of the current term's parameters in theta, passed on in the sink to place its
    // derivatives. For "ar1 + matern + nugget" it runs 0, 2, 5, ending on the nugget.
    uint32_t o = 0;
    for (uint32_t t = 0; t < covname.terms; ++t) {
        const FamilyTerm &f = covname.term[t];
        const AcfSink sink{N, P, o, acf, dacf, d2acf};
        const double *th = theta + o;
        FamilyStatus st = family_ok();
        switch (f.family) {
        case Family::white: st = acf_white(th, sink); break;
        case Family::ar1: st = acf_ar1(th, sink); break;
        case Family::arma: st = acf_arma(f.p, f.q, th, sink); break;
        case Family::fgn: st = acf_fgn(th, sink); break;
        case Family::arfima: st = acf_arfima(f.p, f.q, th, sink); break;
        case Family::matern: st = acf_matern(th, sink); break;
        case Family::sqexp: st = acf_sqexp(th, sink); break;
        case Family::powexp: st = acf_powexp(th, sink); break;
        }
        // An error here leaves the arrays partly summed, so they are usable only when the status
        // is none.
        if (st.error != FamilyError::none) return st;
        o += family_param_count(f);
    }
    if (covname.nugget) {
        // The nugget is white noise and adds at lag 0 alone. Being linear in its parameter, it has
        // derivative 1 there and no second derivative, so d2acf keeps its zeros.
        acf[0] += theta[o];
        if (dacf) dacf[static_cast<size_t>(N) * o] = 1.0;
    }
    return family_ok();
}

}  // namespace stationary
