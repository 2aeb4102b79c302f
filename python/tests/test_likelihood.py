"""The likelihood layer: its accuracy against the 60-digit reference values
of the Octave suite (tests/octave/likelihood_reference.txt: AR(1), fGn and
Gaussian-kernel covariances up to cond 1e12) with the targets of the Octave
test likelihood_accuracy.m, beside dense Cholesky on the same doubles. The
dense formulas for several series with a mean and the inputs it refuses:
test_model.py."""

import os

import numpy as np
import pytest
from scipy.linalg import solve_triangular

import mexschur
from mex_host import REPO

EPS = np.finfo(float).eps
# The factor by which the Fisher information (by FFT, by direct convolution)
# may miss 10 times chol's error, as in likelihood_accuracy.m: 2-3 times the
# factor measured there, so that a loss of accuracy fails (the FFT traces of
# near-unit-root AR(1), before their large entries were multiplied directly,
# missed it by 45-100 times here). At cond 1e12 the Gohberg-Semencul inverse
# itself is the limit.
FISHER_ALLOWED = {"ar1 phi=0.99": (3, 1), "ar1 phi=0.9999": (3, 3), "ar1 phi=0.999999": (3, 3),
                  "ar1 phi=0.999999 50": (1, 1), "gauss ell=3 nugget=1e-8": (3, 3),
                  "gauss ell=4 nugget=1e-11": (25, 25)}
# And the gradient: at phi = 0.999999, N = 400 the layer's error is 1e-7 (the
# Octave layer's 9e-8), and numpy's Cholesky happens to reach 9e-10 there
# (Octave's chol 4e-8), so 10 times chol's error is out of reach.
GRADIENT_SHORT = {("ar1 phi=0.999999", 400)}


def read_reference():
    cases, case = [], None
    with open(os.path.join(REPO, "tests", "octave", "likelihood_reference.txt")) as f:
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


def toeplitz(c):
    return c[np.abs(np.subtract.outer(np.arange(c.size), np.arange(c.size)))]


def dense_chol(acf, dacf, x):
    L = np.linalg.cholesky(toeplitz(acf))
    z = solve_triangular(L, x, lower=True)
    r = solve_triangular(L.T, z)
    N = acf.size
    ll = -(N * np.log(2 * np.pi) + 2 * np.sum(np.log(np.diag(L))) + z @ z) / 2
    Ms = [solve_triangular(L.T, solve_triangular(L, toeplitz(d), lower=True)) for d in dacf.T]
    grad = np.array([(-np.trace(Mi) + r @ toeplitz(d) @ r) / 2 for Mi, d in zip(Ms, dacf.T)])
    F = np.array([[np.sum(Mi * Mj.T) / 2 for Mj in Ms] for Mi in Ms])
    return ll, grad, F


REFERENCE = read_reference()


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
    err_chol = np.array([rel(a, b) for a, b in zip(dense_chol(case["acf"], dacf, case["x"]), exact)])
    bound = 10 * np.maximum(err_chol[[0, 1, 2, 2]], N * EPS)
    bound[2:] *= FISHER_ALLOWED.get(f"{case['name']} {N}", FISHER_ALLOWED.get(case["name"], (1, 1)))
    if (case["name"], N) in GRADIENT_SHORT:
        bound[1] = N * EPS * case["cond"][0]
    assert np.all(err <= bound), f"errors {err} above {bound} (chol {err_chol})"
