"""The likelihood layer: its accuracy against the 60-digit reference values
of the Octave suite (tests/octave/likelihood_reference.txt: AR(1), fGn and
Gaussian-kernel covariances up to cond 1e12), each case held to the bounds
that the Octave test likelihood_accuracy.m states for it
(tests/octave/likelihood_bounds.txt); its results against dense formulas for
several series with a mean; the inputs it refuses."""

import os

import numpy as np
import pytest

import mexschur
from mex_host import REPO

EPS = np.finfo(float).eps
HERE = os.path.join(REPO, "tests", "octave")


def read_reference():
    cases, case = [], None
    with open(os.path.join(HERE, "likelihood_reference.txt")) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, rest = line.partition(" ")
            if key == "case":
                case = {"name": rest.strip()}
                cases.append(case)
            else:
                case[key] = np.array([float(v) for v in rest.split()])
    return cases


def read_bounds():
    """{"name N": bounds}: the relative errors allowed to the log-likelihood,
    the gradient, the Fisher information by FFT and by direct convolution
    (and to the Octave layer's superfast route, unused here)."""
    bounds = {}
    with open(os.path.join(HERE, "likelihood_bounds.txt")) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                key, _, rest = line.partition("|")
                bounds[key.strip()] = np.array([float(v) for v in rest.split()])
    return bounds


def toeplitz(c):
    return c[np.abs(np.subtract.outer(np.arange(c.size), np.arange(c.size)))]


REFERENCE = read_reference()
BOUNDS = read_bounds()


@pytest.mark.parametrize("case", REFERENCE, ids=[f"{c['name']} N={c['acf'].size}" for c in REFERENCE])
def test_accuracy_against_the_60_digit_reference(case):
    N = case["acf"].size
    dacf = np.column_stack([case["dacf1"], case["dacf2"]])
    M = mexschur.ts_model(case["acf"], dacf)
    ll, grad = mexschur.ts_loglik(M, case["x"])
    F = mexschur.ts_fisher(M)
    F_direct = mexschur.ts_fisher(mexschur.ts_model(case["acf"], dacf, None, "direct"))
    f = case["fisher"]
    exact = (case["loglik"][0], case["grad"], np.array([[f[0], f[1]], [f[1], f[2]]]))
    rel = lambda a, b: np.linalg.norm(np.ravel(a) - np.ravel(b)) / np.linalg.norm(np.ravel(b))
    err = np.array([rel(a, b) for a, b in zip((ll, grad, F, F_direct), exact + exact[2:])])
    bound = BOUNDS[f"{case['name']} {N}"][:4]
    assert np.all(err <= bound), f"errors {err} above {bound} (log-lik, gradient, Fisher fft, direct)"


def test_the_blas_asked_for_is_loaded():
    """CTest runs this file once with each BLAS forced (MEXSCHUR_BLAS, with
    LD_LIBRARY_PATH): numpy must have loaded that one."""
    want = os.environ.get("MEXSCHUR_BLAS")
    if not want:
        pytest.skip("no BLAS forced (MEXSCHUR_BLAS unset)")
    with open("/proc/self/maps") as f:
        loaded = {line.split()[-1] for line in f if "blas" in line.rsplit("/", 1)[-1]}
    folder = {"reference": "/blas/", "OpenBLAS": "/openblas"}[want]
    assert any(folder in path for path in loaded), f"MEXSCHUR_BLAS={want}, numpy loaded {sorted(loaded)}"


def test_several_series_with_a_mean_against_dense_formulas():
    N, phi = 40, 0.8
    k = np.arange(N)
    acf = phi ** k / (1 - phi ** 2)
    dacf = np.column_stack([k * phi ** np.maximum(k - 1, 0) / (1 - phi ** 2)
                            + 2 * phi ** (k + 1) / (1 - phi ** 2) ** 2, acf])
    M = mexschur.ts_model(acf, dacf)
    rng = np.random.default_rng(4)
    x = rng.standard_normal((N, 3))
    mu = np.linspace(-1, 1, N)
    dmu = np.column_stack([np.ones(N), k / N])
    ll, grad = mexschur.ts_loglik(M, x, mu, dmu)
    S = toeplitz(acf)
    e = x - mu[:, None]
    r = np.linalg.solve(S, e)
    Si = [toeplitz(d) for d in dacf.T]
    cond = np.linalg.cond(S)
    tol = 10 * N * EPS * cond
    want_ll = -(3 * (N * np.log(2 * np.pi) + np.linalg.slogdet(S)[1]) + np.sum(e * r)) / 2
    want_grad = [(-3 * np.trace(np.linalg.solve(S, Sk)) + np.sum(r * (Sk @ r))) / 2 + np.sum(dm @ r)
                 for Sk, dm in zip(Si, dmu.T)]
    assert abs(ll - want_ll) <= tol * abs(want_ll)
    assert np.allclose(grad, want_grad, rtol=tol, atol=0)
    F = mexschur.ts_fisher(M, dmu, 3)
    want_F = 3 * np.array([[np.trace(np.linalg.solve(S, A) @ np.linalg.solve(S, B)) / 2
                            + da @ np.linalg.solve(S, db) for B, db in zip(Si, dmu.T)]
                           for A, da in zip(Si, dmu.T)])
    assert np.allclose(F, want_F, rtol=tol, atol=0)
    f, v = mexschur.ts_forecast(M, x, phi ** np.arange(N, N + 4) / (1 - phi ** 2), 0.5)
    assert f.shape == (4, 3) and np.allclose(f, 0.5 + phi ** np.arange(1, 5)[:, None] * (x[-1] - 0.5))
    assert np.allclose(v, (1 - phi ** (2 * np.arange(1, 5))) / (1 - phi ** 2))


ACF = 0.5 ** np.arange(8)
MODEL = mexschur.ts_model(ACF, ACF[:, None])
BAD = [
    ("not positive definite", lambda: mexschur.ts_model(np.r_[1.0, 0.9, -0.9, 0.9]), ValueError,
     "the autocovariance is not positive definite"),
    ("variance not positive", lambda: mexschur.ts_model(-ACF), ValueError,
     "acf[0] is the variance and must be positive"),
    ("complex acf", lambda: mexschur.ts_model(ACF + 1j), TypeError, "must be a real numeric array"),
    ("dacf of other rows", lambda: mexschur.ts_model(ACF, np.ones((7, 1))), ValueError,
     "dacf must have 8 rows"),
    ("x of other rows", lambda: mexschur.ts_loglik(MODEL, np.ones(7)), ValueError,
     "x must have 8 rows"),
    ("NaN in x", lambda: mexschur.ts_loglik(MODEL, np.r_[np.nan, np.ones(7)]), ValueError,
     "must not contain NaN or Inf"),
    ("not a model", lambda: mexschur.ts_loglik({"x0": 1}, np.ones(8)), TypeError,
     "the first input must be a model from ts_model"),
    ("dmu of other columns", lambda: mexschur.ts_fisher(MODEL, np.ones((8, 2))), ValueError,
     "dmu must be N-by-1"),
    ("k not a positive integer", lambda: mexschur.ts_fisher(MODEL, None, 0.5), ValueError,
     "k, the number of series, must be a positive integer"),
    ("no second derivatives", lambda: mexschur.ts_hessian(MODEL, np.ones(8)), ValueError,
     "the model has no second derivatives"),
    ("forecast past positive definiteness", lambda: mexschur.ts_forecast(
        mexschur.ts_model(np.r_[1.0, 0.5]), np.ones(2), [3.0]), ValueError,
     "an error variance is not positive"),
]


@pytest.mark.parametrize("what,call,error,text", BAD, ids=[b[0] for b in BAD])
def test_refused_inputs(what, call, error, text):
    with pytest.raises(error) as raised:
        call()
    assert text in str(raised.value)
