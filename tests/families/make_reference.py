#!/usr/bin/python3
"""Writes families_reference.txt: autocovariances of the covariance families
and their first and second derivatives in the parameters at 60 digits
(python3-mpmath), by methods independent of the C++ ones:

  arma    the MA(infinity) weights psi_j, gamma(k) = s2 sum_j psi_j psi_(j+k)
  fgn     the second difference of k^2H as written (60 digits absorb the cancellation)
  arfima  Gamma-function ratios and the two-sided sum over the AR autocovariance
  matern  mpmath's besselk
and the derivatives by mpmath's numerical differentiation at raised precision.

One line per (case, lag): covname | theta | N | lag | acf | dacf (P values) |
d2acf (P x P, row by row), values to 25 significant digits.
Run: /usr/bin/python3 tests/families/make_reference.py > tests/families/families_reference.txt
"""
import mpmath as mp

mp.mp.dps = 60
TINY = mp.mpf(10) ** -75


def psi_weights(phi, theta, tol=TINY):
    """psi_j of theta(B)/phi(B) until they are below tol for len(phi) + 1 lags."""
    psi = [mp.mpf(1)]
    j = 0
    quiet = 0
    while True:
        j += 1
        v = theta[j - 1] if j <= len(theta) else mp.mpf(0)
        for i, f in enumerate(phi, start=1):
            if j - i >= 0:
                v += f * psi[j - i]
        psi.append(v)
        quiet = quiet + 1 if abs(v) < tol else 0
        if j > len(theta) and quiet > len(phi) + 1:
            return psi
        if j > 200000:
            raise RuntimeError("psi weights do not decay")


def arma_acf(phi, theta, s2, lags):
    psi = psi_weights(phi, theta)
    n = len(psi)
    return [s2 * mp.fsum(psi[j] * psi[j + k] for j in range(n - k)) if k < n else mp.mpf(0) for k in lags]


def fractional(d, n):
    F = [mp.gamma(1 - 2 * d) / mp.gamma(1 - d) ** 2]
    for k in range(1, n):
        F.append(F[-1] * (k - 1 + d) / (k - d))
    return F


def arfima_acf(phi, d, theta, s2, lags):
    th = [mp.mpf(1)] + list(theta)
    q = len(theta)
    c = [mp.fsum(th[i] * th[i + j] for i in range(q + 1 - j)) for j in range(q + 1)]
    if phi:
        psi = psi_weights(phi, [])
        A = [mp.fsum(psi[i] * psi[i + j] for i in range(len(psi) - j)) for j in range(len(psi))]
        # A decays below TINY^2 well before len(psi)
        J = next(j for j in range(len(A)) if abs(A[j]) < mp.mpf(10) ** -70 * abs(A[0]) and j > len(phi))
    else:
        A, J = [mp.mpf(1)], 0
    F = fractional(d, max(lags) + J + q + 2)

    def B(k):
        k = abs(k)
        return mp.fsum(c[abs(j)] * F[abs(k - j)] for j in range(-q, q + 1))

    return [s2 * mp.fsum(A[abs(j)] * B(k - j) for j in range(-J, J + 1)) for k in lags]


def fgn_acf(H, s2, lags):
    a = 2 * H
    return [s2 * (abs(mp.mpf(k + 1)) ** a - 2 * mp.mpf(k) ** a + abs(mp.mpf(k - 1)) ** a) / 2 for k in lags]


def matern_acf(nu, l, s2, lags):
    out = []
    for k in lags:
        if k == 0:
            out.append(s2)
        else:
            z = mp.sqrt(2 * nu) * k / l
            out.append(s2 * 2 ** (1 - nu) / mp.gamma(nu) * z ** nu * mp.besselk(nu, z))
    return out


def acf_of(covname, theta, lags):
    """The reference acf of a covname (the names of families.h) at the lags."""
    th = list(theta)
    total = [mp.mpf(0)] * len(lags)
    terms = [t.strip() for t in covname.split('+')]
    for t in terms:
        if t == 'nugget':
            tau2 = th.pop(0)
            total = [v + (tau2 if k == 0 else 0) for v, k in zip(total, lags)]
            continue
        if t == 'white':
            s2 = th.pop(0)
            vals = [s2 if k == 0 else mp.mpf(0) for k in lags]
        elif t == 'ar1':
            phi, s2 = th.pop(0), th.pop(0)
            vals = [s2 * phi ** k / (1 - phi ** 2) for k in lags]
        elif t.startswith('arma') or t.startswith('arfima'):
            p, q = [int(v) for v in t[t.index('(') + 1:-1].split(',')]
            phi = [th.pop(0) for _ in range(p)]
            if t.startswith('arfima'):
                d = th.pop(0)
            theta_ = [th.pop(0) for _ in range(q)]
            s2 = th.pop(0)
            vals = arfima_acf(phi, d, theta_, s2, lags) if t.startswith('arfima') else arma_acf(phi, theta_, s2, lags)
        elif t == 'fgn':
            H, s2 = th.pop(0), th.pop(0)
            vals = fgn_acf(H, s2, lags)
        elif t == 'matern':
            nu, l, s2 = th.pop(0), th.pop(0), th.pop(0)
            vals = matern_acf(nu, l, s2, lags)
        elif t == 'sqexp':
            l, s2 = th.pop(0), th.pop(0)
            vals = [s2 * mp.exp(-mp.mpf(k) ** 2 / (2 * l ** 2)) for k in lags]
        elif t == 'powexp':
            l, alpha, s2 = th.pop(0), th.pop(0), th.pop(0)
            vals = [s2 * mp.exp(-(mp.mpf(k) / l) ** alpha) for k in lags]
        else:
            raise ValueError(t)
        total = [a + b for a, b in zip(total, vals)]
    assert not th
    return total


# (covname, theta, N, lags)
CASES = [
    ("white", "2.5", 10, [0, 1, 9]),
    ("ar1", "0.9 2", 2000, [0, 1, 2, 5, 50, 500, 1999]),
    ("ar1", "-0.7 1", 300, [0, 1, 2, 3, 30, 299]),
    ("ar1", "0.999 1", 20000, [0, 1, 100, 5000, 19999]),
    ("arma(1,1)", "0.8 0.4 1.5", 500, [0, 1, 2, 3, 10, 100, 499]),
    ("arma(2,1)", "1.2 -0.5 0.3 1", 400, [0, 1, 2, 3, 4, 20, 399]),
    ("arma(0,2)", "0.5 -0.3 1", 20, [0, 1, 2, 3, 19]),
    ("arma(2,2)", "0.5 0.3 -0.4 0.2 0.8", 300, [0, 1, 2, 3, 5, 50, 299]),
    ("arma(3,0)", "0.5 -0.2 0.3 1", 300, [0, 1, 2, 3, 4, 40, 299]),
    ("fgn", "0.75 2", 100000, [0, 1, 2, 3, 7, 8, 100, 1000, 99999]),
    ("fgn", "0.2 1", 100000, [0, 1, 2, 5, 10, 9999, 99999]),
    ("fgn", "0.95 1", 1000, [0, 1, 2, 9, 999]),
    ("fgn", "0.5000001 1", 1000, [0, 1, 2, 50, 999]),
    ("arfima(0,0)", "0.3 1", 100000, [0, 1, 2, 10, 1000, 99999]),
    ("arfima(0,0)", "-0.3 2", 1000, [0, 1, 2, 10, 999]),
    ("arfima(1,0)", "0.5 0.2 1", 2000, [0, 1, 2, 3, 20, 300, 1999]),
    ("arfima(0,1)", "0.25 0.4 1", 500, [0, 1, 2, 3, 499]),
    ("arfima(1,1)", "0.6 0.3 -0.3 1.3", 1000, [0, 1, 2, 5, 100, 999]),
    ("matern", "0.5 10 1", 200, [0, 1, 2, 10, 100, 199]),
    ("matern", "1.5 5 2", 200, [0, 1, 2, 3, 10, 50, 199]),
    ("matern", "2.7 20 1", 1000, [0, 1, 2, 5, 30, 100, 500, 999]),
    ("matern", "0.3 3 1", 300, [0, 1, 2, 10, 100, 299]),
    ("matern", "12 40 1", 500, [0, 1, 2, 10, 40, 100, 499]),
    ("matern", "1.2 3000 1", 20, [0, 1, 2, 19]),
    ("sqexp", "10 2", 200, [0, 1, 2, 10, 30, 60, 199]),
    ("powexp", "5 1.5 1", 200, [0, 1, 2, 10, 50, 199]),
    ("powexp", "20 0.7 3", 300, [0, 1, 2, 10, 100, 299]),
    ("fgn + nugget", "0.7 1 0.5", 100, [0, 1, 2, 99]),
    ("arma(1,0) + matern", "0.6 1 1.5 4 2", 100, [0, 1, 2, 10, 99]),
]


def fmt(v):
    return mp.nstr(v, 25, min_fixed=-1, max_fixed=-1) if v != 0 else "0"


def main():
    print("# covname | theta | N | lag | acf | dacf | d2acf (row by row); mpmath, 60 digits")
    for covname, theta_text, N, lags in CASES:
        theta = [mp.mpf(t) for t in theta_text.split()]
        P = len(theta)
        for k in lags:
            f = lambda *t: acf_of(covname, t, [k])[0]
            v = f(*theta)
            d1 = [mp.diff(f, theta, tuple(1 if j == i else 0 for j in range(P))) for i in range(P)]
            d2 = []
            for i in range(P):
                for j in range(P):
                    order = [0] * P
                    order[i] += 1
                    order[j] += 1
                    d2.append(mp.diff(f, theta, tuple(order)))
            print(" | ".join([covname, theta_text, str(N), str(k), fmt(v), " ".join(fmt(x) for x in d1),
                              " ".join(fmt(x) for x in d2)]), flush=True)


if __name__ == "__main__":
    main()
