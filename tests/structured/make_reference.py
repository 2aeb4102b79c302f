#!/usr/bin/python3
"""Writes structured_reference.txt: 60-digit references of the likelihood of
a series with gaps and of several series jointly, on covariances of condition
numbers up to about 1e12.

Gap cases: the double inputs acf, dacf (two derivative columns), the mask and
the data e, exactly as stored (repr round-trips), and from them in 60-digit
arithmetic (mpmath) on the observed covariance Sigma_oo:
  ll, the gradient (two entries), the conditional means and variances of the
  missing values.
Joint cases: the lags (d x d x N, column-major blocks), two derivative lag
arrays and e (N x d); ll and the gradient from the block Toeplitz covariance.
Run:  /usr/bin/python3 tests/structured/make_reference.py   (a few minutes)
"""
import math
import os
import sys

import mpmath
import numpy as np

mpmath.mp.dps = 60


def ar1(phi, n):
    v = 1.0 / (1.0 - phi * phi)
    return [v * phi ** k for k in range(n)], [k * phi ** (k - 1) if k else 0.0 for k in range(n)]


def fgn(H, n):
    def col(h):
        p = lambda k: abs(k) ** (2 * h)
        return [0.5 * (p(k + 1.0) - 2 * p(float(k)) + p(k - 1.0)) for k in range(n)]
    step = 1e-6
    return col(H), [(u - w) / (2 * step) for u, w in zip(col(H + step), col(H - step))]


def gaussian(l, nugget, n):
    a = [math.exp(-0.5 * (k / l) ** 2) for k in range(n)]
    a[0] += nugget
    return a, [(k / l) ** 2 / l * math.exp(-0.5 * (k / l) ** 2) for k in range(n)]


def series(n, phase):
    return [math.sin(0.37 * i + phase) + 0.3 * math.cos(2.3 * i * i + phase) for i in range(n)]


def mask(n, gaps):
    m = [1] * n
    for start, length in gaps:
        for t in range(start, min(n, start + length)):
            m[t] = 0
    return m


LOG_2PI = mpmath.log(2 * mpmath.pi)


def gaussian_terms(Sigma, S_list, y):
    """ll and gradient of y ~ N(0, Sigma) (mpmath matrices), and Sigma^-1."""
    n = Sigma.rows
    L = mpmath.cholesky(Sigma)
    logdet = 2 * mpmath.fsum(mpmath.log(L[i, i]) for i in range(n))
    P = mpmath.inverse(Sigma)
    z = P * y
    quad = mpmath.fsum(y[i] * z[i] for i in range(n))
    ll = -(n * LOG_2PI + logdet + quad) / 2
    grad = []
    for S in S_list:
        tr = mpmath.fsum(P[i, j] * S[j, i] for i in range(n) for j in range(n))
        Sz = S * z
        grad.append((mpmath.fsum(z[i] * Sz[i] for i in range(n)) - tr) / 2)
    return ll, grad, P, z


def gap_reference(acf, dacf, m, e):
    n = len(acf)
    o = [t for t in range(n) if m[t]]
    mis = [t for t in range(n) if not m[t]]
    cov = lambda c, i, j: mpmath.mpf(c[abs(i - j)])
    Soo = mpmath.matrix([[cov(acf, i, j) for j in o] for i in o])
    S_list = [mpmath.matrix([[cov(d, i, j) for j in o] for i in o]) for d in dacf]
    y = mpmath.matrix([mpmath.mpf(e[t]) for t in o])
    ll, grad, P, z = gaussian_terms(Soo, S_list, y)
    Smo = mpmath.matrix([[cov(acf, i, j) for j in o] for i in mis]) if mis else None
    mean, var = [], []
    if mis:
        mz = Smo * z
        SP = Smo * P
        for a in range(len(mis)):
            mean.append(mz[a])
            var.append(mpmath.mpf(acf[0]) - mpmath.fsum(SP[a, k] * Smo[a, k] for k in range(len(o))))
    kappa = np.linalg.cond(np.array([[acf[abs(i - j)] for j in o] for i in o]))
    return ll, grad, mean, var, kappa


def var1_lags(Phi, Omega, n):
    G0 = np.array(Omega, dtype=float)
    A = np.array(Phi, dtype=float)
    for _ in range(40):
        G0 = G0 + A @ G0 @ A.T
        A = A @ A
    lags, G = [], G0
    for _ in range(n):
        lags.append(G)
        G = np.array(Phi) @ G
    return lags


def joint_reference(lags, dlags, e, d, n):
    def block(L, i, j):
        t, a, s, b = i // d, i % d, j // d, j % d
        return L[t - s][a, b] if t >= s else L[s - t][b, a]
    N = d * n
    Sigma = mpmath.matrix([[mpmath.mpf(float(block(lags, i, j))) for j in range(N)] for i in range(N)])
    S_list = [mpmath.matrix([[mpmath.mpf(float(block(L, i, j))) for j in range(N)] for i in range(N)])
              for L in dlags]
    y = mpmath.matrix([mpmath.mpf(e[(i % d) * n + i // d]) for i in range(N)])
    ll, grad, _, _ = gaussian_terms(Sigma, S_list, y)
    kappa = np.linalg.cond(np.array([[block(lags, i, j) for j in range(N)] for i in range(N)]))
    return ll, grad, kappa


def fmt(x):
    return mpmath.nstr(x, 20, min_fixed=1, max_fixed=0)


def numbers(v):
    return " ".join(repr(float(t)) for t in v)


def main():
    out_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "structured_reference.txt")
    lines = ["# 60-digit references of the gap and joint likelihoods (make_reference.py)."]
    families = [("ar1_0.9999", lambda n: ar1(0.9999, n)), ("fgn_0.95", lambda n: fgn(0.95, n)),
                ("gauss_2_1e-9", lambda n: gaussian(2.0, 1e-9, n)), ("gauss_3_1e-12", lambda n: gaussian(3.0, 1e-12, n))]
    for n in (60, 150):
        patterns = [("gaps", [(3, 2), (17, 5), (n // 2, 1), (n - 12, 6)]), ("edges_lone", [(0, 4), (5, 3), (n - 5, 5)])]
        for fname, make in families:
            acf, dacf1 = make(n)
            dacf = [dacf1, acf]
            for pname, gaps in patterns:
                m = mask(n, gaps)
                e = series(n, 0.2)
                ll, grad, mean, var, kappa = gap_reference(acf, dacf, m, e)
                lines.append("gaps %s_%s %d %.3g" % (fname, pname, n, kappa))
                lines.append("acf " + numbers(acf))
                lines.append("dacf " + numbers(dacf[0] + dacf[1]))
                lines.append("mask " + " ".join(str(t) for t in m))
                lines.append("e " + numbers(e))
                lines.append("scalars " + " ".join(fmt(x) for x in [ll] + grad))
                lines.append("mean " + " ".join(fmt(x) for x in mean))
                lines.append("var " + " ".join(fmt(x) for x in var))
                print(fname, pname, n, "%.2g" % kappa, file=sys.stderr, flush=True)
    for name, Phi, Omega in (("var1_0.999", [[0.999, 0.0], [0.3, 0.5]], [[1.0, 0.3], [0.3, 0.5]]),
                             ("var1_0.99999", [[0.99999, 0.0], [0.2, 0.9]], [[1.0, 0.6], [0.6, 1.0]])):
        d, n = 2, 30
        lags = var1_lags(Phi, Omega, n)
        second = [0.5 ** k * np.array([[1.0, 0.2 * k], [-0.1, 0.5]]) for k in range(n)]
        second[0] = np.array([[1.0, 0.1], [0.1, 0.5]])
        dlags = [lags, second]
        e = series(d * n, 0.4)
        ll, grad, kappa = joint_reference(lags, dlags, e, d, n)
        flat = lambda L: [L[k][r, c] for k in range(n) for c in range(d) for r in range(d)]
        lines.append("joint %s %d %d %.3g" % (name, d, n, kappa))
        lines.append("lags " + numbers(flat(lags)))
        lines.append("dlags " + numbers(flat(dlags[0]) + flat(dlags[1])))
        lines.append("e " + numbers(e))
        lines.append("scalars " + " ".join(fmt(x) for x in [ll] + grad))
        print(name, d, n, "%.2g" % kappa, file=sys.stderr, flush=True)
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
