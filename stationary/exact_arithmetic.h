// Error-free transformations and double-double arithmetic without a fused
// multiply-add (the modules are built with -ffp-contract=off and link no
// math library beyond log): what the compensated sums and products and the
// double-double Levinson-Durbin recursion are made of.
#ifndef MEXSCHUR_STATIONARY_EXACT_ARITHMETIC_H
#define MEXSCHUR_STATIONARY_EXACT_ARITHMETIC_H

namespace stationary {

// a + b = s + e exactly (Knuth).
inline void two_sum(double a, double b, double &s, double &e)
{
    s = a + b;
    const double z = s - a;
    e = (a - (s - z)) + (b - z);
}

// a * b = p + e exactly (Dekker's split).
inline void two_product(double a, double b, double &p, double &e)
{
    const double split = 134217729.0;  // 2^27 + 1
    p = a * b;
    double t = split * a;
    const double ah = t - (t - a), al = a - ah;
    t = split * b;
    const double bh = t - (t - b), bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// A double-double h + l, |l| <= ulp(h) / 2.
struct Double2 {
    double h, l;
};

inline Double2 renormalize(double h, double l)
{
    const double s = h + l;
    return Double2{s, l - (s - h)};
}

inline Double2 add(Double2 a, Double2 b)
{
    double s, e;
    two_sum(a.h, b.h, s, e);
    return renormalize(s, e + (a.l + b.l));
}

inline Double2 negate(Double2 a) { return Double2{-a.h, -a.l}; }

inline Double2 multiply(Double2 a, Double2 b)
{
    double p, e;
    two_product(a.h, b.h, p, e);
    return renormalize(p, e + (a.h * b.l + a.l * b.h));
}

inline Double2 multiply(Double2 a, double b)
{
    double p, e;
    two_product(a.h, b, p, e);
    return renormalize(p, e + a.l * b);
}

inline Double2 divide(Double2 a, Double2 b)
{
    const double q1 = a.h / b.h;
    const Double2 r = add(a, negate(multiply(b, q1)));
    const double q2 = r.h / b.h;
    const Double2 r2 = add(r, negate(multiply(b, q2)));
    return add(renormalize(q1, q2), Double2{r2.h / b.h, 0.0});
}

}  // namespace stationary

#endif
