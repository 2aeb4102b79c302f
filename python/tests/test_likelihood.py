"""The likelihood layer: its accuracy against the 60-digit reference values
of the Octave suite (tests/octave/likelihood_reference.txt: AR(1), fGn and
Gaussian-kernel covariances up to cond 1e12), each case held to the bounds
that the Octave test likelihood_accuracy.m states for it
(tests/octave/likelihood_bounds.txt). The dense formulas for several series
with a mean and the inputs it refuses: test_model.py."""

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
