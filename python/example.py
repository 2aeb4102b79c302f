"""The Python main job. A stationary AR(2) series: its exact Gaussian
log-likelihood terms from the generator of T = [[A, I], [I, 0]] (A the
covariance of the series), by gen_fastterms, beside numpy's dense Cholesky;
the likelihood layer's log-likelihood and forecasts. Then fractional Gaussian
noise from its name to a fitted model: exact simulation, maximum likelihood
with standard errors, forecasts with prediction intervals, a Ljung-Box test of
the innovations and the figure of the fit (PNG; the path is the first
argument, build/figures/fit_fgn_python.png by default)."""

import os
import sys

import numpy as np

import mexschur

m = 2000
acf = mexschur.acf("arma(2,0)", [0.6, 0.3, 1.0], m + 3)   # phi = (0.6, 0.3), var e = 1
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

# Fractional Gaussian noise, H = 0.8, s2 = 2: the draws of octave/demo_fit_fgn.m
# (the same seed gives the same bits in Octave and Python), fitted from a poor start.
N, truth = 20000, np.array([0.8, 2.0])
x = mexschur.simulate("fgn", truth, N, seed=20000)[:, 0]
res = mexschur.StationaryModel(x, "fgn").fit(start=[0.6, 1.0])
print(f"\nFractional Gaussian noise, H = {truth[0]}, s2 = {truth[1]}: {N} values drawn exactly")
print(res.summary())
if not res.converged or np.any(np.abs(res.params - truth) > 5 * res.bse):
    sys.exit("example.py: the fGn fit did not converge or an estimate is 5 standard errors off")
forecast = res.get_forecast(5)
print("Forecasts of the next 5 values with 95% prediction intervals:")
for t, (f, (lo, hi)) in enumerate(zip(forecast.predicted_mean, forecast.conf_int()), N + 1):
    print(f"  t = {t}: {f:8.4f}  [{lo:8.4f}, {hi:8.4f}]")
(Q, p), = res.test_serial_correlation(20)
print(f"Standardized innovations: Ljung-Box Q = {Q:.2f} over 20 lags, p = {p:.3f}")
figure = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "figures",
                                                             "fit_fgn_python.png")
os.makedirs(os.path.dirname(figure) or ".", exist_ok=True)
print(f"Figure of the fit: {res.plot(figure)}")
