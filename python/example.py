"""A stationary AR(2) series: its exact Gaussian log-likelihood terms from
the generator of T = [[A, I], [I, 0]] (A the covariance of the series), by
gen_fastterms, beside numpy's dense Cholesky."""

import numpy as np

import mexschur


def ar2_autocovariance(phi1, phi2, m):
    """Autocovariance a_0 .. a_{m-1} of x_t = phi1 x_{t-1} + phi2 x_{t-2} + e_t, var e = 1."""
    a = np.empty(m)
    rho1 = phi1 / (1 - phi2)
    a[0] = 1 / (1 - phi1 * rho1 - phi2 * (phi1 * rho1 + phi2))
    a[1] = rho1 * a[0]
    for k in range(2, m):
        a[k] = phi1 * a[k - 1] + phi2 * a[k - 2]
    return a


m = 2000
acf = ar2_autocovariance(0.6, 0.3, m)
# The generator of [[A, I], [I, 0]] is exact and has two columns:
# G = [e0 + w/2, e0 - w/2], w = (a_0/2, a_1, ..., a_{m-1}, 1, 0, ..., 0).
w = np.zeros(2 * m)
w[:m] = acf
w[0] = acf[0] / 2
w[m] = 1.0
e0 = np.zeros(2 * m)
e0[0] = 1.0
G = np.column_stack([e0 + w / 2, e0 - w / 2])

y = np.random.default_rng(1).standard_normal(m)
logdet, quad, neg_trace, _, _ = mexschur.gen_fastterms(G, y)

A = acf[np.abs(np.subtract.outer(np.arange(m), np.arange(m)))]
L = np.linalg.cholesky(A)
z = np.linalg.solve(L, y)
dense = (2 * np.sum(np.log(np.diag(L))), -z @ z, -np.trace(np.linalg.inv(A)))

print(f"AR(2) series of {m} values, phi = (0.6, 0.3)")
for what, ours, theirs in zip(("ln det A", "-y' A^-1 y", "-tr(A^-1)"),
                              (logdet, quad, neg_trace), dense):
    print(f"  {what:12s} gen_fastterms {ours: .12e}   dense Cholesky {theirs: .12e}"
          f"   difference {abs(ours - theirs):.1e}")
loglik = -0.5 * (m * np.log(2 * np.pi) + logdet - quad)
print(f"  log-likelihood {loglik:.6f}")
