"""Every function against its MEX module through the stand-in host, bit for
bit: the cross-target fixed case and random cases, all results asked for;
fewer results are the leading ones of the full call."""

import numpy as np
import pytest

from cases import MOST, NAMES, fixed_case, function, random_case
import mexschur
from mex_host import mexcall


def same_bits(a, b):
    a = np.atleast_1d(np.asarray(a, dtype=float))
    b = np.atleast_1d(np.asarray(b, dtype=float))
    if a.shape != b.shape:
        return False
    # mexcall prints NaN without sign or payload: NaN matches any NaN.
    nan = np.isnan(a) & np.isnan(b)
    return bool(np.all(nan | (a.view(np.uint64) == b.view(np.uint64))))


def assert_module_bits(name, inputs):
    ours = function(name)(*inputs)
    theirs, error = mexcall(name, inputs, MOST[name])
    assert error is None, error
    assert len(ours) == len(theirs) == MOST[name]
    for i, (a, b) in enumerate(zip(ours, theirs)):
        assert same_bits(a, b), f"{name} result {i + 1}: {a!r} vs {b!r}"
    return ours


@pytest.mark.parametrize("name", NAMES)
def test_fixed_case(name):
    assert_module_bits(name, fixed_case(name))


# (N, n): block sizes with and without remainders, one column, odd widths.
RANDOM_SIZES = [(2, 2), (7, 1), (12, 4), (25, 3), (48, 6), (97, 5), (130, 8)]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("N,n", RANDOM_SIZES)
def test_random_case(name, N, n):
    rng = np.random.default_rng(abs(hash((name, N, n))) % 2**32)
    inputs = random_case(name, N, n, rng)
    full = assert_module_bits(name, inputs)
    for nout in range(1, MOST[name]):
        part = function(name)(*inputs, nout=nout)
        assert len(part) == nout
        assert all(same_bits(a, b) for a, b in zip(part, full))


@pytest.mark.parametrize("name", NAMES)
def test_result_types_and_sizes(name):
    """Scalars as numpy.float64, columns as 1-D float64 arrays of the
    modules' row counts (checked against the host's sizes)."""
    inputs = fixed_case(name)
    ours = function(name)(*inputs)
    theirs, _ = mexcall(name, inputs, MOST[name])
    for a, b in zip(ours, theirs):
        if isinstance(a, np.ndarray):
            assert a.dtype == np.float64 and a.ndim == 1 and a.shape == b.shape
        else:
            assert type(a) is np.float64 and b.shape == (1,)


def fgn_acf(m, H):
    k = np.arange(m, dtype=float)
    return 0.5 * (np.abs(k + 1) ** (2 * H) - 2 * k ** (2 * H) + np.abs(k - 1) ** (2 * H))


# The Toeplitz functions against their MEX modules: Levinson-Durbin below
# m = 1024, the superfast engine above, an indefinite matrix, m = 1; every
# result to the bit (the record included).
TOEPLITZ_CASES = [
    ("fGn, m = 50", fgn_acf(50, 0.8)),
    ("AR(1) 0.99, m = 700", 0.99 ** np.arange(700)),
    ("fGn, m = 1500 (superfast)", fgn_acf(1500, 0.9)),
    ("indefinite, m = 40", np.r_[1.0, 0.9, -0.9, 0.9, np.zeros(36)]),
    ("m = 1", np.array([2.0])),
]


@pytest.mark.parametrize("what,a", TOEPLITZ_CASES, ids=[c[0] for c in TOEPLITZ_CASES])
def test_toeplitz_functions(what, a):
    m = a.size
    v = np.sin(0.37 * np.arange(m)) + 0.1 * (np.arange(m) % 7)
    c = np.arange(m) * 0.9 ** np.arange(m)
    for name, inputs, most in (("toeplitz_terms", (a, v), 7), ("toeplitz_score", (a, c, v), 10),
                               ("toeplitz_loglik", (a, v), 4)):
        ours = getattr(mexschur, name)(*inputs)
        theirs, error = mexcall(name, inputs, most)
        assert error is None, error
        assert len(ours) == len(theirs) == most
        for i, (x, y) in enumerate(zip(ours, theirs)):
            assert same_bits(x, y), f"{name} result {i + 1}"
