// T_ij = tr(Sigma^-1 S_i Sigma^-1 S_j) from the product generators.
//
// With M_i = Sigma^-1 S_i = alpha_i I + sum_k L(a_k) L(b_k)' (a = U, b = V of
// generator i; c, d those of j):
//   tr(M_i M_j) = alpha_i alpha_j N + alpha_i tr_j + alpha_j tr_i + sum_{k,l} tau(a_k, b_k, c_l, d_l),
//   tau(a, b, c, d) = tr(L(a) L(b)' L(c) L(d)')
//     = sum_{p,q} (N - max(p,q)) a_p b_q R_cd(p-q) - sum_{e>0} e R_ad(e) R_bc(e),
// R_uv(e) = sum_t u_t v_{t+e}. The first sum split at p = q is two causal
// convolutions with R_cd, summed over l first (it is linear in R_cd):
//   sum_t (N-t) sum_k [a_k (b_k * RP) + b_k (a_k * RM + a_k R0)]_t,
//   RP(e) = sum_l R_{c_l d_l}(e), RM(e) = sum_l R_{d_l c_l}(e) (e >= 1), R0 = sum_l R_{c_l d_l}(0).
// d_2 = e_0 in every generator, so R_{a d_2}(e) = 0 for e > 0 and l = 2
// drops out of the second sum.
//
// Each generator is first centred: with delta_i = -tr_i / N, a_2 = q_i +
// delta_i e_0 (L(e_0) = I) makes its sum G_i + delta_i I, of trace about 0,
// and M_i = (alpha_i - delta_i) I + that. Then tr(M_i^2) is a sum of two
// terms >= 0 (N times the mean and the spread of M_i's eigenvalues) instead
// of alpha_i^2 N + 2 alpha_i tr_i + tau, whose terms cancel to the result
// (AR(1) near the unit root: 2e11 to 1e7 at phi = 0.9999, N = 2000), which
// gave x's own rounding 10^4 times over. Only above the term-by-term
// products (N > 512): there the centred form is 1.5 to 5 times closer on
// AR(1) near the unit root; term by term the plain form measured as close
// or closer (the centring's large q_0 then cancels inside tau's two sums).
//
// S_i's lag-0 remainder l_i (dacf[0, i] - alpha_i acf[0]) adds l_i Sigma^-1
// to M_i, taken into V_0 and V_1; tau's sums are kept in double-double; and
// where x has large entries (AR-like) q is made again to twice the precision
// and the products' large parts are exact (near the unit root tau's terms
// are 1e3 times tau).
//
// Every convolution and correlation is a split product: the large entries of
// each vector (at most 64 above 2^-20 of its largest) are multiplied
// directly and only the rest goes through the FFT, so that the FFT's
// normwise rounding is relative to the small rest (x of a near-unit-root
// AR(1) has two large entries, e_0 one). With FisherConvolution::direct
// every entry is "large": O(N^2) per product, each rounded to its own terms.
#include "exact_arithmetic.h"
#include "model_internal.h"

namespace stationary {

namespace {

constexpr uint32_t max_heads = 64;

struct Split {
    const double *v;
    const double *hat;          // spectrum of the tail, or null when the tail is zero
    bool all_heads;             // direct: every entry multiplied directly
    uint32_t heads;
    uint32_t head[max_heads];   // ascending
};

struct Engine {
    core::ToeplitzInverse *t;   // plan, length L, transform buffers
    uint32_t N;
    bool direct;
    bool coarse;                // heads_of's coarser levels too
    double *tail;               // N doubles of scratch
};

// The number of v's large entries (above 2^-20 of its largest) when at
// most max_heads, else 0: the entries split off; big receives the bound.
// coarse: failing that, those above 2^-10 or 2^-5 of the largest (V_1 of a
// near-unit-root AR(1): one entry of 8e6 over a rest of 5e3, whose FFT
// products would otherwise be rounded to eps times the one).
uint32_t heads_of(const double *v, uint32_t N, bool coarse = false, double *big = nullptr)
{
    const double top = norm_inf(v, N);
    const double levels[3] = {0x1p-20, 0x1p-10, 0x1p-5};
    for (int k = 0; k < (coarse ? 3 : 1); ++k) {
        const double bound = top * levels[k];
        uint32_t count = 0;
        for (uint32_t i = 0; i < N && count <= max_heads; ++i)
            if (abs_of(v[i]) > bound) ++count;
        if (count <= max_heads) {
            if (big) *big = bound;
            return count;
        }
    }
    return 0;
}

// Makes s from v; hat_buffer (L + 2 doubles) receives the tail's spectrum,
// or, when v has no large entries and known_hat (its spectrum) is given,
// s uses that.
void split(Engine &g, const double *v, double *hat_buffer, Split &s, const double *known_hat = nullptr)
{
    const uint32_t N = g.N;
    s.v = v;
    s.hat = nullptr;
    s.heads = 0;
    s.all_heads = g.direct;
    if (g.direct) return;
    double big = 0.0;
    if (heads_of(v, N, g.coarse, &big) > 0)
        for (uint32_t i = 0; i < N; ++i)
            if (abs_of(v[i]) > big) s.head[s.heads++] = i;
    if (s.heads == 0 && known_hat) {
        s.hat = known_hat;
        return;
    }
    bool zero_tail = true;
    double *real = g.t->real;
    for (uint32_t i = 0, h = 0; i < N; ++i) {
        const bool is_head = h < s.heads && s.head[h] == i;
        if (is_head) ++h;
        real[i] = is_head ? 0.0 : v[i];
        if (real[i] != 0.0) zero_tail = false;
    }
    if (zero_tail) return;
    for (uint32_t i = N; i < g.t->L; ++i) real[i] = 0.0;
    core::fft_forward(g.t->fft, real, hat_buffer);
    s.hat = hat_buffer;
}

// The tail of s (v without its heads) into g.tail.
const double *tail_of(Engine &g, const Split &s)
{
    for (uint32_t i = 0, h = 0; i < g.N; ++i) {
        const bool is_head = h < s.heads && s.head[h] == i;
        if (is_head) ++h;
        g.tail[i] = is_head ? 0.0 : s.v[i];
    }
    return g.tail;
}

enum class Kind { convolution, correlation };

// s + e += a b, the product exact and the sum compensated.
inline void add_product(double a, double b, double &s, double &e)
{
    double p, pe, se;
    two_product(a, b, p, pe);
    two_sum(s, p, s, se);
    e = e + (se + pe);
}

// out[0 .. N-1] = sum over the n pairs of conv(a, b)_t = sum_i a_i b_{t-i}
// or corr(a, b)_e = sum_t a_t b_{t+e}. With out_lo the products of the
// large entries are exact and their sums compensated, out + out_lo the
// result (the FFT's part in out).
void products(Engine &g, Kind kind, const Split *const *a, const Split *const *b, int n,
              double *out, double *out_lo = nullptr)
{
    const uint32_t N = g.N, L = g.t->L;
    double *bins = g.t->bins;
    bool any = false;
    for (int q = 0; q < n; ++q) {
        if (!a[q]->hat || !b[q]->hat) continue;
        const double *x = a[q]->hat, *y = b[q]->hat;
        const double sign = kind == Kind::correlation ? -1.0 : 1.0;  // conj(x) for a correlation
        for (uint32_t f = 0; f <= L / 2; ++f) {
            const double xr = x[2 * f], xi = sign * x[2 * f + 1], yr = y[2 * f], yi = y[2 * f + 1];
            const double re = xr * yr - xi * yi, im = xr * yi + xi * yr;
            bins[2 * f] = any ? bins[2 * f] + re : re;
            bins[2 * f + 1] = any ? bins[2 * f + 1] + im : im;
        }
        any = true;
    }
    if (any) {
        core::fft_inverse(g.t->fft, bins, g.t->real);
        const double scale = 1.0 / static_cast<double>(L);
        for (uint32_t i = 0; i < N; ++i) out[i] = g.t->real[i] * scale;
    } else {
        for (uint32_t i = 0; i < N; ++i) out[i] = 0.0;
    }
    if (out_lo)
        for (uint32_t i = 0; i < N; ++i) out_lo[i] = 0.0;
    auto add = [&](uint32_t t, double u, double v) {
        if (out_lo)
            add_product(u, v, out[t], out_lo[t]);
        else
            out[t] = out[t] + u * v;
    };
    for (int q = 0; q < n; ++q) {
        const Split &x = *a[q], &y = *b[q];
        const double *yv = y.v;
        // a's heads (or all of a) against all of b.
        const uint32_t na = x.all_heads ? N : x.heads;
        for (uint32_t h = 0; h < na; ++h) {
            const uint32_t i = x.all_heads ? h : x.head[h];
            const double ai = x.v[i];
            if (ai == 0.0) continue;
            if (kind == Kind::convolution)
                for (uint32_t t = i; t < N; ++t) add(t, ai, yv[t - i]);
            else
                for (uint32_t e = 0; e + i < N; ++e) add(e, ai, yv[i + e]);
        }
        // b's heads against a's tail (none when a is all heads).
        if (x.all_heads || y.heads == 0) continue;
        const double *at = tail_of(g, x);
        for (uint32_t h = 0; h < y.heads; ++h) {
            const uint32_t j = y.head[h];
            const double bj = yv[j];
            if (kind == Kind::convolution)
                for (uint32_t t = j; t < N; ++t) add(t, bj, at[t - j]);
            else
                for (uint32_t e = 0; e <= j; ++e) add(e, bj, at[j - e]);
        }
    }
}

// The Split of v whole (no entry apart), its spectrum into buffer.
Split whole(Engine &g, const double *v, double *buffer)
{
    Split s;
    s.v = v;
    s.all_heads = false;
    s.heads = 0;
    double *real = g.t->real;
    for (uint32_t i = 0; i < g.t->L; ++i) real[i] = i < g.N ? v[i] : 0.0;
    core::fft_forward(g.t->fft, real, buffer);
    s.hat = buffer;
    return s;
}

// The large entries of s (all of them when s is all heads): f(index).
template <class F>
void each_head(const Engine &g, const Split &s, F f)
{
    const uint32_t n = s.all_heads ? g.N : s.heads;
    for (uint32_t h = 0; h < n; ++h) f(s.all_heads ? h : s.head[h]);
}

// q = Z Sigma~^-1 w, w = (st_1, .., st_{N-1}, 0), Sigma~^-1 = (L(x) L(x)' -
// L(y) L(y)') / x_0 the inverse the generators are exact for, in
// double-double: the products of x's and y's large entries exact, the
// intermediate L(x)' w and L(y)' w kept to twice the precision, only the
// small tails through the FFT. Where x has large entries (a near-unit-root
// AR(1): x ~ (1, -phi, 0, ..)) the interior of q is a second difference of
// w, O(1) from entries of 1e7; the generators' single solve rounds it to
// eps ||w|| (1e-9), and tr(M_i M_j) sums those errors over N^2 entries of
// L(q): AR(1), phi = 0.9999, N = 2000, 2e-13 of the entry. work: 6N.
void accurate_q(Engine &g, const Split &sx, const Split &sy, const double *st, double *q,
                double *work, double *spectrum_a, double *spectrum_b)
{
    const uint32_t N = g.N;
    const uint64_t n = N;
    double *w = work, *tail = w + n, *ah = tail + n, *al = ah + n, *bh = al + n, *bl = bh + n;
    for (uint32_t i = 0; i < N; ++i) w[i] = i + 1 < N ? st[i + 1] : 0.0;
    Split tx = sx, ty = sy;  // their tails alone
    tx.heads = ty.heads = 0;
    const bool tails = !g.direct;
    // a = L(x)' w = corr(x, w), b = L(y)' w.
    const Split ws = tails ? whole(g, w, spectrum_a) : Split{};
    for (int which = 0; which < 2; ++which) {
        const Split &u = which == 0 ? sx : sy, &ut = which == 0 ? tx : ty;
        double *hi = which == 0 ? ah : bh, *lo = which == 0 ? al : bl;
        if (tails) {
            const Split *pa = &ut, *pb = &ws;
            products(g, Kind::correlation, &pa, &pb, 1, tail);
        }
        for (uint32_t i = 0; i < N; ++i) {
            double sum = tails ? tail[i] : 0.0, err = 0.0;
            each_head(g, u, [&](uint32_t j) {
                if (i + j < N) add_product(u.v[j], w[i + j], sum, err);
            });
            two_sum(sum, err, hi[i], lo[i]);
        }
    }
    // c = L(x) a - L(y) b = conv(x, a) - conv(y, b).
    if (tails) {
        for (uint32_t i = 0; i < N; ++i) w[i] = -bh[i];
        const Split as = whole(g, ah, spectrum_a), bs = whole(g, w, spectrum_b);
        const Split *pa[2] = {&tx, &ty}, *pb[2] = {&as, &bs};
        products(g, Kind::convolution, pa, pb, 2, tail);
    }
    const double x0 = sx.v[0];
    q[0] = 0.0;
    for (uint32_t t = 0; t + 1 < N; ++t) {
        double sum = tails ? tail[t] : 0.0, err = 0.0;
        each_head(g, sx, [&](uint32_t j) {
            if (j <= t) {
                add_product(sx.v[j], ah[t - j], sum, err);
                err = err + sx.v[j] * al[t - j];
            }
        });
        each_head(g, sy, [&](uint32_t j) {
            if (j <= t) {
                add_product(-sy.v[j], bh[t - j], sum, err);
                err = err - sy.v[j] * bl[t - j];
            }
        });
        // (sum + err) / x0 to twice the precision, then rounded.
        const double q1 = sum / x0;
        double p, pe;
        two_product(q1, x0, p, pe);
        q[t + 1] = q1 + (((sum - p) - pe) + err) / x0;
    }
}

// What a generator brings to the pairs: its six columns and RP, RM.
struct GeneratorSplit {
    Split u[3], v[3], rp, rm;
};

}  // namespace

ModelStatus fisher_traces(Model &m, double *T)
{
    const uint32_t N = m.N, p = m.p;
    const uint64_t n = N;
    if (p == 0) return model_ok();
    ensure_generators(m);
    core::ToeplitzInverse &t = m.inverse;
    const uint64_t spectrum = (core::fft_spectrum_doubles(t.L) + 7) / 8 * 8;
    // Spectra: x and y shared by every generator (the inverse's own when
    // they have no large entries), three more per generator (q, V_0, V_1;
    // V_2 = e_0 has no tail) and RP, RM of the generator j at hand (the pairs
    // are taken by j), taken only by FFT.
    // Term by term up to core::direct_product_upto whatever the option, as
    // the other products (AR(1), phi = 0.99, N = 200: 10 times closer than
    // the split FFT products, whose rounding also differs between FFT builds).
    const bool direct = m.options.convolution == FisherConvolution::direct ||
                        N <= core::direct_product_upto;
    // A parameter whose St_i is 0 and whose lag-0 remainder is 0 (a scale
    // parameter) adds nothing to tau: its spectra are not taken and its pairs
    // not formed.
    auto is_zero = [&](uint32_t i) { return m.st_zero[i] != 0.0 && m.lag0_rest[i] == 0.0; };
    uint64_t active = 0;
    for (uint32_t i = 0; i < p; ++i) active += is_zero(i) ? 0 : 1;
    const uint64_t shared = (heads_of(m.x, N) > 0 ? 1 : 0) + (heads_of(m.y, N) > 0 ? 1 : 0);
    // Where x has large entries q is made again to twice the precision
    // (accurate_q): 6N of work and two spectra.
    const bool accurate = heads_of(m.x, N) > 0 && active > 0;
    const uint64_t spectra = direct || active == 0 ? 0 : shared + 3 * active + (accurate ? 2 : 0);
    const uint64_t split_doubles = (sizeof(GeneratorSplit) + 7) / 8;
    // The work vectors and the spectra of RP and RM in the inverse's own
    // buffers, free between its calls: refine_solve's and apply_inverse's
    // vectors (m doubles each), and bins2, bins3 (products use bins and real).
    // Per active parameter its three columns q, V_0, V_1 as the traces take
    // them; e_0 shared.
    const uint64_t count = spectra * spectrum + split_doubles * p + 2 * n + 3 * n * active +
                           4 * static_cast<uint64_t>(p) + (accurate ? 6 * n : 0);
    double *block = core::fft_alloc(count);
    if (!block) return out_of_memory(core::doubles_to_bytes(count));
    double *hat = block;
    GeneratorSplit *gs = reinterpret_cast<GeneratorSplit *>(block + spectra * spectrum);
    double *rest = block + spectra * spectrum + split_doubles * p;
    double *r = t.u, *rn = t.w, *z = t.r, *lags = rest, *rp = t.d, *rm = t.c;
    double *e0 = lags + n, *columns = e0 + n, *centre = columns + 3 * n * active,
           *centred_trace = centre + p, *centred_trace_lo = centred_trace + p,
           *shift = centred_trace_lo + p, *work = shift + p;
    Engine g{&t, N, direct, accurate, z};
    for (uint32_t e = 0; e < N; ++e) {
        lags[e] = static_cast<double>(e);
        e0[e] = e == 0 ? 1.0 : 0.0;
    }
    auto next_hat = [&]() {
        double *h = direct ? nullptr : hat;
        if (!direct) hat += spectrum;
        return h;
    };
    const double *weights = m.weights;
    const double Nd = static_cast<double>(N);
    // M_i = alpha_i I + G_i + l_i Sigma^-1 with l_i the lag-0 remainder of
    // alpha_i (dacf[0, i] - alpha_i acf[0], exact): l_i Sigma^-1 = (L(x)
    // L(l_i x / x_0)' - L(y) L(l_i y / x_0)') joins V_0 and V_1. It is eps
    // times dacf[0, i], but tr(Sigma^-1 M_j) can be large: AR(1), phi =
    // 0.9999, N = 2000: 2e-13 (phi entry) and 1e-13 (cross entry) of F's norm.
    const double x0 = m.x[0];
    uint64_t slot = 0;
    for (uint32_t i = 0; i < p; ++i) {
        const double lag0 = m.lag0_rest[i];
        // tr_i = trace_rest_i + l_i tr(Sigma^-1); delta = -tr_i / N; the
        // centred trace tr_i + delta N, all to twice the precision (alpha_i N
        // and tr_i cancel to tr(M_i): AR(1), phi = 0.5, N = 60: 60 times).
        Double2 lag0_part;
        two_product(lag0, m.trace_inverse, lag0_part.h, lag0_part.l);
        const Double2 rest_i = add(Double2{m.trace_rest[i], 0.0}, lag0_part);
        const double delta = is_zero(i) || direct ? 0.0 : -rest_i.h / Nd;
        Double2 dn;
        exact_product(delta, Nd, dn.h, dn.l);
        centre[i] = m.alpha[i] - delta;
        const Double2 ct = add(rest_i, dn);
        centred_trace[i] = ct.h;
        centred_trace_lo[i] = ct.l;
        shift[i] = delta;
        if (is_zero(i)) continue;
        double *cq = columns + 3 * n * slot, *v0 = cq + n, *v1 = v0 + n;
        ++slot;
        const bool st_zero = m.st_zero[i] != 0.0;
        const uint64_t rank = nonzero_rank(m, i);
        const double *q = st_zero ? nullptr : m.gen_u + n * rank;
        const double *gv = st_zero ? nullptr : m.gen_v + 3 * n * rank;
        const double scale = lag0 / x0;
        for (uint32_t e = 0; e < N; ++e) {
            cq[e] = q ? q[e] : 0.0;
            v0[e] = (gv ? gv[e] : 0.0) + scale * m.x[e];
            v1[e] = (gv ? gv[n + e] : 0.0) - scale * m.y[e];
        }
        cq[0] = cq[0] + delta;
    }
    // c_i c_j N + c_i tr_j + c_j tr_i (c = alpha - delta) to twice the precision.
    auto centre_terms = [&](uint32_t i, uint32_t j) {
        const Double2 cc = multiply(multiply(Double2{centre[i], 0.0}, centre[j]), Nd);
        const Double2 ti{centred_trace[i], centred_trace_lo[i]}, tj{centred_trace[j], centred_trace_lo[j]};
        return add(cc, add(multiply(tj, centre[i]), multiply(ti, centre[j])));
    };
    for (uint32_t j = 0; j < p; ++j)
        for (uint32_t i = 0; i <= j; ++i) {
            const Double2 c = centre_terms(i, j);
            const double v = c.h + c.l;
            T[i + static_cast<uint64_t>(p) * j] = v;
            T[j + static_cast<uint64_t>(p) * i] = v;
        }
    if (active == 0) {
        core::fft_free(block);
        return model_ok();
    }
    double *scratch_hat = accurate && !direct ? block + (spectra - 2) * spectrum : nullptr;
    Split shared_x, shared_y;
    split(g, m.x, heads_of(m.x, N) > 0 ? next_hat() : nullptr, shared_x, t.x_hat);
    split(g, m.y, heads_of(m.y, N) > 0 ? next_hat() : nullptr, shared_y, t.y_hat);
    slot = 0;
    for (uint32_t i = 0; i < p; ++i) {
        if (is_zero(i)) continue;
        GeneratorSplit &s = gs[i];
        double *q = columns + 3 * n * slot;
        const double *v = q + n;
        ++slot;
        if (accurate && m.st_zero[i] == 0.0) {
            accurate_q(g, shared_x, shared_y, m.st + n * nonzero_rank(m, i), q, work, scratch_hat,
                       scratch_hat ? scratch_hat + spectrum : nullptr);
            q[0] = q[0] + shift[i];
        }
        s.u[0] = shared_x;
        s.u[1] = shared_y;
        split(g, q, next_hat(), s.u[2]);
        for (int k = 0; k < 2; ++k) split(g, v + k * n, next_hat(), s.v[k]);
        split(g, e0, nullptr, s.v[2]);
    }
    double *rp_hat = direct ? nullptr : t.bins2, *rm_hat = direct ? nullptr : t.bins3;
    // tau's sums and R0 to twice the precision, and where x has large
    // entries (accurate) the products' large parts too (lo: their low
    // parts): AR(1) near the unit root, the sums' terms are 1e3 times tau
    // (N R0 q_0 with the centred q_0, R0 x_t v0_t, ..), and rounding any of
    // them to double gave 5e-13 to 7e-13 of the entry at N = 2000.
    double *r_lo = accurate ? work : nullptr, *rn_lo = accurate ? work + n : nullptr;
    auto accumulate = [&](Double2 &sum, const double *w, const double *a, const double *b) {
        if (!b) return;
        Double2 d;
        dot_weighted_parts(w, a, b, N, d.h, d.l);
        sum = add(sum, d);
    };
    for (uint32_t j = 0; j < p; ++j) {
        if (is_zero(j)) continue;
        GeneratorSplit &b = gs[j];
        const Split *cu[3] = {&b.u[0], &b.u[1], &b.u[2]}, *dv[3] = {&b.v[0], &b.v[1], &b.v[2]};
        products(g, Kind::correlation, cu, dv, 3, r, r_lo);
        products(g, Kind::correlation, dv, cu, 3, rn, rn_lo);
        // R0 exact where it matters (accurate), else the products' own.
        Double2 r0{r[0], 0.0};
        if (accurate) {
            r0 = Double2{0.0, 0.0};
            for (int l = 0; l < 3; ++l) accumulate(r0, nullptr, b.u[l].v, b.v[l].v);
        }
        for (uint32_t e = 0; e < N; ++e) {
            rp[e] = e == 0 ? 0.0 : r[e] + (r_lo ? r_lo[e] : 0.0);
            rm[e] = e == 0 ? 0.0 : rn[e] + (rn_lo ? rn_lo[e] : 0.0);
        }
        split(g, rp, rp_hat, b.rp);
        split(g, rm, rm_hat, b.rm);
        for (uint32_t i = 0; i <= j; ++i) {
            if (is_zero(i)) continue;
            const GeneratorSplit &a = gs[i];
            Double2 first{0.0, 0.0}, second{0.0, 0.0};
            for (int k = 0; k < 3; ++k) {
                const Split *bk = &a.v[k], *ak = &a.u[k], *rps = &b.rp, *rms = &b.rm;
                products(g, Kind::convolution, &bk, &rps, 1, r, r_lo);
                products(g, Kind::convolution, &ak, &rms, 1, rn, rn_lo);
                // sum_t (N - t) v_k[t] u_k[t] R0 apart where it is large
                // (accurate), else inside (u_k * RM + u_k R0).
                if (accurate) {
                    Double2 uv{0.0, 0.0};
                    accumulate(uv, weights, a.v[k].v, a.u[k].v);
                    first = add(first, multiply(uv, r0));
                } else {
                    for (uint32_t e = 0; e < N; ++e) rn[e] = rn[e] + a.u[k].v[e] * r0.h;
                }
                accumulate(first, weights, a.u[k].v, r);
                accumulate(first, weights, a.u[k].v, r_lo);
                accumulate(first, weights, a.v[k].v, rn);
                accumulate(first, weights, a.v[k].v, rn_lo);
                for (int l = 0; l < 2; ++l) {
                    const Split *dl = &b.v[l], *cl = &b.u[l];
                    products(g, Kind::correlation, &ak, &dl, 1, r, r_lo);
                    products(g, Kind::correlation, &bk, &cl, 1, rn, rn_lo);
                    accumulate(second, lags, r, rn);
                    if (accurate) {
                        accumulate(second, lags, r_lo, rn);
                        accumulate(second, lags, r, rn_lo);
                    }
                }
            }
            const Double2 total = add(centre_terms(i, j), add(first, negate(second)));
            const double v = total.h + total.l;
            T[i + static_cast<uint64_t>(p) * j] = v;
            T[j + static_cast<uint64_t>(p) * i] = v;
        }
    }
    core::fft_free(block);
    return model_ok();
}

}  // namespace stationary
