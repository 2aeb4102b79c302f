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
    # Complex data or means are refused, not cut to their real parts.
    with pytest.raises(TypeError, match="data must be real"):
        mexschur.GapModel(acf, dacf, data=x + 1j)
    with pytest.raises(TypeError, match="mean must be real"):
        model.loglik(np.where(np.isnan(x), 0.0, x), mean=1 + 2j)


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


# The model interface (mexschur.Model and the ts_ functions) on series with
# gaps and on several series jointly, against numpy on the dense matrices
# built from the acf and the mask. Tolerance: 10 n eps kappa relative to the
# size of each result's terms, kappa a closed-form bound of the condition
# number (AR(1), phi = 0.8: ((1 + phi) / (1 - phi))^2 = 81; the VAR(1): 40).
EPS = np.finfo(float).eps
N_GAPS, KAPPA_AR1 = 120, 81.0


@pytest.fixture(scope="module")
def ar1_model():
    acf, dacf = mexschur.acf("ar1", [0.8, 1.0], N_GAPS + 3, derivatives=1)
    x = np.sin(0.3 * np.arange(1, N_GAPS + 1)) + 0.2 * np.cos(2.1 * np.arange(1, N_GAPS + 1) ** 2)
    return mexschur.Model(acf[:N_GAPS], dacf[:N_GAPS]), acf, dacf[:N_GAPS], x


@pytest.mark.parametrize("missing", [
    [50],                                        # one gap
    [0, 1, 2] + list(range(39, 49)) + [76, 119],  # gaps at both ends
    list(range(29, 34)) + list(range(35, 40)),   # a segment of one value (34)
    list(range(9, 111)),                          # most of the grid: the dense route
])
def test_model_with_gaps_matches_dense(ar1_model, missing):
    M, acf_all, dacf, x0 = ar1_model
    N = N_GAPS
    x = x0.copy()
    x[missing] = np.nan
    o = ~np.isnan(x)
    m = ~o
    n = o.sum()
    tol = 10 * N * EPS * KAPPA_AR1
    S = toeplitz(acf_all)
    Soo = S[np.ix_(o, o)]
    W = np.linalg.inv(Soo)
    z = np.linalg.solve(Soo, x[o])
    dmu = np.column_stack([np.ones(N), np.arange(1, N + 1) / N])
    ll, grad = M.loglik(x, 0.0, dmu)
    ll_ref = -0.5 * (n * np.log(2 * np.pi) + np.linalg.slogdet(Soo)[1] + x[o] @ z)
    assert abs(ll - ll_ref) <= tol * (n + abs(ll_ref))
    F = M.fisher(dmu, mask=o)
    Si = [toeplitz(dacf[:, i])[np.ix_(o, o)] for i in range(2)]
    for i in range(2):
        terms = [z @ Si[i] @ z, np.trace(W @ Si[i]), dmu[o, i] @ z]
        assert abs(grad[i] - (0.5 * (terms[0] - terms[1]) + terms[2])) <= tol * sum(map(abs, terms))
        for j in range(2):
            F_ref = 0.5 * np.trace(W @ Si[i] @ W @ Si[j]) + dmu[o, i] @ W @ dmu[o, j]
            assert abs(F[i, j] - F_ref) <= tol * abs(F_ref)
    zz = M.solve(x)
    assert np.max(np.abs(zz[o] - z)) <= tol * np.max(np.abs(z))
    assert np.all(zz[m] == 0)
    f, v, xf, vf = M.forecast(x, acf_all[N:])
    u = np.r_[m, np.ones(3, bool)]
    ou = np.r_[o, np.zeros(3, bool)]
    mean_ref = S[np.ix_(u, ou)] @ z
    var_ref = np.diag(S[np.ix_(u, u)] - S[np.ix_(u, ou)] @ W @ S[np.ix_(ou, u)])
    assert np.max(np.abs(np.r_[xf[m], f] - mean_ref)) <= tol * np.max(np.abs(x[o]))
    assert np.max(np.abs(np.r_[vf[m], v] - var_ref)) <= tol * acf_all[0]
    assert np.array_equal(xf[o], x[o]) and np.all(vf[o] == 0)


def test_model_gaps_mask_cache_and_columns(ar1_model):
    M, acf_all, dacf, x0 = ar1_model
    N = N_GAPS
    x = x0.copy()
    x[[4, 5, 6, 59, 100, 101]] = np.nan
    o = ~np.isnan(x)
    y = np.where(o, x, 7.0)
    ll, grad = M.loglik(x)
    # The mask's gap model is kept: the same bits again, through NaN or the mask.
    ll_again, grad_again = M.loglik(x)
    assert ll_again == ll and np.array_equal(grad_again, grad)
    ll2, grad2 = mexschur.ts_loglik(M, y, mask=o)
    assert ll2 == ll and np.array_equal(grad2, grad)
    gm = mexschur.GapModel(acf_all[:N], dacf, data=x)
    assert gm.loglik(x)[0] == pytest.approx(ll, rel=1e-13)
    # Columns that miss different values: each with its own mask.
    x2 = x0 + 1.0
    x2[30:32] = np.nan
    X = np.column_stack([x, x2])
    llb, gradb = M.loglik(X, 1.0)
    l1, g1 = M.loglik(x, 1.0)
    l2, g2 = M.loglik(x2, 1.0)
    assert llb == pytest.approx(l1 + l2, rel=1e-13)
    np.testing.assert_allclose(gradb, g1 + g2, rtol=1e-12)
    masks = np.column_stack([o, ~np.isnan(x2)])
    np.testing.assert_allclose(M.fisher(mask=masks), M.fisher(mask=o) + M.fisher(mask=masks[:, 1]), rtol=1e-12)
    np.testing.assert_allclose(M.fisher(k=3, mask=o), 3 * M.fisher(mask=o), rtol=1e-13)
    f, v, xf, vf = M.forecast(X, acf_all[N:])
    assert f.shape == (3, 2) and v.shape == (3, 2) and vf.shape == (N, 2)
    f1, v1, xf1, vf1 = M.forecast(x, acf_all[N:])
    np.testing.assert_allclose(f[:, 0], f1, rtol=1e-13)
    np.testing.assert_allclose(vf[:, 0], vf1, rtol=1e-13)
    xi, vi = M.forecast(x, None)[2:]              # the interpolations only
    np.testing.assert_allclose(xi, xf1, rtol=1e-13)
    mu = 2.0 + 0.01 * np.arange(N + 3)
    fm, vm, xm, _ = M.forecast(x + mu[:N], acf_all[N:], mu)
    np.testing.assert_allclose(fm, f1 + mu[N:], rtol=1e-12)
    np.testing.assert_allclose(xm, xf1 + mu[:N], rtol=1e-12)
    assert len(M.forecast(x0, acf_all[N:])) == 2    # a complete series: (f, v)


@pytest.mark.parametrize("call, match", [
    (lambda M, x: M.loglik(np.full(N_GAPS, np.nan)), "no observed value"),
    (lambda M, x: M.loglik(x, mask=np.zeros(N_GAPS, bool)), "no observed value"),
    (lambda M, x: M.loglik(np.r_[np.nan, x[1:]], mask=np.ones(N_GAPS, bool)), "marks as observed"),
    (lambda M, x: M.loglik(x, mask=np.ones(N_GAPS - 1, bool)), "mask must have"),
    (lambda M, x: M.loglik(np.r_[np.inf, x[1:]]), "Inf"),
    (lambda M, x: M.fisher(mask=np.full(N_GAPS, 0.5)), "mask must be a boolean"),
    (lambda M, x: mexschur.ts_hessian(M, np.r_[np.nan, x[1:]]), "missing values"),
    (lambda M, x: mexschur.Model(np.r_[1.0, np.nan, 0.5]), "NaN or Inf"),
])
def test_model_gaps_refusals(ar1_model, call, match):
    M, _, _, x0 = ar1_model
    with pytest.raises(ValueError, match=match):
        call(M, x0)


def _var1_lags(Phi, N):
    G0 = np.eye(2)
    for _ in range(400):
        G0 = np.eye(2) + Phi @ G0 @ Phi.T
    return np.stack([np.linalg.matrix_power(Phi, k) @ G0 for k in range(N)], axis=2)


def _dense_joint(L):
    d, _, N = L.shape
    S = np.zeros((N * d, N * d))
    for t in range(N):
        for s in range(N):
            S[t * d:(t + 1) * d, s * d:(s + 1) * d] = L[:, :, t - s] if t >= s else L[:, :, s - t].T
    return S


def test_model_of_several_series_matches_dense():
    d, N, h = 2, 40, 2
    tol = 10 * N * d * EPS * 40
    lags = _var1_lags(np.array([[0.6, 0.2], [-0.1, 0.5]]), N + h)
    D = np.stack([0.5 ** k * np.array([[np.cos(k), np.sin(k)], [-np.sin(2 * k), np.cos(3 * k)]]) for k in range(N)],
                 axis=2)
    D[:, :, 0] = (D[:, :, 0] + D[:, :, 0].T) / 2
    J = mexschur.ts_model(lags[:, :, :N], np.stack([lags[:, :, :N], D], axis=3))
    S = _dense_joint(lags[:, :, :N])
    W = np.linalg.inv(S)
    Sd = [S, _dense_joint(D)]
    mu = np.array([1.5, -2.0])
    x = np.sin(np.arange(1, N * d + 1)).reshape(N, d, order="F") + mu
    dmu = np.zeros((N, d, 2))
    dmu[:, 0, 0] = 1
    dmu[:, 1, 1] = np.arange(1, N + 1) / N
    ll, grad = mexschur.ts_loglik(J, x, mu, dmu)
    y = (x - mu).reshape(-1)          # time-major
    z = np.linalg.solve(S, y)
    ll_ref = -0.5 * (N * d * np.log(2 * np.pi) + np.linalg.slogdet(S)[1] + y @ z)
    assert abs(ll - ll_ref) <= tol * (N * d + abs(ll_ref))
    F = mexschur.ts_fisher(J, dmu, 2)
    for i in range(2):
        di = dmu[:, :, i].reshape(-1)
        terms = [z @ Sd[i] @ z, np.trace(W @ Sd[i]), di @ z]
        assert abs(grad[i] - (0.5 * (terms[0] - terms[1]) + terms[2])) <= tol * sum(map(abs, terms))
        for j in range(2):
            F_ref = 2 * (0.5 * np.trace(W @ Sd[i] @ W @ Sd[j]) + di @ W @ dmu[:, :, j].reshape(-1))
            assert abs(F[i, j] - F_ref) <= tol * abs(F_ref)
    r = J.solve(x - mu)
    assert np.max(np.abs(r.reshape(-1) - z)) <= tol * np.max(np.abs(z))
    f, V = J.forecast(x, lags[:, :, N:], mu)
    Sa = _dense_joint(lags)
    o, fut = slice(0, N * d), slice(N * d, (N + h) * d)
    assert np.max(np.abs(f - ((Sa[fut, o] @ z).reshape(h, d) + mu))) <= tol * np.max(np.abs(y))
    C = Sa[fut, fut] - Sa[fut, o] @ np.linalg.solve(S, Sa[o, fut])
    for l in range(h):
        assert np.max(np.abs(V[:, :, l] - C[l * d:(l + 1) * d, l * d:(l + 1) * d])) <= tol
    import pickle
    assert pickle.loads(pickle.dumps(J)).loglik(x, mu, dmu)[0] == ll


@pytest.mark.parametrize("call, match", [
    (lambda L, x: mexschur.Model(np.concatenate([np.array([[1, 0.3], [0.2, 1]])[:, :, None], L[:, :, 1:]], 2)),
     "not symmetric"),
    (lambda L, x: mexschur.Model(np.concatenate([np.eye(2)[:, :, None], 3 * np.eye(2)[:, :, None],
                                                 np.zeros((2, 2, L.shape[2] - 2))], 2)), "not positive definite"),
    (lambda L, x: mexschur.Model(np.where(np.arange(L.size).reshape(L.shape) == 0, np.nan, L)), "NaN or Inf"),
    (lambda L, x: mexschur.Model(L, np.zeros((2, 2, L.shape[2] - 1))), "d-by-d-by-N-by-p"),
    (lambda L, x: mexschur.Model(L).loglik(x[:, 0]), "N-by-d"),
    (lambda L, x: mexschur.Model(L).loglik(np.where(np.arange(x.size).reshape(x.shape) == 0, np.nan, x)),
     "one series only"),
    (lambda L, x: mexschur.Model(L).loglik(x, mask=np.ones(L.shape[2], bool)), "one series only"),
    (lambda L, x: mexschur.ts_hessian(mexschur.Model(L), x), "one series only"),
    (lambda L, x: mexschur.Model(L, L).loglik(x, None, np.zeros((L.shape[2], 2, 2))), "dmu must be"),
])
def test_model_of_several_series_refusals(call, match):
    L = _var1_lags(np.array([[0.6, 0.2], [-0.1, 0.5]]), 30)
    x = np.cos(np.arange(60)).reshape(30, 2)
    with pytest.raises(ValueError, match=match):
        call(L, x)
