"""GapModel and JointModel (mexschur/structured.py) against dense numpy
formulas on small cases, and their refusals of bad input. The C++ numerics
are held to 60-digit references by tests/structured; here the binding's
layout, shapes and errors are what is tested."""
import numpy as np
import pytest
from scipy.linalg import toeplitz

import mexschur


def ar1(phi, N):
    acf = phi ** np.arange(N) / (1 - phi * phi)
    return acf, np.column_stack([acf, np.arange(N) * phi ** np.maximum(np.arange(N) - 1, 0)])


@pytest.mark.parametrize("route", ["auto", "schur", "dense", "step"])
@pytest.mark.parametrize("N", [40, 1200])
def test_gap_model_matches_dense(route, N):
    acf, dacf = ar1(0.8, N)
    x = np.cos(0.7 * np.arange(N)) + 0.1 * np.arange(N) % 3
    observed = np.ones(N, bool)
    observed[[0, 5, 6, 7, N // 2, N - 1]] = False
    model = mexschur.GapModel(acf, dacf, observed=observed, route=route)
    ll, grad = model.loglik(x)
    S = toeplitz(acf)
    o, m = observed, ~observed
    Soo = S[np.ix_(o, o)]
    z = np.linalg.solve(Soo, x[o])
    ll_ref = -0.5 * (o.sum() * np.log(2 * np.pi) + np.linalg.slogdet(Soo)[1] + x[o] @ z)
    W = np.linalg.inv(Soo)
    grad_ref = [0.5 * (z @ Si @ z - np.trace(W @ Si))
                for Si in (toeplitz(dacf[:, i])[np.ix_(o, o)] for i in range(2))]
    assert ll == pytest.approx(ll_ref, rel=1e-10)
    np.testing.assert_allclose(grad, grad_ref, rtol=1e-9)
    mean, var = model.interpolate(x)
    np.testing.assert_allclose(mean[:, 0], S[np.ix_(m, o)] @ z, rtol=1e-9, atol=1e-12)
    np.testing.assert_allclose(var, np.diag(S[np.ix_(m, m)] - S[np.ix_(m, o)] @ W @ S[np.ix_(o, m)]), rtol=1e-9)
    F = model.fisher()
    Si = [toeplitz(dacf[:, i])[np.ix_(o, o)] for i in range(2)]
    F_ref = [[0.5 * np.trace(W @ Si[i] @ W @ Si[j]) for j in range(2)] for i in range(2)]
    np.testing.assert_allclose(F, F_ref, rtol=1e-9)
    assert list(model.missing) == list(np.flatnonzero(m))


def test_gap_model_nan_mask_and_errors():
    acf, dacf = ar1(0.5, 20)
    x = np.ones(20)
    x[3] = np.nan
    model = mexschur.GapModel(acf, dacf, data=x)
    assert list(model.missing) == [3] and model.segments == 2
    with pytest.raises(ValueError, match="no observed value"):
        mexschur.GapModel(acf, dacf, observed=np.zeros(20, bool))
    with pytest.raises(ValueError, match="not positive definite"):
        mexschur.GapModel(np.r_[1.0, 0.9, -0.9, np.zeros(17)], None, observed=np.ones(20, bool))
    with pytest.raises(TypeError):
        mexschur.GapModel(acf.astype(np.float32), dacf, data=x)


def test_joint_model_matches_dense_and_refuses():
    d, N = 2, 30
    Phi = np.array([[0.6, 0.2], [-0.1, 0.5]])
    G0 = np.eye(2)
    for _ in range(200):
        G0 = np.eye(2) + Phi @ G0 @ Phi.T
    lags = np.stack([np.linalg.matrix_power(Phi, k) @ G0 for k in range(N)], axis=2)
    model = mexschur.JointModel(lags, lags)
    e = np.sin(np.arange(N * d)).reshape(N, d, order="F")
    ll, grad = model.loglik(e)
    # Time-major dense covariance.
    S = np.zeros((N * d, N * d))
    for t in range(N):
        for s in range(N):
            S[t * d:(t + 1) * d, s * d:(s + 1) * d] = lags[:, :, t - s] if t >= s else lags[:, :, s - t].T
    y = e.reshape(-1)  # row-major (N, d): time-major
    r = np.linalg.solve(S, y)
    ll_ref = -0.5 * (N * d * np.log(2 * np.pi) + np.linalg.slogdet(S)[1] + y @ r)
    assert ll == pytest.approx(ll_ref, rel=1e-11)
    assert grad[0] == pytest.approx(0.5 * (r @ S @ r - N * d), rel=1e-9)
    np.testing.assert_allclose(model.solve(e).reshape(-1), r, rtol=1e-9)
    bad = lags.copy()
    bad[0, 1, 0] += 0.1
    with pytest.raises(ValueError, match="not symmetric"):
        mexschur.JointModel(bad)
    bad = lags.copy()
    bad[:, :, 1] = 3 * np.eye(2)
    with pytest.raises(ValueError, match="not positive definite"):
        mexschur.JointModel(bad)


def test_means_are_subtracted():
    N = 60
    acf, dacf = ar1(0.7, N)
    x = np.sin(0.4 * np.arange(N))
    x[[10, 11, 30]] = np.nan
    model = mexschur.GapModel(acf, dacf, data=x)
    mu = 2.0 + 0.05 * np.arange(N)
    ll0, grad0 = model.loglik(x)
    for mean in (mu, list(mu)):
        ll, grad = model.loglik(x + mu, mean=mean)
        assert ll == pytest.approx(ll0, rel=1e-12)
        np.testing.assert_allclose(grad, grad0, rtol=1e-10)
    assert model.loglik(x - 4.0, mean=-4.0)[0] == pytest.approx(ll0, rel=1e-12)
    cond0, var0 = model.interpolate(x)
    cond, var = model.interpolate(x + mu, mean=mu)
    np.testing.assert_allclose(cond, cond0 + mu[[10, 11, 30]][:, None], rtol=1e-12)
    np.testing.assert_array_equal(var, var0)
    with pytest.raises(ValueError, match="mean"):
        model.loglik(x, mean=[1.0, 2.0])

    d = 2
    lags = np.zeros((d, d, N))
    theta = np.array([[0.6, 0.1], [-0.2, 0.3]])  # VMA(1)
    lags[:, :, 0] = np.eye(d) + theta @ theta.T
    lags[:, :, 1] = theta
    joint = mexschur.JointModel(lags, lags)
    e = np.cos(np.arange(N * d * 2) ** 1.3).reshape(N, d, 2, order="F")
    ll0, grad0 = joint.loglik(e)
    for mean in (1.5, np.array([1.0, -3.0]), np.outer(np.arange(N), [0.1, 0.2])):
        shift = np.broadcast_to(np.asarray(mean, dtype=float), (N, d))[:, :, None]
        ll, grad = joint.loglik(e + shift, mean=mean)
        assert ll == pytest.approx(ll0, rel=1e-12)
        np.testing.assert_allclose(grad, grad0, rtol=1e-10)
        np.testing.assert_allclose(joint.solve(e[:, :, 0] + shift[:, :, 0], mean=mean), joint.solve(e[:, :, 0]),
                                   rtol=1e-10, atol=1e-12)
    with pytest.raises(ValueError, match="mean"):
        joint.loglik(e, mean=np.zeros(3))


def test_joint_fisher_matches_dense():
    d, N = 3, 25
    rng = np.random.default_rng(4)
    A = 0.4 * rng.standard_normal((d, d))
    lags = np.zeros((d, d, N))
    dlags = np.zeros((d, d, N, 2))
    lags[:, :, 0] = np.eye(d) + A @ A.T
    lags[:, :, 1] = A
    dlags[:, :, :, 0] = lags
    for k in range(N):
        B = 0.6 ** k * np.cos(np.arange(d * d).reshape(d, d) + k)
        dlags[:, :, k, 1] = (B + B.T) / 2 if k == 0 else B
    model = mexschur.JointModel(lags, dlags)

    def dense(L):
        S = np.zeros((N * d, N * d))
        for t in range(N):
            for s in range(N):
                S[t * d:(t + 1) * d, s * d:(s + 1) * d] = L[:, :, t - s] if t >= s else L[:, :, s - t].T
        return S

    W = np.linalg.inv(dense(lags))
    Ss = [dense(dlags[:, :, :, i]) for i in range(2)]
    F_ref = np.array([[0.5 * np.trace(W @ Si @ W @ Sj) for Sj in Ss] for Si in Ss])
    np.testing.assert_allclose(model.fisher(), F_ref, rtol=1e-10)
    np.testing.assert_allclose(model.fisher(k=4), 4 * F_ref, rtol=1e-10)


def test_joint_forecast_matches_dense_conditionals():
    d, N, h = 2, 40, 3
    Phi = np.array([[0.7, 0.2], [-0.1, 0.5]])
    G0 = np.eye(2)
    for _ in range(200):
        G0 = np.eye(2) + Phi @ G0 @ Phi.T
    lags = np.stack([np.linalg.matrix_power(Phi, k) @ G0 for k in range(N + h)], axis=2)
    model = mexschur.JointModel(lags[:, :, :N])
    x = np.sin(np.arange(N * d) * 0.7).reshape(N, d)
    S = np.zeros(((N + h) * d, (N + h) * d))
    for t in range(N + h):
        for s in range(N + h):
            S[t * d:(t + 1) * d, s * d:(s + 1) * d] = lags[:, :, t - s] if t >= s else lags[:, :, s - t].T
    o, fut = slice(0, N * d), slice(N * d, (N + h) * d)
    mean_ref = S[fut, o] @ np.linalg.solve(S[o, o], x.reshape(-1))
    cov_ref = S[fut, fut] - S[fut, o] @ np.linalg.solve(S[o, o], S[o, fut])
    mu = np.array([1.0, -2.0])
    f, V = model.forecast(x + mu, lags[:, :, N:], mean=mu)
    np.testing.assert_allclose(f, mean_ref.reshape(h, d) + mu, rtol=1e-10, atol=1e-12)
    for l in range(h):
        np.testing.assert_allclose(V[:, :, l], cov_ref[l * d:(l + 1) * d, l * d:(l + 1) * d], rtol=1e-10, atol=1e-12)
    f3, _ = model.forecast(np.stack([x, 2 * x], axis=2), lags[:, :, N:])
    np.testing.assert_allclose(f3[:, :, 1], 2 * mean_ref.reshape(h, d), rtol=1e-10, atol=1e-12)
    with pytest.raises(ValueError, match="not positive definite"):
        model.forecast(x, 5 * lags[:, :, :1])
