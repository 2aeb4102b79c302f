"""The results against dense algebra of the matrix the generator stands for,
within |error| <= 10 N eps cond(A) |value| (cond from numpy)."""

import numpy as np
import pytest

import mexschur

EPS = np.finfo(float).eps


def toeplitz(c):
    c = np.asarray(c, dtype=float)
    return c[np.abs(np.subtract.outer(np.arange(c.size), np.arange(c.size)))]


def close(a, b, N, cond):
    a, b = np.asarray(a), np.asarray(b)
    return np.all(np.abs(a - b) <= 10 * N * EPS * cond * max(np.max(np.abs(b)), 1.0))


@pytest.mark.parametrize("rho,m", [(0.5, 40), (0.99, 60), (-0.9, 33)])
def test_fastterms_of_an_ar1_covariance(rho, m):
    A = toeplitz(rho ** np.arange(m))
    T = np.block([[A, np.eye(m)], [np.eye(m), np.zeros((m, m))]])
    G = mexschur.gen_from_matrix(T, starts=[0, m])
    v = np.cos(np.arange(m))
    logdet, q, t, q2, w = mexschur.gen_fastterms(G, v)
    Ai = np.linalg.inv(A)
    cond, N = np.linalg.cond(A), 2 * m
    x = -Ai @ v
    assert close(logdet, np.linalg.slogdet(A)[1], N, cond)
    assert close(q, v @ x, N, cond) and close(q2, x @ x, N, cond ** 2)
    assert close(t, -np.trace(Ai), N, cond) and close(w, x, N, cond)


def test_prediction_of_an_ar1_series():
    rho, N, K = 0.8, 30, 10
    T = toeplitz(rho ** np.arange(N))
    G = mexschur.gen_from_matrix(T, starts=[0, K, N - 1])
    r1, r2 = mexschur.gen_predict(G, np.zeros(K))
    A = T[:K, :K]
    M = np.linalg.solve(A, T[:K, K:N - 1])
    cond = np.linalg.cond(A)
    assert close(r2, np.einsum("ij,ij->j", T[:K, K:N - 1], M), N, cond)
    assert close(r1, -T[N - 1, :K] @ M, N, cond)
    # AR(1): given the first K, the variance of K+t is 1 - rho^(2(t+1)).
    assert close(1 - r2, 1 - rho ** (2 * np.arange(1, N - K)), N, cond)
