// Superfast Schur factorization of a symmetric Toeplitz matrix (see the
// header for what it computes).
//
// Relative generator. Before step k the generator of the k-th Schur
// complement is z^k * (X(z), Y(z)) with Y[0] = 0, and the true generator is
// that times the running signature s = +-1: d_k = s * X[0]^2. Step k takes
// rho = Y[1] / X[0], c = sqrt|1 - rho^2|, sigma = sign(1 - rho^2), and
//   X'[j] = (X[j] - rho*Y[j+1]) / c,   Y'[j] = sigma*c*Y[j+1] - rho*X'[j]
// (the second in the mixed form, (Y[j+1] - rho*X[j]) / c computed from X',
// which keeps the hyperbolic rotation forward stable); s changes sign with
// sigma. Coefficients j < len - 1 of the new pair need those j + 1 of the
// old, so s steps need s + 1 coefficients and leave one: the next pivot.
//
// Transformation of s steps. [X_s; Y_s] = z^-s * Theta(z) [X_0; Y_0], with
// Theta the product of the steps' theta = [z, -rho; -rho*z, 1] / c. Theta is
// persymmetric: Theta21 = z^s Theta12(1/z), Theta22 = z^s Theta11(1/z), so its
// first row (p, q), s + 1 coefficients each, is all that is kept:
//   Theta = [p, q; rev q, rev p].
// Divide and conquer: for s = s1 + s2 steps the first s1 give (pa, qa) from
// coefficients 0 .. s1, the pair after them is coefficients s1 .. s of
// pa*X + qa*Y and rev(qa)*X + rev(pa)*Y (a middle product: a cyclic
// convolution of length >= s leaves those coefficients unaliased, given the
// shape of the entries: p[0] = 0, q[s] = 0, and Y[0] = 0), the
// last s2 give (pb, qb), and Theta = Theta_b * Theta_a:
//   p = pb*pa + qb*rev(qa),   q = pb*qa + qb*rev(pa).
// One node makes 6 forward and 4 inverse FFTs of one even length L >= s: the
// spectra of the reversals come from those of pa, qa as (-1)^k conj(P[k]),
// taking the reversal of degree L/2 (a shift of the terms, see solve).
//
// The inverse. Over all m - 1 steps, rev(p + q) = Theta21 + Theta22 is
// proportional to the predictor [1, alpha]: x = rev(p + q) / (v[0] * d_{m-1}).
#include "superfast_schur.h"

#ifdef _WIN32
#include "inline_math.h"  // no math imports in a Windows module
#else
#include <math.h>
#endif

#include "fast_sweep.h"  // cpu_has_avx2
#include "portable_log.h"  // the same ln|det| bits on every target
#include "fft.h"

// The leaf's updates and the spectra's products are elementwise: compiled
// twice, for SSE2 and for AVX2 (chosen at run time), they give the same bits,
// every product and sum rounded on its own (no FMA) in either.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MEXSCHUR_SUPERFAST_AVX2 __attribute__((target("avx2")))
#define MEXSCHUR_SUPERFAST_HAS_AVX2 1
#else
#define MEXSCHUR_SUPERFAST_AVX2
#define MEXSCHUR_SUPERFAST_HAS_AVX2 0
#endif
#define MEXSCHUR_SUPERFAST_INLINE inline __attribute__((always_inline))

namespace core {

namespace {

// Every sub-buffer starts on a 64-byte boundary, the alignment of fft_alloc.
inline uint64_t padded(uint64_t count) { return (count + 7) & ~static_cast<uint64_t>(7); }

// The transform length of a node of n >= 2 steps: the shortest even length
// >= n that the backend has. FFTW's real transforms of odd lengths take 3
// times as long per point (5^6 = 15625 against 16000).
uint32_t node_length(uint32_t n) { return 2 * fft_size((static_cast<uint64_t>(n) + 1) / 2); }

// The FFT lengths one factorization uses, each planned once before the steps.
// A level of the recursion has at most two block sizes (halves differ by at
// most one), hence at most two lengths: 2 * 32 levels fit.
struct PlanTable {
    uint32_t count;
    uint32_t length[64];
    FftPlan *plan[64];
};

void note_length(PlanTable &t, uint32_t L)
{
    for (uint32_t i = 0; i < t.count; ++i)
        if (t.length[i] == L) return;
    t.length[t.count] = L;
    t.plan[t.count] = nullptr;
    ++t.count;
}

uint32_t index_of(const PlanTable &t, uint32_t L)
{
    uint32_t i = 0;
    while (t.length[i] != L) ++i;
    return i;
}

// Scratch doubles that solve(n) takes at its peak, and the lengths it plans.
uint64_t peak_scratch(uint32_t n, uint32_t leaf, PlanTable &plans)
{
    if (n <= leaf) return 4 * padded(static_cast<uint64_t>(n) + 1) + 4 * padded(2 * (static_cast<uint64_t>(n) + 1));
    const uint32_t n1 = n / 2, n2 = n - n1;
    const uint32_t L = node_length(n);
    note_length(plans, L);
    const uint64_t S = padded(fft_spectrum_doubles(L));
    const uint64_t own = 2 * padded(n1 + 1) + 4 * padded(n2 + 1);
    const uint64_t first = peak_scratch(n1, leaf, plans);
    const uint64_t second = peak_scratch(n2, leaf, plans);
    const uint64_t products = 3 * S + padded(L);  // two spectra, one product, a real buffer
    uint64_t peak = first;
    if (2 * S + products > peak) peak = 2 * S + products;
    if (2 * S + second > peak) peak = 2 * S + second;
    return own + peak;
}

struct Engine {
    const PlanTable *plans;
    double *stack;       // the scratch block, used as a stack
    uint64_t top;        // doubles in use
    uint32_t leaf;
    bool avx2;           // the elementwise loops in their AVX2 build
    uint32_t m;
    uint32_t next;       // index of the next pivot
    double logdet;
    uint32_t neg;
    double *pivots;      // m values or nullptr
    double last_pivot;   // the latest pivot recorded
    double compensation; // of the compensated sum in logdet
};

// logdet += v, Neumaier's compensated summation.
void add_compensated(Engine &E, double v)
{
    const double t = E.logdet + v;
    if ((E.logdet > 0 ? E.logdet : -E.logdet) >= (v > 0 ? v : -v))
        E.compensation = E.compensation + ((E.logdet - t) + v);
    else
        E.compensation = E.compensation + ((v - t) + E.logdet);
    E.logdet = t;
}

double *push(Engine &E, uint64_t count)
{
    double *p = E.stack + E.top;
    E.top += padded(count);
    return p;
}

// ln(1 + v) to a few ulps also for tiny v, from log alone (Goldberg's trick:
// the rounding of 1 + v is divided out).
double log_one_plus(double v)
{
    const double u = 1.0 + v;
    if (u == 1.0) return v;
    return portable_log(u) * (v / (u - 1.0));
}

// Step k with the reflection coefficient rho = rho_{k+1} and c2 = 1 - rho^2:
// the pivot d_{k+1} = d_k * c2, and its logarithm as ln|d_0| + the sum of
// ln|1 - rho_j^2|, so that ln|det A| = m*ln|a0| + sum_j (m - j)*ln|1 - rho_j^2|
// (a compensated sum). Pivots from the reflection coefficients do not drift
// with the normalization of the generator, which the ratio rho cancels.
void record_step(Engine &E, double rho, double c2)
{
    const double r2 = rho * rho;
    const double g = r2 < 0.5 ? log_one_plus(-r2) : portable_log(c2 < 0 ? -c2 : c2);
    E.last_pivot = E.last_pivot * c2;
    if (E.last_pivot < 0) ++E.neg;
    if (E.pivots) E.pivots[E.next] = E.last_pivot;
    add_compensated(E, static_cast<double>(E.m - E.next) * g);
    ++E.next;
}

// One step of the leaf on the live coefficients of x, y (y already moved on
// by one) and on the degree + 1 of the transformation's rows (P, Q moved back
// by one): x' = (x - rho*y)/c, y' = sigma*c*y - rho*x'; row 1 <- (z*row1 -
// rho*row2)/c, row 2 <- sigma*c*row2 - rho*row1'.
struct LeafStep {
    double rho, inv_c, sc;
};

MEXSCHUR_SUPERFAST_INLINE void leaf_step(const LeafStep &s, double *x, double *y, uint32_t live,
                                         double *P, double *Q, double *r, double *t, uint32_t terms)
{
    const double rho = s.rho, inv_c = s.inv_c, sc = s.sc;
    for (uint32_t j = 0; j < live; ++j) {
        const double xn = (x[j] - rho * y[j]) * inv_c;
        y[j] = sc * y[j] - rho * xn;
        x[j] = xn;
    }
    for (uint32_t j = 0; j < terms; ++j) {
        const double p1 = (P[j] - rho * r[j]) * inv_c;
        r[j] = sc * r[j] - rho * p1;
        P[j] = p1;
        const double q1 = (Q[j] - rho * t[j]) * inv_c;
        t[j] = sc * t[j] - rho * q1;
        Q[j] = q1;
    }
}

void leaf_step_sse2(const LeafStep &s, double *x, double *y, uint32_t live, double *P, double *Q,
                    double *r, double *t, uint32_t terms)
{
    leaf_step(s, x, y, live, P, Q, r, t, terms);
}

MEXSCHUR_SUPERFAST_AVX2 void leaf_step_avx2(const LeafStep &s, double *x, double *y, uint32_t live,
                                            double *P, double *Q, double *r, double *t, uint32_t terms)
{
    leaf_step(s, x, y, live, P, Q, r, t, terms);
}

// The steps one after another on n + 1 coefficients of X and Y, with the
// transformation accumulated row by row (first row into p, q; the second,
// reversed copies of them in exact arithmetic, kept only while the steps run).
// Every update is elementwise, so that it vectorizes: the shifts of a step
// (Y[j+1] into Y'[j], z times the first row) move the start of an array by
// one instead of its elements, into zeros laid out beforehand.
void solve_leaf(Engine &E, const double *X, const double *Y, uint32_t n, double *p, double *q)
{
    const uint64_t save = E.top;
    const uint32_t len = n + 1;
    double *x = push(E, len), *ybuf = push(E, len), *r = push(E, len), *t = push(E, len);
    double *pbuf = push(E, 2 * static_cast<uint64_t>(len)), *qbuf = push(E, 2 * static_cast<uint64_t>(len));
    for (uint32_t j = 0; j < len; ++j) {
        x[j] = X[j];
        ybuf[j] = Y[j];
        r[j] = 0.0;                 // Theta21
        t[j] = j == 0 ? 1.0 : 0.0;  // Theta22
    }
    for (uint32_t j = 0; j < 2 * len; ++j) {
        pbuf[j] = j == len ? 1.0 : 0.0;  // Theta11, from pbuf + len
        qbuf[j] = 0.0;                   // Theta12
    }
    double *y = ybuf, *P = pbuf + len, *Q = qbuf + len;
    for (uint32_t i = 0; i < n; ++i) {
        const double rho = y[1] / x[0];
        // 1 - rho^2 from the differences of the coefficients themselves: near
        // |rho| = 1 this keeps the digits that 1 - fl(rho) would lose.
        const double c2 = ((x[0] - y[1]) * (x[0] + y[1])) / (x[0] * x[0]);
        record_step(E, rho, c2);
        const double sigma = c2 < 0 ? -1.0 : 1.0;
        const double c = sqrt(c2 < 0 ? -c2 : c2);
        const double sc = sigma * c, inv_c = 1.0 / c;
        const uint32_t live = len - i - 1;  // coefficients of the new x, y
        // y' starts one further on: y'[j] overwrites y[j+1], its only reader;
        // z*row1 starts one earlier, on the zero below it.
        ++y;
        --P;
        --Q;
        const LeafStep step{rho, inv_c, sc};
        if (MEXSCHUR_SUPERFAST_HAS_AVX2 && E.avx2)
            leaf_step_avx2(step, x, y, live, P, Q, r, t, i + 2);
        else
            leaf_step_sse2(step, x, y, live, P, Q, r, t, i + 2);
    }
    for (uint32_t j = 0; j < len; ++j) {
        p[j] = P[j];
        q[j] = Q[j];
    }
    E.top = save;
}

// buf = v(z) mod (z^L - 1), for count <= L + 1 coefficients.
void load(double *__restrict buf, uint32_t L, const double *__restrict v, uint32_t count)
{
    const uint32_t head = count < L ? count : L;
    for (uint32_t j = 0; j < head; ++j) buf[j] = v[j];
    for (uint32_t j = head; j < L; ++j) buf[j] = 0.0;
    if (count > L) buf[0] = buf[0] + v[L];
}

// P = A1*B1 + A2*B2 on half spectra of S doubles, where A_i is replaced by
// the spectrum of its reversal when reverse_i: the reversal z^h a(1/z), h = L/2,
// of a real a of degree <= h has the spectrum W^(h k) conj(A[k]) = (-1)^k conj(A[k]).
// Two bins a turn, of the signs + and -.
template <bool reverse1, bool reverse2>
MEXSCHUR_SUPERFAST_INLINE void multiply_add_bin(double *P, const double *A1, const double *B1,
                                                const double *A2, const double *B2, uint64_t k,
                                                double sign)
{
    const double a1r = reverse1 ? sign * A1[k] : A1[k];
    const double a1i = reverse1 ? -sign * A1[k + 1] : A1[k + 1];
    const double a2r = reverse2 ? sign * A2[k] : A2[k];
    const double a2i = reverse2 ? -sign * A2[k + 1] : A2[k + 1];
    const double re = (a1r * B1[k] - a1i * B1[k + 1]) + (a2r * B2[k] - a2i * B2[k + 1]);
    const double im = (a1r * B1[k + 1] + a1i * B1[k]) + (a2r * B2[k + 1] + a2i * B2[k]);
    P[k] = re;
    P[k + 1] = im;
}

template <bool reverse1, bool reverse2>
MEXSCHUR_SUPERFAST_INLINE void multiply_add_loop(double *P, const double *A1, const double *B1,
                                                 const double *A2, const double *B2, uint64_t S)
{
    uint64_t k = 0;
    for (; k + 4 <= S; k += 4) {
        multiply_add_bin<reverse1, reverse2>(P, A1, B1, A2, B2, k, 1.0);
        multiply_add_bin<reverse1, reverse2>(P, A1, B1, A2, B2, k + 2, -1.0);
    }
    if (k < S) multiply_add_bin<reverse1, reverse2>(P, A1, B1, A2, B2, k, 1.0);
}

template <bool reverse1, bool reverse2>
void multiply_add_sse2(double *P, const double *A1, const double *B1, const double *A2,
                       const double *B2, uint64_t S)
{
    multiply_add_loop<reverse1, reverse2>(P, A1, B1, A2, B2, S);
}

template <bool reverse1, bool reverse2>
MEXSCHUR_SUPERFAST_AVX2 void multiply_add_avx2(double *P, const double *A1, const double *B1,
                                               const double *A2, const double *B2, uint64_t S)
{
    multiply_add_loop<reverse1, reverse2>(P, A1, B1, A2, B2, S);
}

template <bool reverse1, bool reverse2>
void multiply_add(const Engine &E, double *P, const double *A1, const double *B1, const double *A2,
                  const double *B2, uint64_t S)
{
    if (MEXSCHUR_SUPERFAST_HAS_AVX2 && E.avx2)
        multiply_add_avx2<reverse1, reverse2>(P, A1, B1, A2, B2, S);
    else
        multiply_add_sse2<reverse1, reverse2>(P, A1, B1, A2, B2, S);
}

// v[j] = buf[(offset + j) mod L] * scale for j < count (offset < L, count <= L).
void unload(double *__restrict v, const double *__restrict buf, uint32_t L, uint32_t offset,
            uint32_t count, double scale)
{
    const uint32_t head = L - offset < count ? L - offset : count;
    for (uint32_t j = 0; j < head; ++j) v[j] = buf[offset + j] * scale;
    for (uint32_t j = head; j < count; ++j) v[j] = buf[j - head] * scale;
}

// The first row (p, q) of the transformation of n steps from the pair
// X, Y (n + 1 coefficients each). With sum_only, p receives p + q instead and
// q is not written (the top level, which needs only that).
void solve(Engine &E, const double *X, const double *Y, uint32_t n, double *p, double *q,
           bool sum_only)
{
    if (n <= E.leaf) {
        solve_leaf(E, X, Y, n, p, q);
        if (sum_only)
            for (uint32_t j = 0; j <= n; ++j) p[j] = p[j] + q[j];
        return;
    }
    const uint64_t save = E.top;
    const uint32_t n1 = n / 2, n2 = n - n1;
    const uint32_t L = node_length(n);
    const FftPlan *plan = E.plans->plan[index_of(*E.plans, L)];
    const uint64_t S = fft_spectrum_doubles(L);
    const double scale = 1.0 / L;
    // The reversals are taken of degree h = L/2 >= n1, not n1: a shift by
    // s = h - n1 of the reversed terms, in exchange for spectra without
    // twiddles (multiply_add). The other terms are shifted to match.
    const uint32_t h = L / 2, shift = h - n1;

    double *pa = push(E, n1 + 1), *qa = push(E, n1 + 1);
    double *Xb = push(E, n2 + 1), *Yb = push(E, n2 + 1);
    double *pb = push(E, n2 + 1), *qb = push(E, n2 + 1);
    solve(E, X, Y, n1, pa, qa, false);

    double *Fp = push(E, S), *Fq = push(E, S);
    const uint64_t held = E.top;
    double *buf = push(E, L), *F1 = push(E, S), *F2 = push(E, S), *P = push(E, S);
    load(buf, L, pa, n1 + 1);
    fft_forward(plan, buf, Fp);
    load(buf, L, qa, n1 + 1);
    fft_forward(plan, buf, Fq);

    // The pair after the first n1 steps: coefficients n1 .. n of pa*X + qa*Y
    // and of rev(qa)*X + rev(pa)*Y (at h .. h + n2 with the shift). X's last
    // coefficient is never read, so X enters without it. Of the two aliased
    // coefficients, when L = n (or, for the second, L = n + 1), the other
    // term is zero by the shape of the entries (pa[0] = 0, qa[n1] = 0, Y[0] = 0).
    load(buf, L, X, n);
    fft_forward(plan, buf, F1);
    load(buf, L, Y, n + 1);
    buf[0] = n + 1 > L ? 0.0 + Y[L] : 0.0;  // Y[0] is zero (the top's Y is a itself)
    fft_forward(plan, buf, F2);
    multiply_add<false, false>(E, P, Fp, F1, Fq, F2, S);
    fft_inverse(plan, P, buf);
    unload(Xb, buf, L, n1, n2, scale);
    Xb[n2] = 0.0;
    multiply_add<true, true>(E, P, Fq, F1, Fp, F2, S);
    fft_inverse(plan, P, buf);
    unload(Yb, buf, L, h, n2 + 1, scale);
    Yb[0] = 0.0;  // annihilated by the steps; zero in exact arithmetic
    E.top = held;

    solve(E, Xb, Yb, n2, pb, qb, false);

    // Theta = Theta_b * Theta_a, times z^shift: z^s p = (z^s pb)*pa + qb*rev(qa),
    // z^s q = (z^s pb)*qa + qb*rev(pa); z^s pb is pb loaded s places on.
    buf = push(E, L);
    F1 = push(E, S);
    F2 = push(E, S);
    P = push(E, S);
    for (uint32_t j = 0; j < shift; ++j) buf[j] = 0.0;
    load(buf + shift, L - shift, pb, n2 + 1);
    fft_forward(plan, buf, F1);
    load(buf, L, qb, n2 + 1);
    fft_forward(plan, buf, F2);
    if (sum_only && L > n) {
        // p + q = pb*(pa + qa) + qb*(rev qa + rev pa).
        for (uint64_t k = 0; k < S; ++k) Fp[k] = Fp[k] + Fq[k];
        multiply_add<false, true>(E, P, Fp, F1, Fp, F2, S);
        fft_inverse(plan, P, buf);
        unload(p, buf, L, shift, n + 1, scale);
    } else {
        // p has coefficients 1 .. n (its n-th lands on its 0-th when L = n),
        // q has 0 .. n-1: both are kept exactly in that shape.
        multiply_add<false, true>(E, P, Fp, F1, Fq, F2, S);
        fft_inverse(plan, P, buf);
        unload(p, buf, L, shift, n + 1, scale);
        p[0] = 0.0;
        if (L == n) p[n] = buf[shift] * scale;
        multiply_add<false, true>(E, P, Fq, F1, Fp, F2, S);
        fft_inverse(plan, P, buf);
        unload(q, buf, L, shift, n, scale);
        q[n] = 0.0;
        if (sum_only)
            for (uint32_t j = 0; j <= n; ++j) p[j] = p[j] + q[j];
    }
    E.top = save;
}

void destroy_plans(PlanTable &t)
{
    for (uint32_t i = 0; i < t.count; ++i) fft_plan_destroy(t.plan[i]);
    t.count = 0;
}

}  // namespace

uint64_t superfast_scratch_doubles(uint32_t m, uint32_t leaf)
{
    if (m == 0) return 0;
    PlanTable plans;
    plans.count = 0;
    return 2 * padded(m) + peak_scratch(m - 1, leaf == 0 ? superfast_default_leaf : leaf, plans);
}

ScratchStatus superfast_toeplitz(const double *a, uint32_t m, ToeplitzFactors *out, double *x,
                                 double *pivots, uint32_t leaf, double *scratch)
{
    out->logdet = 0.0;
    out->neg_pivots = 0;
    if (m == 0) return scratch_ok();
    if (leaf == 0) leaf = superfast_default_leaf;
    const uint32_t n = m - 1;  // steps that transform the generator

    PlanTable plans;
    plans.count = 0;
    const uint64_t top_buffers = 2 * padded(m);  // p, q
    uint64_t total = top_buffers + peak_scratch(n, leaf, plans);
    for (uint32_t i = 0; i < plans.count; ++i) {
        const ScratchStatus status = fft_plan_create(plans.length[i], &plans.plan[i]);
        if (!status.ok) {
            destroy_plans(plans);
            return status;
        }
    }
    double *block = scratch ? scratch : fft_alloc(total);
    if (!block) {
        destroy_plans(plans);
        return scratch_failed(doubles_to_bytes(total));
    }

    Engine E{&plans, block, 0, leaf, fast::cpu_has_avx2(), m, 1, 0.0, 0, pivots, a[0], 0.0};
    // d_0 = a0, whose logarithm every pivot carries.
    add_compensated(E, static_cast<double>(m) * portable_log(a[0] < 0 ? -a[0] : a[0]));
    if (a[0] < 0) ++E.neg;
    if (pivots) pivots[0] = a[0];
    double *p = push(E, m), *q = push(E, m);
    // X = a, Y = a but Y[0] = 0: A - F*A*F' = (X*X' - Y*Y') / a0. The steps are
    // homogeneous in (X, Y) and the pivots come from the reflection
    // coefficients, so the scale 1/sqrt|a0| is left out: the data enter
    // unrounded, and a0 - a1 of the first step is exact. Both are a itself:
    // no step reads Y[0] (the leaf starts at Y[1], the products take it as 0).
    solve(E, a, a, n, p, q, x != nullptr);
    out->logdet = E.logdet + E.compensation;
    out->neg_pivots = E.neg;

    if (x) {
        // p holds p + q; x = rev(p + q) / (v[0] * d_{m-1}), so x[0] = 1/d_{m-1}.
        const double factor = 1.0 / (p[n] * E.last_pivot);
        for (uint32_t j = 0; j < m; ++j) x[j] = p[n - j] * factor;
    }
    if (!scratch) fft_free(block);
    destroy_plans(plans);
    return scratch_ok();
}

}  // namespace core
