// What the files of the stationary model share: Toeplitz products with any
// first column, accurate sums, refined solves, the product generators of
// Sigma^-1 S and the Fisher traces built on them. Not part of the interface.
#ifndef MEXSCHUR_STATIONARY_MODEL_INTERNAL_H
#define MEXSCHUR_STATIONARY_MODEL_INTERNAL_H

#include <stdint.h>

#include "model.h"

namespace stationary {

inline ModelStatus model_failed(ModelError e, double detail) { return ModelStatus{e, detail}; }
inline ModelStatus out_of_memory(uint64_t bytes)
{
    return ModelStatus{ModelError::out_of_memory, static_cast<double>(bytes)};
}

inline double abs_of(double v) { return v < 0 ? -v : v; }
double norm_inf(const double *v, uint32_t n);

// sum_t a_t b_t with the error of a twice-as-precise accumulation (products
// split exactly, sums compensated), so that a quadratic form's sum adds no
// rounding of its own. weights (or null): sum_t w_t a_t b_t, w_t integers
// in [0, n].
double dot_accurate(const double *a, const double *b, uint32_t n);
double dot_weighted(const double *w, const double *a, const double *b, uint32_t n);
// The same sum unrounded: hi + lo (not renormalized).
void dot_weighted_parts(const double *w, const double *a, const double *b, uint32_t n, double &hi,
                        double &lo);

// Spectrum (t's length L) of the circulant that embeds toeplitz(c).
void circulant_spectrum(core::ToeplitzInverse &t, const double *c, double *out);
// out = toeplitz(c) v (out != v): term by term up to core::direct_product_upto,
// else through c_hat (the circulant spectrum of c; taken here when null),
// v's few large entries apart.
void toeplitz_product(core::ToeplitzInverse &t, const double *c, const double *c_hat,
                      const double *v, double *out);
// out = (b + b_low) - toeplitz(c) v, the same way (a residual; b_low, the
// low parts of a double-double b, may be null).
// v_hat (or null): v's spectrum (length L, zero padded), used when v has no
// large entries to take apart.
void toeplitz_product(core::ToeplitzInverse &t, const double *c, const double *c_hat,
                      const double *v, const double *b, const double *b_low, double *out,
                      const double *v_hat);
// a b = p + e exactly.
void exact_product(double a, double b, double &p, double &e);

// Exact residuals by sliced FFT products (exact_residual.cpp), for
// core::direct_product_upto < N <= exact_residual_upto.
constexpr uint32_t exact_residual_upto = 65536;
constexpr double exact_residual_condition = 30;  // times N
// Whether m (its N and x) takes exact residuals.
bool exact_residual_wanted(const Model &m);
// After m.inverse: takes (or drops) m.slices as exact_residual_wanted says;
// freed by model_free.
ModelStatus exact_residual_init(Model &m);
double exact_residual(Model &m, const double *v, const double *y, double *r);
// The K = m.slice_levels spectra of column c's slices into spectra (each
// slice_spectrum_doubles long, on 64 bytes); returns the column's exponent.
uint64_t slice_spectrum_doubles(const Model &m);
int slice_column(Model &m, const double *c, double *spectra);
// out = (b + b_low) - toeplitz(c) y exactly but for the final rounding, c
// given by its slices (b null: out = toeplitz(c) y).
void sliced_product(Model &m, const double *spectra, int top, const double *y, const double *b,
                    const double *b_low, double *out);

// r = v - Sigma y (exact_residual where used, else toeplitz_product); returns ||r||_inf.
double residual(Model &m, const double *v, const double *y, double *r);
// out = Sigma^-1 b, refined with Sigma's residuals (b and out: N values);
// leaves b - Sigma out in m.inverse.r.
void solve_refined(Model &m, const double *b, double *out);

// The product generator of Sigma^-1 (S - alpha Sigma), S = toeplitz(s),
// alpha = s_0 / acf_0: with x = Sigma^-1 e_0, y = (0, x_{N-1}, .., x_1),
// st = s - alpha acf (st_0 = 0), q = Z Sigma^-1 (st_1, .., st_{N-1}, 0)'
// (one solve, not refined: all three terms then use the same inverse),
//   U = [x, y, q],  V = [St x / x_0, -(St y / x_0 + (0, st_{N-1}, .., st_1)), e_0],
//   Sigma^-1 (S - alpha Sigma) = sum_k L(U_k) L(V_k)'.
// x and y are m.x and m.y; u receives q (N), v the three columns of V
// (3N); st: N. Returns tr(Sigma^-1 (S - alpha Sigma))
// = sum_t (N - t) sum_k U_k[t] V_k[t]. weights: (N, N-1, .., 1).
// When st_slices is not null (m.slices is set), st's slices are taken into
// it and *st_top set, and St's products are sliced; else, above the direct
// products, st's circulant spectrum goes to st_spectrum (64-byte aligned;
// null: scratch). Where st is exactly 0 (S = alpha Sigma, a scale
// parameter; difference_is_zero): q = 0, V = [0, 0, e_0], the trace 0, and
// no product, spectrum or slice is taken.
double product_generator(Model &m, const double *s, double alpha, double *st, double *st_slices,
                         int *st_top, double *st_spectrum, double *u, double *v,
                         const double *weights);

// The place of parameter i (St_i not 0) in gen_u, gen_v, st and st_hat:
// the parameters before it whose St is not 0.
inline uint32_t nonzero_rank(const Model &m, uint32_t i)
{
    uint32_t r = 0;
    for (uint32_t k = 0; k < i; ++k) r += m.st_zero[k] == 0.0 ? 1 : 0;
    return r;
}

// product_generator in its two halves: st = s - alpha acf with its slices
// (st_slices not null; *st_top set) or, above the direct products, its
// circulant spectrum (into st_spectrum, or t.bins3 when null; returned, else
// null); then the generator and its trace from st and those.
const double *take_difference(Model &m, const double *s, double alpha, double *st,
                              double *st_slices, int *st_top, double *st_spectrum);
double generator_of_difference(Model &m, const double *st, const double *st_slices, int st_top,
                               const double *st_hat, double *u, double *v, const double *weights);
// The sums d_k of the k-th diagonals of Sigma^-1, k = 0 .. N-1, times
// 1 / the returned scale, into m.inverse.real (two transforms; N above the
// direct products): tr(Sigma^-1 toeplitz(s)) = s_0 d_0 + 2 sum_{k>0} s_k d_k
// for every s at once. Rounded like the FFT products, relative to the
// norms of x: used where Sigma is well conditioned (traces_by_diagonals).
double inverse_diagonal_sums(Model &m);
// Whether the traces tr(Sigma^-1 S_i) are taken from the diagonal sums
// (above the direct products, Sigma well conditioned, no exact residuals)
// rather than from the product generators.
bool traces_by_diagonals(const Model &m);
// The generators of m (gen_u, gen_v, trace_rest, with y and weights)
// where model_create or model_restore left them out; nothing when they are
// there.
void ensure_generators(Model &m);
// y and weights, as the generators use them.
void take_generator_inputs(Model &m);
// St_i's spectra (st_hat) where they were left out; nothing when taken.
void ensure_st_spectra(Model &m);
// st = s - alpha acf with alpha acf exact, st_0 = 0 (take_difference's
// column alone).
void difference_column(const Model &m, const double *s, double alpha, double *st);

// Whether S - alpha Sigma is exactly 0, S = toeplitz(s), as product_generator
// forms it (its lags 1 .. N-1; lag 0 is taken as 0).
bool difference_is_zero(const Model &m, const double *s, double alpha);

// T (p x p) = tr(Sigma^-1 S_i Sigma^-1 S_j) from the model's generators.
ModelStatus fisher_traces(Model &m, double *T);

// ln|det A| and the negative pivots of A = toeplitz(a) by Levinson-Durbin in
// double-double (levinson_accurate.cpp).
ModelStatus levinson_double_double(const double *a, uint32_t m, double *logdet,
                                   uint32_t *neg_pivots);
// Sigma's condition estimate ||Sigma||_1 ||x||_1 / N, from m.x.
double condition_estimate(const Model &m);

// (N, N-1, .., 1) into w.
void fill_weights(double *w, uint32_t N);

}  // namespace stationary

#endif
