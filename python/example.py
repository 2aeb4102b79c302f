"""A stationary AR(2) series: its exact Gaussian log-likelihood terms from
the generator of T = [[A, I], [I, 0]] (A the covariance of the series), by
gen_fastterms, beside numpy's dense Cholesky; then the likelihood layer's
log-likelihood and forecasts."""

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
acf = ar2_autocovariance(0.6, 0.3, m + 3)
y = np.random.default_rng(1).standard_normal(m)

# The exact two-column generator of [[A, I], [I, 0]], built in O(m).
G, v = mexschur.gen_fastterms_inputs(acf[:m], y)
logdet, quad, neg_trace, _, _ = mexschur.gen_fastterms(G, v)

A = acf[np.abs(np.subtract.outer(np.arange(m), np.arange(m)))]
L = np.linalg.cholesky(A)
z = np.linalg.solve(L, y)
dense = (2 * np.sum(np.log(np.diag(L))), -z @ z, -np.trace(np.linalg.inv(A)))

print(f"AR(2) series of {m} values, phi = (0.6, 0.3)")
for what, ours, theirs in zip(("ln det A", "-y' A^-1 y", "-tr(A^-1)"),
                              (logdet, quad, neg_trace), dense):
    print(f"  {what:12s} gen_fastterms {ours: .12e}   dense Cholesky {theirs: .12e}"
          f"   difference {abs(ours - theirs):.1e}")
print(f"  log-likelihood {-0.5 * (m * np.log(2 * np.pi) + logdet - quad):.6f}")

model = mexschur.ts_model(acf[:m])
ll, _ = mexschur.ts_loglik(model, y)
forecast, variance = mexschur.ts_forecast(model, y, acf[m:])
print(f"  ts_loglik      {ll:.6f}")
print("  next 3 values  " + "  ".join(f"{f:.4f} (variance {s:.4f})" for f, s in zip(forecast, variance)))
