"""Exact Gaussian likelihoods beyond a complete single series: a stationary
series with gaps (GapModel) and several jointly stationary series
(JointModel). The numerics are the C++ of stationary/gaps.h and
stationary/joint.h; this module checks arguments and holds the help.

The same is reached through the model interface: mexschur.Model(acf, dacf)
and the ts_ functions take data with NaN (or mask=) for series with gaps,
and Model of a (d, d, N) acf is the model of several series jointly. These
two classes stay for their own options (GapModel's route, its missing
positions and segments).
"""
import numpy as np

from . import _core

__all__ = ["GapModel", "JointModel"]

_ROUTES = {"auto": 0, "schur": 1, "dense": 2, "step": 3}


def _column_major(x, name, shape=None):
    a = np.asarray(x)
    if a.dtype != np.float64:
        raise TypeError("%s must be float64 (convert it with numpy.asarray(x, dtype=float))" % name)
    if shape is not None and a.shape != shape:
        raise ValueError("%s must have shape %s, not %s" % (name, shape, a.shape))
    return np.asfortranarray(a)


def _real(x, name):
    a = np.asarray(x)
    if a.dtype.kind not in "biuf":  # complex, text, objects: nothing to drop silently
        raise TypeError("%s must be real (float64), not %s" % (name, a.dtype))
    return np.asarray(a, dtype=float)


class GapModel:
    """Exact likelihood of a stationary series with missing values.

    GapModel(acf, dacf=None, observed=None, data=None, route="auto")

    acf (N,): the autocovariance at lags 0 .. N-1 of the complete grid;
    dacf (N, p): its derivatives in p parameters (S_i = toeplitz(dacf[:, i]));
    observed (N,) bool: True where the grid has a value, or data (N,) with
    NaN at the missing values. The observed values have the covariance
    Sigma_oo, a principal submatrix of toeplitz(acf).

    Route "schur" (the default choice of "auto"): the inverse of the full
    Toeplitz covariance (superfast, O(N log^2 N)) and the Schur complement on
    the M missing positions: O(M N log N + M^2 N + M^3) in all, 0.12 s at
    N = 20000 with 10 gaps (M = 100), 1400 times dense Cholesky (OpenBLAS,
    one thread). "dense": our own Cholesky of Sigma_oo, O(N_o^3). "auto"
    takes the dense route when M^2 N > 2 (N - M)^3 (about half of the grid
    missing and more: the measured crossover of the two routes, M = N/2 at
    N = 1000 and 2000), when the full grid cannot be factored or is nearly singular
    (||Sigma|| tr(Sigma^-1) > 1e10, N_o <= 4000), or when the traces cancel.
    "step": the generalized Schur steps on the exact generator of Sigma_oo
    (s segments: rank 2s, 4s with a derivative), O(N_o^2 s p), for few but
    long gaps; "auto" takes it where its measured cost is the least of the
    three (likelihood/ts_gaps.m gives the figures). On it, interpolate's
    variances and fisher() come from a dense factor of Sigma_oo.
    Accuracy: within 4 N eps kappa(Sigma_oo) of 60-digit references
    (bench/results/gaps.md).

    Methods: loglik(x, mean=None) -> (ll, grad); interpolate(x, mean=None)
    -> (mean, var), the conditional means E[x_m | x_o] and variances of the
    missing values; fisher(k=1) -> F (p x p). x is (N,) or (N, k), its values
    at the missing positions not read; mean (default zero) a scalar or N
    values, subtracted from x (its missing positions' values give the
    interpolations).

    >>> import numpy as np
    >>> N = 200
    >>> acf = 0.9 ** np.arange(N) / (1 - 0.81)          # AR(1), phi = 0.9
    >>> dacf = np.column_stack([acf, np.zeros(N)])      # d/d(scale), and a zero
    >>> x = np.sin(0.3 * np.arange(N)); x[50:60] = np.nan
    >>> m = GapModel(acf, dacf, data=x)
    >>> ll, grad = m.loglik(np.nan_to_num(x))
    >>> mean, var = m.interpolate(np.nan_to_num(x))
    >>> mean.shape, bool(np.all(var > 0)), int(m.missing[0])
    ((10, 1), True, 50)
    """

    def __init__(self, acf, dacf=None, observed=None, data=None, route="auto"):
        acf = _column_major(acf, "acf").ravel(order="F")
        N = acf.size
        if dacf is None:
            dacf = np.zeros((N, 0))
        dacf = _column_major(dacf, "dacf")
        if dacf.ndim == 1:
            dacf = dacf.reshape(N, 1, order="F")
        if dacf.shape[0] != N:
            raise ValueError("dacf must have N = %d rows" % N)
        if observed is None:
            if data is None:
                raise ValueError("give the mask (observed) or the data with NaN (data)")
            observed = ~np.isnan(_real(data, "data").ravel(order="F"))
        observed = np.asarray(observed, dtype=bool).ravel(order="F")
        if observed.size != N:
            raise ValueError("observed must have N = %d values" % N)
        if route not in _ROUTES:
            raise ValueError("route must be one of %s" % sorted(_ROUTES))
        self.N, self.p = N, dacf.shape[1]
        self._model = _core.GapModel(acf, dacf, observed.astype(np.uint8), _ROUTES[route])

    @property
    def missing(self):
        """The grid positions of the missing values (M,)."""
        return self._model.missing

    @property
    def route(self):
        """The route taken: "schur", "dense" or "step"."""
        return {1: "schur", 2: "dense", 3: "step"}[self._model.route]

    @property
    def segments(self):
        """The number of runs of observed values."""
        return self._model.segments

    def _mean(self, mean):
        if mean is None:
            return np.zeros(self.N)
        mu = _real(mean, "mean").ravel()
        if mu.size == 1:
            mu = np.full(self.N, mu[0])
        if mu.size != self.N or not np.all(np.isfinite(mu)):
            raise ValueError("mean must be a finite scalar or N = %d values" % self.N)
        return mu

    def _data(self, x, mu):
        x = np.asarray(x)
        if x.dtype != np.float64:
            raise TypeError("x must be float64 (convert it with numpy.asarray(x, dtype=float))")
        if x.shape[0] != self.N:
            raise ValueError("x must have N = %d rows" % self.N)
        e = x - (mu if x.ndim == 1 else mu[:, None])
        return _column_major(np.where(np.isnan(e), 0.0, e), "x")

    def loglik(self, x, mean=None):
        """(ll, grad): the log-likelihood of the observed values of x minus mean and its gradient (p,)."""
        ll, grad = self._model.loglik(self._data(x, self._mean(mean)))
        return float(ll), grad

    def interpolate(self, x, mean=None):
        """(mean (M, k), var (M,)): conditional means and error variances of the missing values."""
        mu = self._mean(mean)
        cond, var = self._model.interpolate(self._data(x, mu))
        return cond + mu[self.missing][:, None], var

    def fisher(self, k=1):
        """The expected Fisher information (p, p) of k series."""
        return self._model.fisher(int(k))


class JointModel:
    """Exact likelihood of d jointly stationary series of N values.

    JointModel(lags, dlags=None)

    lags (d, d, N): lags[a, b, k] = cov(x_a(t + k), x_b(t)), k = 0 .. N-1
    (the negative lags are lags[b, a, k]); dlags (d, d, N, p): their
    derivatives. lags[:, :, 0] must be symmetric and the joint covariance
    positive definite (else ValueError). Whittle's block Levinson recursion,
    O(d^3 N^2): 2.8 s for d = 3, N = 5000, 29 times dense Cholesky of the
    15000 x 15000 covariance (OpenBLAS, one thread).

    Methods: loglik(x, mean=None) -> (ll, grad) for x (N, d) or (N, d, k);
    solve(x, mean=None) -> Sigma^-1 (x - mean) (N, d); forecast(x,
    lags_ahead, mean=None) -> (f, V), h steps ahead; fisher(k=1) -> F
    (p x p), F_ij = k tr(Sigma^-1 S_i Sigma^-1 S_j) / 2, from the
    displacement of Sigma^-1 S_i (rank 4 d) in O(p d^3 N^2), 16 s for p = 2,
    d = 3, N = 5000 (bench/results/gaps.md). mean (default
    zero): a scalar, (d,) one per series, or (N, d) N values per series.

    >>> import numpy as np
    >>> N, d = 100, 2
    >>> Phi = np.array([[0.5, 0.1], [0.0, 0.3]]); G0 = np.eye(2)
    >>> for _ in range(60): G0 = np.eye(2) + Phi @ G0 @ Phi.T
    >>> lags = np.stack([np.linalg.matrix_power(Phi, k) @ G0 for k in range(N)], axis=2)
    >>> m = JointModel(lags, lags[:, :, :, None])
    >>> ll, grad = m.loglik(np.ones((N, d)) + 3.0, mean=[3.0, 3.0])
    >>> grad.shape, m.fisher().shape
    ((1,), (1, 1))
    """

    def __init__(self, lags, dlags=None):
        lags = _column_major(lags, "lags")
        if lags.ndim != 3 or lags.shape[0] != lags.shape[1]:
            raise ValueError("lags must have shape (d, d, N)")
        d, _, N = lags.shape
        if dlags is None:
            dlags = np.zeros((d, d, N, 0))
        dlags = _column_major(dlags, "dlags")
        if dlags.ndim == 3:
            dlags = dlags.reshape(d, d, N, 1, order="F")
        if dlags.shape[:3] != (d, d, N):
            raise ValueError("dlags must have shape (d, d, N, p)")
        self.d, self.N, self.p = d, N, dlags.shape[3]
        self._model = _core.JointModel(lags, d, N, dlags, self.p)

    def _data(self, x, mean):
        x = _column_major(x, "x")
        if x.shape[:2] != (self.N, self.d):
            raise ValueError("x must have shape (N, d) = (%d, %d) or (N, d, k)" % (self.N, self.d))
        if mean is None:
            return x
        mu = _real(mean, "mean")
        if mu.shape not in ((), (self.d,), (self.N, self.d)) or not np.all(np.isfinite(mu)):
            raise ValueError("mean must be a finite scalar, (d,) or (N, d) = (%d, %d)" % (self.N, self.d))
        return np.asfortranarray(x - (mu[..., None] if x.ndim == 3 and mu.ndim > 0 else mu))

    def loglik(self, x, mean=None):
        """(ll, grad): the joint log-likelihood of x minus mean and its gradient (p,)."""
        ll, grad = self._model.loglik(self._data(x, mean))
        return float(ll), grad

    def solve(self, x, mean=None):
        """Sigma^-1 (x - mean) for x (N, d)."""
        return self._model.solve(self._data(x, mean))

    def fisher(self, k=1):
        """The expected Fisher information (p, p) of k realizations."""
        return self._model.fisher(int(k))

    def forecast(self, x, lags_ahead, mean=None):
        """(f, V): the conditional means f (h, d), or (h, d, k) for x (N, d, k),
        of the h values after x given x, and their error covariances V (d, d, h).

        lags_ahead (d, d, h): the lags N .. N+h-1. mean: as for loglik (a
        scalar or (d,): the mean of the future values too; (N, d): f is the
        forecast of the deviations; (N + h, d): the observed and future means).
        """
        ahead = _column_major(lags_ahead, "lags_ahead")
        if ahead.ndim != 3 or ahead.shape[:2] != (self.d, self.d) or ahead.shape[2] == 0:
            raise ValueError("lags_ahead must have shape (d, d, h) = (%d, %d, h)" % (self.d, self.d))
        h = ahead.shape[2]
        future = np.zeros((h, self.d))
        if mean is not None:
            mu = _real(mean, "mean")
            if mu.shape == (self.N + h, self.d):
                mu, future = mu[:self.N], mu[self.N:]
            elif mu.shape in ((), (self.d,)):
                future = future + mu
        else:
            mu = None
        f, V = self._model.forecast(self._data(x, mu), ahead)
        f = f + future[:, :, None]
        return (f[:, :, 0] if np.ndim(x) == 2 else f), V
