"""toeplitz_loglik against dense algebra of A = toeplitz(a): ln|det A| and
v' A^-1 v from numpy's Cholesky factor (or its LU factorization where A is
indefinite), the negative-pivot count from the inertia (eigenvalues of A,
Sylvester's law), each within

    |error| <= 10 m eps cond(A) max(|value|, 1)   (cond from numpy's SVD),

a bound that covers both the superfast and the dense computation's rounding.
And against toeplitz_terms: the same factorization, so ln|det A|, the count
and the first two values of the record are its bits."""

import numpy as np
import pytest
import scipy.linalg

import mexschur

EPS = np.finfo(float).eps


def toeplitz(c):
    return c[np.abs(np.subtract.outer(np.arange(c.size), np.arange(c.size)))]


def fgn_acf(m, H):
    k = np.arange(m, dtype=float)
    return 0.5 * (np.abs(k + 1) ** (2 * H) - 2 * k ** (2 * H) + np.abs(k - 1) ** (2 * H))


def random_indefinite(m, seed):
    # a0 = 1, the other entries uniform with standard deviation 0.5.
    rng = np.random.default_rng(seed)
    return np.r_[1.0, rng.uniform(-0.5 * np.sqrt(3), 0.5 * np.sqrt(3), m - 1)]


def dense_reference(a, v):
    """(ln|det A|, -v' A^-1 v, negative eigenvalues, cond) of A = toeplitz(a)."""
    A = toeplitz(a)
    w = np.linalg.eigvalsh(A)
    negative = int(np.sum(w < 0))
    if negative == 0:
        L = np.linalg.cholesky(A)
        logdet = 2 * np.sum(np.log(np.diag(L)))
        z = scipy.linalg.solve_triangular(L, v, lower=True)
        quad = -(z @ z)
    else:
        logdet = np.linalg.slogdet(A)[1]
        quad = -(v @ np.linalg.solve(A, v))
    return logdet, quad, negative, np.max(np.abs(w)) / np.min(np.abs(w))


# Levinson-Durbin (m < 64) and the superfast engine, positive definite and
# indefinite, well and badly conditioned.
CASES = [
    ("m = 1", np.array([2.0])),
    ("AR(1) 0.9, m = 40", 0.9 ** np.arange(40.0)),
    ("fGn H = 0.8, m = 300", fgn_acf(300, 0.8)),
    ("AR(1) 0.99, m = 700", 0.99 ** np.arange(700.0)),
    ("fGn H = 0.95, m = 1500", fgn_acf(1500, 0.95)),
    ("indefinite, m = 40", np.r_[1.0, 0.9, -0.9, 0.9, np.zeros(36)]),
    ("random indefinite, m = 200", random_indefinite(200, 5)),
    ("random indefinite, m = 1100", random_indefinite(1100, 7)),
]


@pytest.mark.parametrize("what,a", CASES, ids=[c[0] for c in CASES])
def test_against_dense_algebra_and_toeplitz_terms(what, a):
    m = a.size
    v = np.sin(0.37 * np.arange(m)) + 0.1 * (np.arange(m) % 7)
    r1, r2, r3, r4 = mexschur.toeplitz_loglik(a, v)
    logdet, quad, negative, cond = dense_reference(a, v)
    bound = 10 * m * EPS * cond
    assert abs(r1 - logdet) <= bound * max(abs(logdet), 1.0), (r1, logdet)
    assert abs(r2 - quad) <= bound * max(abs(quad), 1.0), (r2, quad)
    assert r3 == negative
    assert r4.shape == (3,) and r4[0] in (1.0, 2.0) and r4[2] <= 16 * np.log2(2 * m) * EPS

    t = mexschur.toeplitz_terms(a, v)
    assert r1.tobytes() == t[0].tobytes() and r3 == t[5]
    assert r4[:2].tobytes() == t[6][:2].tobytes()
    assert abs(r2 - t[1]) <= bound * max(abs(quad), 1.0)

    for nout in (1, 2, 3):
        part = mexschur.toeplitz_loglik(a, v, nout=nout)
        assert len(part) == nout
        assert all(np.asarray(x).tobytes() == np.asarray(y).tobytes() for x, y in zip(part, (r1, r2, r3, r4)))


def test_empty_and_any_shape():
    r1, r2, r3, r4 = mexschur.toeplitz_loglik(np.empty(0), np.empty(0))
    assert (r1, r2, r3) == (0.0, 0.0, 0.0) and r4.tolist() == [2.0, 0.0, 0.0]
    # a as a row, v longer than m and two-dimensional: the first m values of v.
    a = fgn_acf(100, 0.7)
    v = np.cos(np.arange(120.0))
    flat = mexschur.toeplitz_loglik(a, v[:100])
    shaped = mexschur.toeplitz_loglik(a.reshape(1, 100), v.reshape(120, 1))
    assert all(np.asarray(x).tobytes() == np.asarray(y).tobytes() for x, y in zip(flat, shaped))


# The MEX module's messages (gateway/input_checks.h, modules/toeplitz_table.h).
REFUSED = [
    ("first input a matrix", (np.ones((3, 2)), np.ones(6)), {}, ValueError,
     "Input 1 must be a vector (the first column of A); it is 3-by-2."),
    ("v too short", (np.ones(5), np.ones(4)), {}, ValueError, "Input 2 must have at least 5"),
    ("complex column", (np.ones(4) + 0j, np.ones(4)), {}, TypeError,
     "Input 1 must be real, not complex."),
    ("integer vector", (np.ones(4), np.arange(4)), {}, TypeError, "Input 2 must be a double array"),
    ("five results", (np.ones(4), np.ones(4)), {"nout": 5}, ValueError, "Too many  output arguments"),
]


@pytest.mark.parametrize("what,inputs,kw,error,message", REFUSED, ids=[c[0] for c in REFUSED])
def test_refused_calls(what, inputs, kw, error, message):
    with pytest.raises(error) as raised:
        mexschur.toeplitz_loglik(*inputs, **kw)
    assert str(raised.value).startswith(message)
