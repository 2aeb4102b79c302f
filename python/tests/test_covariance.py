"""The covariance helpers: the modules on their generators against dense
Cholesky of the matrices they stand for, on cases of condition up to 1e12
(tolerance |error| <= 10 N eps cond |value|, cond of the eliminated block by
numpy), and the inputs they refuse."""

import numpy as np
import pytest

import mexschur

EPS = np.finfo(float).eps


def toeplitz(c, r=None):
    c = np.asarray(c, dtype=float)
    r = c if r is None else np.asarray(r, dtype=float)
    d = np.subtract.outer(np.arange(c.size), np.arange(r.size))
    return np.where(d >= 0, c[np.abs(d)] if c.size >= r.size else c[np.clip(d, 0, None)],
                    r[np.clip(-d, 0, None)])


def smooth_acf(k, nugget, ell=4.0):
    """Squared-exponential autocovariance plus a nugget: cond about 1/nugget."""
    acf = np.exp(-0.5 * (np.arange(k) / ell) ** 2)
    acf[0] += nugget
    return acf


def within(got, want, N, cond):
    got, want = np.asarray(got, dtype=float), np.asarray(want, dtype=float)
    scale = max(float(np.max(np.abs(want))), 1e-300)
    return float(np.max(np.abs(got - want))) <= 10 * N * EPS * cond * scale


NUGGETS = [1e-1, 1e-4, 1e-8, 1e-11]


@pytest.mark.parametrize("nugget", NUGGETS)
def test_fastterms_inputs_against_cholesky(nugget):
    m = 80
    acf = smooth_acf(m, nugget)
    x = np.sin(np.arange(m) * 0.37)
    G, v = mexschur.gen_fastterms_inputs(acf, x)
    r = mexschur.gen_fastterms(G, v)
    A = toeplitz(acf)
    cond = np.linalg.cond(A)
    assert 1 <= cond <= 1e12 * 1.5
    L = np.linalg.cholesky(A)
    w = -np.linalg.solve(A, x)
    dense = (2 * np.sum(np.log(np.diag(L))), x @ w, -np.trace(np.linalg.inv(A)), w @ w, w)
    for i, (a, b) in enumerate(zip(r, dense)):
        assert within(a, b, 2 * m, cond), f"result {i + 1}"


@pytest.mark.parametrize("nugget", NUGGETS)
def test_predict_inputs_against_cholesky(nugget):
    K, h = 40, 6
    acf = smooth_acf(K + h, nugget)
    y = np.cos(np.arange(K) * 0.2)
    G, rows = mexschur.gen_predict_inputs(acf, y, h)
    r1, r2 = mexschur.gen_predict_proper(G, rows)
    S = toeplitz(acf)
    S11, S21 = S[:K, :K], S[K:, :K]
    cond = np.linalg.cond(S11)
    assert within(-r1, S21 @ np.linalg.solve(S11, y), K + h + 1, cond)
    assert within(r2, np.einsum("ij,ji->i", S21, np.linalg.solve(S11, S21.T)), K + h + 1, cond)


@pytest.mark.parametrize("nugget", NUGGETS[:3])
def test_window_helpers_against_cholesky(nugget):
    m = 20
    acf = smooth_acf(3 * m, nugget)
    y = np.linspace(-1, 1, m)
    S = toeplitz(acf)
    a, b, c = slice(0, m), slice(m, 2 * m), slice(2 * m, 3 * m)
    C = S[b, b] - S[b, a] @ np.linalg.solve(S[a, a], S[a, b])
    H = S[b, c] - S[b, a] @ np.linalg.solve(S[a, a], S[a, c])
    cond = np.linalg.cond(S[:2 * m, :2 * m])
    r1, r2 = mexschur.gen_quad_proper(*mexschur.gen_quad_inputs(acf[:2 * m], y))
    assert within(r1, -np.trace(np.linalg.inv(C)), 3 * m, cond)
    assert within(r2, -np.linalg.solve(C, y), 3 * m, cond)
    r1, r2, r3 = mexschur.gen_cross_proper(*mexschur.gen_cross_inputs(acf, y, 0.5))
    assert within(r1, -np.trace(H.T @ np.linalg.inv(C)) / 0.5, 4 * m, cond)
    assert within(r2, -H.T @ np.linalg.solve(C, y) / 0.5, 4 * m, cond)
    assert within(r3, -np.trace(np.linalg.inv(C)), 4 * m, cond)


@pytest.mark.parametrize("nugget", NUGGETS)
def test_terms_and_curvature_inputs_against_cholesky(nugget):
    m = 30
    acf = smooth_acf(2 * m, nugget)
    A = toeplitz(acf[:m])
    Bc, Br = acf[m:2 * m], acf[m:0:-1]
    B = toeplitz(Bc, Br)
    b = np.arange(m) / m
    cond = np.linalg.cond(A)
    r = mexschur.gen_terms(*mexschur.gen_terms_inputs(acf[:m], (Bc, Br), b))
    x = -np.linalg.solve(A, b)
    assert within(r[0], -np.trace(np.linalg.solve(A, B)), 3 * m, cond)
    assert within(r[3], x, 3 * m, cond) and within(r[2], B @ x, 3 * m, cond)
    assert within(r[4], np.linalg.slogdet(A)[1], 3 * m, cond)
    t, u = mexschur.gen_curv_alt(*mexschur.gen_curv_inputs(acf[:m], (Bc, Br), b))
    assert within(t, -np.trace(B @ np.linalg.inv(A)), 3 * m, cond)
    assert within(u, B @ x, 3 * m, cond)


def test_terms_inputs_score_is_the_derivative_of_the_log_likelihood():
    # (r1 + r2)/2 of gen_terms on gen_terms_inputs(acf, dacf, x) against
    # central differences of the dense log-likelihood of an AR(1) series in
    # phi: step 1e-5, truncation and rounding together below 1e-8 relative.
    m, phi, step = 40, 0.7, 1e-5
    k = np.arange(m)
    acf = lambda f: f ** k / (1 - f * f)
    dacf = k * phi ** np.maximum(k - 1, 0) / (1 - phi ** 2) + 2 * phi ** (k + 1) / (1 - phi ** 2) ** 2
    x = np.sin(0.37 * k)

    def loglik(f):
        A = toeplitz(acf(f))
        return -(m * np.log(2 * np.pi) + np.linalg.slogdet(A)[1] + x @ np.linalg.solve(A, x)) / 2

    central = (loglik(phi + step) - loglik(phi - step)) / (2 * step)
    r = mexschur.gen_terms(*mexschur.gen_terms_inputs(acf(phi), dacf, x))
    assert abs((r[0] + r[1]) / 2 - central) <= 1e-7 * abs(central)
    assert abs((-r[0] + r[1]) / 2 - central) > 1e-2 * abs(central)


@pytest.mark.parametrize("name", ["gen_terms_inputs", "gen_curv_inputs"])
def test_three_block_generator_sizes_as_the_help_gives_them(name):
    helper = getattr(mexschur, name)
    assert "3-by-2 for m = 1" in mexschur.gen_terms_inputs.__doc__
    for B in (0.5, (np.array([0.5]), np.array([0.5]))):
        assert helper([2.0], B, [1.0])[0].shape == (3, 2)
    for B in (np.array([0.5, 0.2]), (np.array([0.5, 0.2]), np.array([0.5, 0.3]))):
        assert helper([2.0, 1.0], B, [1.0, 1.0])[0].shape == (6, 4)


def test_gen_from_blocks_toeplitz_plus_low_rank():
    m = 7
    a = 0.6 ** np.arange(m)
    u = np.arange(1, m + 1) / m
    # R = u u' has displacement u u' - Z u u' Z': generator [u, Z u] of signature (+, -).
    G = mexschur.gen_from_blocks([[{"toeplitz": a, "G": np.column_stack([u, np.r_[0, u[:-1]]])},
                                   None], ["I", 0]], [m, m])
    A = toeplitz(a) + np.outer(u, u)
    r = mexschur.gen_fastterms(G, np.ones(m))
    assert within(r[0], np.linalg.slogdet(A)[1], 2 * m, np.linalg.cond(A))


M = 4
ACF = 0.5 ** np.arange(3 * M)
BAD = [
    ("sizes not positive integers", "gen_from_blocks", ([[ACF[:M]]], [0]), ValueError,
     "gen_from_blocks: sizes must be a vector of positive integers"),
    ("blocks of the wrong shape", "gen_from_blocks", ([[ACF[:M], None]], [M]), ValueError,
     "gen_from_blocks: blocks must be a 1-by-1 list of lists"),
    ("a block above the diagonal", "gen_from_blocks", ([[ACF[:M], "I"], ["I", 0]], [M, M]),
     ValueError, "gen_from_blocks: block (1,2) is above the diagonal and must be None (it is block (2,1) transposed)"),
    ("unknown text", "gen_from_blocks", ([["J"]], [M]), ValueError,
     "gen_from_blocks: block (1,1): the only text form is 'I'"),
    ("vector of the wrong length", "gen_from_blocks", ([[ACF[:3]]], [M]), ValueError,
     "gen_from_blocks: block (1,1) is 4-by-4"),
    ("c[0] and r[0] differ", "gen_from_blocks", ([[ACF[:M], None], [(ACF[:M], ACF[1:M + 1]), 0]],
                                                  [M, M]), ValueError,
     "gen_from_blocks: block (2,1): c[0] and r[0] are the same entry and must be equal"),
    ("non-symmetric diagonal", "gen_from_blocks", ([[(ACF[:M], ACF[:M] * [1, 2, 2, 2])]], [M]),
     ValueError, "gen_from_blocks: block (1,1) is a diagonal block and must be symmetric"),
    ("NaN", "gen_from_blocks", ([[np.r_[1.0, np.nan, 0, 0]]], [M]), ValueError,
     "gen_from_blocks: block (1,1) must not contain NaN or Inf"),
    ("unknown key", "gen_from_blocks", ([[{"toeplitz": ACF[:M], "H": 1}]], [M]), ValueError,
     "gen_from_blocks: block (1,1) has an unknown key 'H'"),
    ("G off the diagonal", "gen_from_blocks", ([[ACF[:M], None], [{"G": np.ones((M, 2))}, 0]],
                                                [M, M]), ValueError,
     "gen_from_blocks: block (2,1) is off the diagonal"),
    ("X without Y", "gen_from_blocks", ([[ACF[:M], None], [{"X": np.ones((M, 1))}, 0]], [M, M]),
     ValueError, "gen_from_blocks: block (2,1): give both X and Y"),
    ("complex block", "gen_from_blocks", ([[ACF[:M] + 0j]], [M]), TypeError,
     "gen_from_blocks: block (1,1) must be a real, non-empty, full vector"),
    ("complex part of a pair", "gen_from_blocks", ([[ACF[:M], None], [(ACF[:M], ACF[:M] * 1j), 0]],
                                                   [M, M]), TypeError,
     "gen_from_blocks: block (2,1): r must be a real, non-empty, full vector"),
    ("block of text values", "gen_from_blocks", ([[np.array(["a"] * M)]], [M]), TypeError,
     "gen_from_blocks: block (1,1) must be a real, non-empty, full vector"),
    ("block of another kind", "gen_from_blocks", ([[{1.0, 2.0}]], [M]), TypeError,
     "gen_from_blocks: block (1,1) must be None, 0, 'I', a vector, (c, r) or a dict, not a set"),
    ("complex generator of a block", "gen_from_blocks", ([[{"toeplitz": ACF[:M],
                                                           "G": np.ones((M, 2)) * 1j}]], [M]),
     TypeError, "gen_from_blocks: block (1,1): G must be a real, full matrix"),
    ("complex matrix", "gen_from_matrix", (np.eye(3) * 1j,), TypeError,
     "gen_from_matrix: T must be a real square matrix"),
    ("matrix not square", "gen_from_matrix", (np.ones((2, 3)),), ValueError,
     "gen_from_matrix: T must be a real square matrix"),
    ("matrix not symmetric", "gen_from_matrix", (np.triu(np.ones((3, 3))),), ValueError,
     "gen_from_matrix: T must be symmetric"),
    ("start past the last row", "gen_from_matrix", (np.eye(3), [0, 3]), ValueError,
     "gen_from_matrix: starts must be row numbers between 0 and 2"),
    ("variance not positive", "gen_fastterms_inputs", (-ACF,), ValueError,
     "acf[0] is a variance and must be positive"),
    ("v of the wrong length", "gen_fastterms_inputs", (ACF[:M], np.ones(3)), ValueError,
     "v must have 4 values, not 3"),
    ("complex acf", "gen_terms_inputs", (ACF[:M] + 1j, ACF[:M]), TypeError,
     "acfA must be a real, full, non-empty numeric vector"),
    ("boolean vector", "gen_fastterms_inputs", (ACF[:M], np.ones(M, dtype=bool)), TypeError,
     "gen_fastterms_inputs: v must be a real, full, non-empty numeric vector"),
    ("B tuple of three", "gen_curv_inputs", (ACF[:M], (ACF[:M],) * 3), ValueError,
     "B as a tuple must be (c, r)"),
    ("acf too short for the windows", "gen_quad_inputs", (ACF[:5], np.ones(3)), ValueError,
     "acf needs at least 6 values"),
    ("z zero", "gen_cross_inputs", (ACF, np.ones(M), 0.0), ValueError, "z must be a real, finite"),
    ("h not an integer", "gen_predict_inputs", (ACF, np.ones(3), 1.5), ValueError,
     "h must be a positive integer"),
    ("acf too short to forecast", "gen_predict_inputs", (ACF[:4], np.ones(3), 2), ValueError,
     "acf needs at least 5 values"),
    # Complex or text where a number is wanted: TypeError, as for the arrays.
    ("complex sizes", "gen_from_blocks", ([[ACF[:M]]], np.array([M + 0j])), TypeError,
     "gen_from_blocks: sizes must be a vector of positive integers"),
    ("sizes as text", "gen_from_blocks", ([[ACF[:M]]], "4"), TypeError,
     "gen_from_blocks: sizes must be a vector of positive integers"),
    ("complex z", "gen_cross_inputs", (ACF, np.ones(M), 1 + 1j), TypeError,
     "z must be a real, finite"),
    ("complex h", "gen_predict_inputs", (ACF, np.ones(3), 2 + 0j), TypeError,
     "h must be a positive integer"),
    ("complex starts", "gen_from_matrix", (np.eye(3), [0j]), TypeError,
     "gen_from_matrix: starts must be row numbers"),
]


@pytest.mark.parametrize("what,call,args,error,text", BAD, ids=[b[0] for b in BAD])
def test_refused_inputs(what, call, args, error, text):
    with pytest.raises(error) as raised:
        getattr(mexschur, call)(*args)
    assert str(raised.value).startswith(call + ": ") and text in str(raised.value)
