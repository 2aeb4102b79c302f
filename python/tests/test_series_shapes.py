"""Which arrays the likelihood layer reads as series, as the MATLAB/Octave
layer does: the first axis holds the N values. N values as a 1-D array, an
N-by-1 column or a 1-by-N row (N > 1) are one series, with the same bits;
with N = 1 a 1-by-k row is k series of one value each (the sum of their
single calls, and the dense value N = 1 gives); a 1-D array of k != N values
is one series of the wrong length, refused."""

import numpy as np
import pytest

import mexschur


def ar1_model(N, phi=0.6):
    acf = phi ** np.arange(N)
    return mexschur.ts_model(acf, acf[:, None]), acf


def test_one_series_in_every_shape_gives_the_same_bits():
    M, acf = ar1_model(5)
    x = np.array([0.3, -1.0, 0.2, 0.8, 0.1])
    ahead = 0.6 ** np.arange(5, 7)
    want_ll, want_grad = M.loglik(x)
    for shaped in (x[:, None], x[None, :]):
        ll, grad = M.loglik(shaped)
        assert ll == want_ll and np.array_equal(grad, want_grad), shaped.shape
        assert np.array_equal(np.ravel(M.solve(shaped)), M.solve(x)), shaped.shape
        assert np.array_equal(np.ravel(M.forecast(shaped, ahead)[0]), M.forecast(x, ahead)[0])


def test_with_one_value_a_row_of_k_is_k_series():
    # Sigma = s2 (N = 1), dSigma/ds2 = 1: each value v adds
    # -(log(2 pi s2) + v^2/s2)/2 to ll and (-1/s2 + v^2/s2^2)/2 to the gradient.
    s2 = 2.0
    M = mexschur.ts_model(np.array([s2]), np.array([1.0]))
    values = np.array([0.5, -1.0, 2.0])
    ll, grad = M.loglik(values[None, :])
    dense_ll = np.sum(-(np.log(2 * np.pi * s2) + values ** 2 / s2) / 2)
    dense_grad = np.sum((-1 / s2 + values ** 2 / s2 ** 2) / 2)
    assert abs(ll - dense_ll) <= 4 * np.finfo(float).eps * abs(dense_ll)
    assert abs(grad[0] - dense_grad) <= 4 * np.finfo(float).eps * abs(dense_grad)
    singles = [M.loglik(np.array([v])) for v in values]
    assert abs(ll - sum(s[0] for s in singles)) <= 4 * np.finfo(float).eps * abs(ll)
    assert np.allclose(M.solve(values[None, :]), values[None, :] / s2, rtol=0, atol=1e-16)
    f, v = M.forecast(values[None, :], [0.5])               # acf at lag 1: 0.5
    assert f.shape == (1, 3) and np.allclose(f, 0.25 * values[None, :], rtol=1e-15)
    assert np.allclose(v, [s2 - 0.5 ** 2 / s2], rtol=1e-15)
    assert M.fisher(k=3)[0, 0] == pytest.approx(3 / (2 * s2 ** 2), rel=1e-15)


@pytest.mark.parametrize("call", [
    lambda M, x: M.loglik(x), lambda M, x: M.solve(x), lambda M, x: M.forecast(x, [0.5])],
    ids=["loglik", "solve", "forecast"])
def test_with_one_value_a_1d_array_of_k_is_refused(call):
    M = mexschur.ts_model(np.array([2.0]))
    with pytest.raises(ValueError, match=r"x must have 1 rows|b must have 1 rows"):
        call(M, np.array([0.5, -1.0, 2.0]))
