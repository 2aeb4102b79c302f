"""Covariance families of stationary Gaussian series, exact simulation,
maximum-likelihood fitting with standard errors, diagnostics and forecasts.

A covariance is named by a string: the families ``white``, ``ar1``,
``arma(p,q)``, ``fgn``, ``arfima(p,q)``, ``matern``, ``sqexp``, ``powexp``
joined by ``+``, and at most one ``nugget``. Its parameters, in order:

========== =========================================== =======================
family     parameters                                  acf(k), k >= 1
========== =========================================== =======================
white      s2                                          0
ar1        phi, s2                                     s2 phi^k / (1 - phi^2)
arma(p,q)  phi1..phip, theta1..thetaq, s2              phi(B) x = theta(B) e, var e = s2
fgn        H, s2                                       s2 (|k+1|^2H - 2k^2H + |k-1|^2H) / 2
arfima     phi1..phip, d, theta1..thetaq, s2           phi(B) (1-B)^d x = theta(B) e
matern     nu, l, s2                                   s2 2^(1-nu)/Gamma(nu) z^nu K_nu(z), z = sqrt(2 nu) k/l
sqexp      l, s2                                       s2 exp(-k^2 / (2 l^2))
powexp     l, alpha, s2                                s2 exp(-(k/l)^alpha)
nugget     tau2                                        adds tau2 at lag 0
========== =========================================== =======================

Everything numerical runs in C++ (stationary/ of the repository), the same
code as the MATLAB/Octave functions ts_acf, ts_simulate and ts_fit.

>>> import numpy as np, mexschur
>>> y = mexschur.simulate("fgn", [0.8, 2.0], 4000, seed=1)[:, 0]
>>> res = mexschur.StationaryModel(y, "fgn").fit(start=[0.6, 1.0])
>>> res.converged, bool(abs(res.params[0] - 0.8) < 4 * res.bse[0])
(True, True)
>>> fc = res.get_forecast(5)
>>> fc.conf_int().shape
(5, 2)
"""

import numpy as np

from . import _core

__all__ = ["acf", "simulate", "StationaryModel", "StationaryResults", "Forecast", "param_names"]


def _covname(covname):
    if not isinstance(covname, str):
        raise TypeError("the covariance is a string such as 'fgn' or 'arma(1,1) + nugget'")
    return covname


def _theta(theta):
    t = np.ascontiguousarray(np.asarray(theta, dtype=float).ravel())
    if not np.all(np.isfinite(t)):
        raise ValueError("parameters must be finite")
    return t


def param_names(covname):
    """The parameter names of a covariance, in order.

    >>> import mexschur
    >>> mexschur.param_names("arfima(1,1) + nugget")
    ('phi1', 'd', 'theta1', 's2', 'tau2')
    """
    return _core._families_info(_covname(covname))[0]


def acf(covname, theta, N, derivatives=0):
    """Autocovariance at lags 0 .. N-1 and, on request, its derivatives.

    derivatives=0 returns acf (N,); 1 returns (acf, dacf (N, P)); 2 returns
    (acf, dacf, d2acf (N, P, P)), exact (families.h states the accuracy per
    family against 60-digit values).

    >>> import numpy as np, mexschur
    >>> a = mexschur.acf("ar1", [0.5, 1.0], 4)
    >>> np.allclose(a, 0.5 ** np.arange(4) / 0.75)
    True
    >>> a, d = mexschur.acf("fgn", [0.7, 1.0], 3, derivatives=1)
    >>> d.shape
    (3, 2)
    """
    if derivatives not in (0, 1, 2):
        raise ValueError("derivatives must be 0, 1 or 2")
    N = int(N)
    if N < 1:
        raise ValueError("N must be at least 1")
    a, d, d2 = _core._families_acf(_covname(covname), _theta(theta), N, derivatives)
    return (a, d, d2)[:derivatives + 1] if derivatives else a


def simulate(covname, theta, N, K=1, seed=0, *, acf_values=None, report=False):
    """K exact draws of N values, as an (N, K) array.

    Circulant embedding (O(N log N) per series); when the embedding has a
    negative eigenvalue even at four times the size, the exact Durbin-Levinson
    recursion (O(N^2 (K + 1))). report=True also returns (method, embedding
    length, smallest eigenvalue over the largest). Series c of a seed is the
    same whatever K; the normal draws are the same bits on every platform.
    With covname=None, acf_values gives the autocovariance instead (lags 0..N-1).

    >>> import mexschur
    >>> x = mexschur.simulate("arma(1,1)", [0.5, 0.3, 1.0], 100, K=3, seed=7)
    >>> x.shape
    (100, 3)
    >>> bool((mexschur.simulate("arma(1,1)", [0.5, 0.3, 1.0], 100, K=1, seed=7)[:, 0] == x[:, 0]).all())
    True
    """
    if int(K) < 1 or int(N) < 1:
        raise ValueError("N and K must be positive")
    seed = int(seed) % (1 << 64)
    if covname is None:
        out = _core._families_simulate_acf(_theta(acf_values), int(K), seed)
    else:
        out = _core._families_simulate(_covname(covname), _theta(theta), int(N), int(K), seed)
    return out if report else out[0]


class Forecast:
    """h-step forecasts with their standard errors (statsmodels' names)."""

    def __init__(self, predicted_mean, variance):
        self.predicted_mean = predicted_mean
        self.var_pred_mean = variance
        self.se_mean = np.sqrt(variance)

    def conf_int(self, alpha=0.05):
        """(h, 2) prediction intervals of level 1 - alpha."""
        from statistics import NormalDist
        z = NormalDist().inv_cdf(1 - alpha / 2)
        m = self.predicted_mean if self.predicted_mean.ndim == 1 else self.predicted_mean[:, 0]
        return np.column_stack([m - z * self.se_mean, m + z * self.se_mean])


class StationaryModel:
    """A stationary Gaussian model of the series y for a covariance family.

    y: (N,) or (N, K) (K independent series sharing the parameters); exog:
    (N, r) regressors of the mean X beta, shared by the series (beta by GLS,
    profiled out); without exog the mean is zero (pass a column of ones for a
    constant). The objects pickle.

    >>> import numpy as np, mexschur
    >>> y = 3 + mexschur.simulate("ar1", [0.6, 1.0], 500, seed=2)[:, 0]
    >>> res = mexschur.StationaryModel(y, "ar1", exog=np.ones((500, 1))).fit()
    >>> res.param_names
    ('phi', 's2', 'beta1')
    """

    def __init__(self, y, covname, exog=None):
        self.covname = _covname(covname)
        y = np.asarray(y, dtype=float)
        if y.ndim == 1:
            y = y[:, None]
        if y.ndim != 2 or y.shape[0] < 2:
            raise ValueError("y must be (N,) or (N, K) with N >= 2")
        if not np.all(np.isfinite(y)):
            raise ValueError("y must be finite")
        self.y = np.asfortranarray(y)
        self.exog = None if exog is None else np.asfortranarray(np.asarray(exog, dtype=float).reshape(len(y), -1))
        names, self.scale_index = _core._families_info(self.covname)
        self.cov_names = tuple(names)
        r = 0 if self.exog is None else self.exog.shape[1]
        self.param_names = self.cov_names + tuple("beta%d" % (i + 1) for i in range(r))

    @property
    def nobs(self):
        return self.y.size

    def start_params(self):
        """The default start (families' covname_default_start)."""
        return _core._families_default_start(self.covname, self.y)

    def fit(self, start=None, maxiter=100, tol=1e-18, method="newton", profile_scale=True):
        """Maximum likelihood: Fisher scoring, then Newton near the optimum
        (method='scoring' keeps scoring). Returns a StationaryResults; a fit
        that did not converge inside the domain says so in .status,
        .converged, .at_boundary and a warning.
        """
        if method not in ("newton", "scoring"):
            raise ValueError("method is 'newton' or 'scoring'")
        t0 = None if start is None else _theta(start)
        d = _core._families_fit(self.covname, self.y, self.exog, t0, int(maxiter), float(tol),
                                method == "newton", bool(profile_scale))
        if d["status"] in ("bad_start", "bad_data", "model_error"):
            raise ValueError("fit refused: %s (the start must be inside the parameter domain, the data "
                             "finite, N larger than the parameter count and exog of full rank)" % d["status"])
        res = StationaryResults(self, d)
        if not res.converged or res.at_boundary:
            import warnings
            warnings.warn("fit %s%s" % (d["status"], ", estimate of %s at the boundary of its domain"
                                        % res.param_names[d["boundary_param"]] if res.at_boundary else ""),
                          RuntimeWarning, stacklevel=2)
        return res


class StationaryResults:
    """The result of StationaryModel.fit, read as statsmodels' results are:
    params, bse (inverse Fisher information), bse_hessian (inverse observed
    information), cov_params(), llf, aic, bic, summary(), get_forecast(h).
    """

    def __init__(self, model, d):
        self.model = model
        self.param_names = model.param_names
        self.params = d["params"]
        self.bse = d["bse"]
        self.bse_hessian = d["bse_hessian"]
        self._cov = {"fisher": d["cov_fisher"], "hessian": d["cov_hessian"]}
        self.llf = d["llf"]
        self.aic = d["aic"]
        self.bic = d["bic"]
        self.status = d["status"]
        self.converged = d["status"] == "converged"
        self.iterations = d["iterations"]
        self.newton_steps = d["newton_steps"]
        self.seconds = d["seconds"]
        self.at_boundary = d["at_boundary"]
        self.boundary_param = d["boundary_param"]
        self.scale_profiled = d["scale_profiled"]
        self.loglik_trace = d["loglik_trace"]
        self.gradient = d["gradient"]

    @property
    def nobs(self):
        return self.model.nobs

    @property
    def theta(self):
        return self.params[:len(self.model.cov_names)]

    @property
    def beta(self):
        return self.params[len(self.model.cov_names):]

    def cov_params(self, kind="fisher"):
        """Covariance of the estimates: 'fisher' (inverse expected
        information) or 'hessian' (inverse observed information; its beta
        block is Fisher's)."""
        return self._cov[kind]

    def conf_int(self, alpha=0.05):
        from statistics import NormalDist
        z = NormalDist().inv_cdf(1 - alpha / 2)
        return np.column_stack([self.params - z * self.bse, self.params + z * self.bse])

    def residuals(self):
        """y - X beta, (N, K)."""
        if self.model.exog is None:
            return self.model.y.copy()
        return self.model.y - (self.model.exog @ self.beta)[:, None]

    def standardized_innovations(self, max_order=None):
        """Standardized one-step prediction errors (N, K): N(0, 1) and
        independent under the model. O(N m) with m = max_order (default
        N - 1, exact)."""
        N = self.model.y.shape[0]
        a = acf(self.model.covname, self.theta, N)
        m = N - 1 if max_order is None else int(max_order)
        return _core._families_innovations(a, np.asfortranarray(self.residuals()), m)

    def test_serial_correlation(self, lags=10, max_order=None):
        """Ljung-Box on the standardized innovations of each series:
        (Q, p-value) pairs, df = lags - (covariance parameters other than scales)."""
        u = self.standardized_innovations(max_order)
        scales = sum(1 for n in self.model.cov_names if n.split(".")[0] in ("s2", "tau2"))
        df = max(1, int(lags) - (len(self.model.cov_names) - scales))
        return [_core._families_ljung_box(np.ascontiguousarray(u[:, c]), int(lags), df) for c in range(u.shape[1])]

    def get_forecast(self, steps=1, exog=None):
        """Forecasts of the `steps` values after the series, with the mean
        exog @ beta of the future (exog (steps, r) when the model has one)."""
        h = int(steps)
        if h < 1:
            raise ValueError("steps must be positive")
        f, v = _core._families_forecast(self.model.covname, self.theta, np.asfortranarray(self.residuals()), h)
        if self.model.exog is not None:
            if exog is None:
                raise ValueError("the model has exog: pass the future regressors, shape (steps, r)")
            mu = np.asarray(exog, dtype=float).reshape(h, -1) @ self.beta
            f = f + mu[:, None]
        mean = f[:, 0] if f.shape[1] == 1 else f
        return Forecast(mean, v)

    def sample_acf(self, lags=50):
        """The sample autocovariance of the residuals about zero, lags 0 .. lags-1."""
        e = np.asfortranarray(self.residuals())
        return _core._families_sample_acf(e, int(min(lags, e.shape[0])))

    def plot(self, path, steps=50, lags=50, exog=None, last=500, alpha=0.05):
        """Saves a PNG figure (matplotlib, no display needed): the last `last`
        values of the first series with the forecast of `steps` values and its
        prediction intervals, and the residuals' sample autocovariance beside
        the fitted one. Returns the path.
        """
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        y = self.model.y[:, 0]
        N = len(y)
        fc = self.get_forecast(steps, exog=exog)
        mean = fc.predicted_mean if fc.predicted_mean.ndim == 1 else fc.predicted_mean[:, 0]
        ci = fc.conf_int(alpha)
        t0 = max(0, N - int(last))
        fig, (a1, a2) = plt.subplots(2, 1, figsize=(9, 7))
        a1.plot(np.arange(t0, N), y[t0:], color="0.3", lw=0.8, label="series")
        ft = np.arange(N, N + len(mean))
        a1.plot(ft, mean, color="C0", label="forecast")
        a1.fill_between(ft, ci[:, 0], ci[:, 1], color="C0", alpha=0.25,
                        label="%g%% prediction interval" % (100 * (1 - alpha)))
        a1.set_title("%s fit: %s" % (self.model.covname, ", ".join(
            "%s = %.4g" % (n, p) for n, p in zip(self.param_names, self.params))))
        a1.set_xlabel("t")
        a1.legend(loc="upper left", fontsize=8)
        L = int(min(lags, N))
        a2.plot(np.arange(L), self.sample_acf(L), "o", ms=3, color="0.3", label="sample (residuals)")
        a2.plot(np.arange(L), acf(self.model.covname, self.theta, L), color="C1", label="fitted model")
        a2.set_xlabel("lag")
        a2.set_ylabel("autocovariance")
        a2.legend(fontsize=8)
        fig.tight_layout()
        fig.savefig(path, dpi=100)
        plt.close(fig)
        return path

    def summary(self):
        """A printable table of the fit (an object whose str is the table)."""
        return _Summary(self)

    def __repr__(self):
        return "<StationaryResults %s: %s, llf %.6g>" % (self.model.covname, self.status, self.llf)


class _Summary:
    def __init__(self, res):
        self.res = res

    def as_text(self):
        r = self.res
        lines = []
        lines.append("Stationary Gaussian model: %s" % r.model.covname)
        lines.append("=" * 74)
        K = r.model.y.shape[1]
        lines.append("%-22s %12d   %-16s %16.6f" % ("Observations", r.model.y.shape[0], "Log-likelihood", r.llf))
        lines.append("%-22s %12d   %-16s %16.6f" % ("Series", K, "AIC", r.aic))
        lines.append("%-22s %12s   %-16s %16.6f" % ("Status", r.status, "BIC", r.bic))
        lines.append("%-22s %12d   %-16s %16.3f" % ("Iterations (Newton)", r.iterations, "Seconds", r.seconds))
        lines.append("-" * 74)
        lines.append("%-10s %14s %12s %12s %10s %10s" % ("", "coef", "std err", "std err(H)", "z", "P>|z|"))
        from statistics import NormalDist
        nd = NormalDist()
        for name, p, s, sh in zip(r.param_names, r.params, r.bse, r.bse_hessian):
            z = p / s if s > 0 else float("nan")
            pv = 2 * (1 - nd.cdf(abs(z))) if np.isfinite(z) else float("nan")
            lines.append("%-10s %14.6g %12.4g %12.4g %10.3f %10.4f" % (name, p, s, sh, z, pv))
        lines.append("=" * 74)
        notes = []
        if r.scale_profiled:
            notes.append("s2 profiled out; its standard error from the full information.")
        if r.at_boundary:
            notes.append("The estimate of %s is within a standard error of its domain's bound."
                         % r.param_names[r.boundary_param])
        if not r.converged:
            notes.append("The fit did not converge: %s." % r.status)
        lines.extend(notes)
        return "\n".join(lines)

    def __str__(self):
        return self.as_text()

    __repr__ = __str__
