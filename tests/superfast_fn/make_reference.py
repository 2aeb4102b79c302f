#!/usr/bin/python3
"""Writes toeplitz_reference.txt: 60-digit references of the Toeplitz
functions' results on matrices of the condition classes 10 .. 1e12.

For each case: the double inputs a (first column of A), c (first column of
B = dA/dtheta) and v, exactly as stored (repr round-trips), and computed from
them in 60-digit arithmetic (mpmath) by Cholesky:
  ln det A, v'A^-1 v, trace(A^-1), v'A^-2 v, trace(A^-1 B), v'A^-1 B A^-1 v,
  A^-1 v and B A^-1 v; the condition number (2-norm, numpy) for the record.
Run:  /usr/bin/python3 tests/superfast_fn/make_reference.py   (a few minutes)
"""
import math
import os
import sys

import mpmath
import numpy as np

mpmath.mp.dps = 60


def ar1(phi, m):
    return [phi ** k for k in range(m)], [k * phi ** (k - 1) if k else 0.0 for k in range(m)]


def fgn(H, m):
    def col(h):
        p = lambda k: abs(k) ** (2 * h)
        return [0.5 * (p(k + 1.0) - 2 * p(float(k)) + p(k - 1.0)) for k in range(m)]
    step = 1e-6  # derivative in H by a central difference: B is any Toeplitz here
    return col(H), [(u - w) / (2 * step) for u, w in zip(col(H + step), col(H - step))]


def gaussian(l, nugget, m):
    a = [math.exp(-0.5 * (k / l) ** 2) for k in range(m)]
    a[0] += nugget
    return a, [(k / l) ** 2 / l * math.exp(-0.5 * (k / l) ** 2) for k in range(m)]


def vector(m, phase):
    return [math.sin(0.7 * i + phase) + 0.3 * math.cos(2.3 * i * i + phase) for i in range(m)]


CASES = []
for m in (51, 160):
    CASES += [("ar1_0.5", ar1(0.5, m)), ("ar1_0.99", ar1(0.99, m)), ("ar1_0.9999", ar1(0.9999, m)),
              ("ar1_0.999999", ar1(0.999999, m)),
              ("fgn_0.6", fgn(0.6, m)), ("fgn_0.8", fgn(0.8, m)), ("fgn_0.9", fgn(0.9, m)),
              ("fgn_0.99", fgn(0.99, m)),
              ("gauss_1_1e-2", gaussian(1.0, 1e-2, m)), ("gauss_2_1e-6", gaussian(2.0, 1e-6, m)),
              ("gauss_3_1e-10", gaussian(3.0, 1e-10, m)), ("gauss_3_1e-12", gaussian(3.0, 1e-12, m))]
m = 401  # the worst classes at a larger odd order
CASES += [("ar1_0.999999", ar1(0.999999, m)), ("fgn_0.95", fgn(0.95, m)), ("fgn_0.99", fgn(0.99, m)),
          ("gauss_2_1e-9", gaussian(2.0, 1e-9, m)), ("gauss_3_1e-12", gaussian(3.0, 1e-12, m))]


def cholesky(A):
    m = len(A)
    L = [[mpmath.mpf(0)] * m for _ in range(m)]
    for j in range(m):
        s = A[j][j] - mpmath.fsum(L[j][k] ** 2 for k in range(j))
        L[j][j] = mpmath.sqrt(s)
        for i in range(j + 1, m):
            L[i][j] = (A[i][j] - mpmath.fsum(L[i][k] * L[j][k] for k in range(j))) / L[j][j]
    return L


def solve(L, b):
    m = len(L)
    y = [mpmath.mpf(0)] * m
    for i in range(m):
        y[i] = (b[i] - mpmath.fsum(L[i][k] * y[k] for k in range(i))) / L[i][i]
    x = [mpmath.mpf(0)] * m
    for i in reversed(range(m)):
        x[i] = (y[i] - mpmath.fsum(L[k][i] * x[k] for k in range(i + 1, m))) / L[i][i]
    return x


def reference(a, c, v):
    m = len(a)
    A = [[mpmath.mpf(a[abs(i - j)]) for j in range(m)] for i in range(m)]
    B = [[mpmath.mpf(c[abs(i - j)]) for j in range(m)] for i in range(m)]
    L = cholesky(A)
    logdet = 2 * mpmath.fsum(mpmath.log(L[i][i]) for i in range(m))
    V = [mpmath.mpf(t) for t in v]
    y = solve(L, V)
    By = [mpmath.fsum(B[i][k] * y[k] for k in range(m)) for i in range(m)]
    # trace(A^-1) = ||L^-1||_F^2 and trace(A^-1 B) = trace(L^-1 B L^-T).
    Linv = []
    for j in range(m):
        e = [mpmath.mpf(0)] * m
        e[j] = mpmath.mpf(1)
        col = [mpmath.mpf(0)] * m
        for i in range(j, m):
            col[i] = (e[i] - mpmath.fsum(L[i][k] * col[k] for k in range(j, i))) / L[i][i]
        Linv.append(col)  # column j of L^-1
    trace = mpmath.fsum(Linv[j][i] ** 2 for j in range(m) for i in range(m))
    # Rows of L^-1 are r_i = (Linv[0][i], ..); trace(L^-1 B L^-T) = sum_i r_i' B r_i.
    trace_b = mpmath.mpf(0)
    for i in range(m):
        r = [Linv[j][i] for j in range(m)]
        Br = [mpmath.fsum(B[p][q] * r[q] for q in range(i + 1)) for p in range(m)]
        trace_b += mpmath.fsum(r[p] * Br[p] for p in range(i + 1))
    return {
        "logdet": logdet, "quad": mpmath.fsum(V[i] * y[i] for i in range(m)), "trace": trace,
        "quad2": mpmath.fsum(t * t for t in y), "trace_b": trace_b,
        "score2": mpmath.fsum(y[i] * By[i] for i in range(m)), "solve": y, "b_solve": By,
    }


def main():
    out_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "toeplitz_reference.txt")
    lines = ["# 60-digit references of the Toeplitz functions' results (make_reference.py)."]
    for name, (a, c) in CASES:
        m = len(a)
        v = vector(m, 0.3)
        kappa = np.linalg.cond(np.array([[a[abs(i - j)] for j in range(m)] for i in range(m)]))
        r = reference(a, c, v)
        fmt = lambda x: mpmath.nstr(x, 20, min_fixed=1, max_fixed=0)
        lines.append("case %s %d %.3g" % (name, m, kappa))
        for key, vec in (("a", a), ("c", c), ("v", v)):
            lines.append(key + " " + " ".join(repr(float(t)) for t in vec))
        lines.append("scalars " + " ".join(fmt(r[k]) for k in
                                           ("logdet", "quad", "trace", "quad2", "trace_b", "score2")))
        lines.append("solve " + " ".join(fmt(t) for t in r["solve"]))
        lines.append("b_solve " + " ".join(fmt(t) for t in r["b_solve"]))
        print(name, m, "%.2g" % kappa, file=sys.stderr, flush=True)
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
