"""Exact Gaussian likelihood of stationary series: log-likelihood, gradient,
Fisher information, Hessian, forecasts and solves from one model built once.

Model (ts_model returns one) holds the C++ stationary model of the
MATLAB/Octave ts_* functions (stationary/ in the sources), the same code and
the same bits: the factorization, x = inv(Sigma) e_0 refined, its
Gohberg-Semencul spectra, the product generators and traces, and the FFT
plans, kept between calls. This module only checks the arguments (with the
messages of the MATLAB/Octave layer) and calls down."""

import numpy as np

from . import _core

__all__ = ["Model", "TSModel", "ts_model", "ts_loglik", "ts_fisher", "ts_hessian",
           "ts_forecast", "ts_solve"]

_ROUTES = {"auto": 0, "schur": 1, "superfast": 2}
_CONVOLUTIONS = {"fft": 0, "direct": 1}
_STATE_FORMAT = "mexschur.Model 1"


def _is_sparse(v):
    return not isinstance(v, np.ndarray) and hasattr(v, "tocsr") and hasattr(v, "nnz")


def _check_data(v, name, caller, rows, missing=False):
    """v as a column-major float64 array whose first axis has `rows` values
    (a 1-by-rows row, rows > 1, is read as the vector of its values: 1-D);
    real and finite (missing: NaN allowed, a missing value)."""
    a = v if type(v) is np.ndarray else np.asarray(v)
    if a.dtype.kind not in "fiu" or _is_sparse(v):  # booleans are not numbers, as in Octave
        raise TypeError(f"{caller}: {name} must be a real numeric array")
    if a.dtype != np.float64 or not a.flags.f_contiguous:
        a = np.asfortranarray(a, dtype=np.float64)
    if a.ndim == 0:
        a = a.reshape(1)
    elif a.ndim == 2 and a.shape[0] == 1 and a.shape[1] == rows and rows > 1:
        a = a.reshape(rows)
    if a.shape[0] != rows:
        raise ValueError(f"{caller}: {name} must have {rows} rows (one per value of the "
                         f"series), not {a.shape[0]}")
    if not _core._all_finite(a):
        if not missing:
            raise ValueError(f"{caller}: {name} must not contain NaN or Inf")
        if np.isinf(a).any():
            raise ValueError(f"{caller}: {name} must not contain Inf (NaN marks a missing value)")
    return a


def _mask(mask, x, caller):
    """The mask (true where a value is observed) as column-major float64 of
    N or N-by-k values, or None; x finite where it is true."""
    if mask is None:
        return None
    a = np.asarray(mask)
    if a.dtype.kind not in "biuf" or (a.size and not np.all((a == 0) | (a == 1))):
        raise ValueError(f"{caller}: the mask must be a boolean array of N or N-by-k values "
                         "(True: observed)")
    N = x.shape[0]
    k = 1 if x.ndim == 1 else x.shape[1]
    if a.ndim == 2 and a.shape[1] == 1:
        a = a.reshape(N if a.shape[0] == N else -1)
    if a.shape not in ((N,), (N, k)):
        raise ValueError(f"{caller}: the mask must have N or N-by-k values (N = {N}, k = {k}), "
                         f"not shape {a.shape}")
    a = np.asfortranarray(a, dtype=np.float64)
    observed = np.broadcast_to((a != 0) if a.ndim == x.ndim else (a != 0)[:, None], x.shape)
    if not np.all(np.isfinite(x[observed])):
        raise ValueError(f"{caller}: x is NaN or Inf at a position the mask marks as observed")
    return a


def _joint(M):
    return isinstance(M._core, _core.JointModel)


def _joint_data(M, x, mu, caller, h=0):
    """(e (N, d, k) column-major, future mean (h, d), whether x had a k axis)."""
    N, d = M.N, M.d
    a = np.asarray(x)
    if a.dtype.kind not in "fiu" or a.ndim not in (2, 3) or a.shape[:2] != (N, d):
        raise ValueError(f"{caller}: x must be a real N-by-d (or N-by-d-by-k) array "
                         f"(N = {N}, d = {d})")
    a = np.asarray(a, dtype=np.float64)
    if not np.all(np.isfinite(a)):
        raise ValueError(f"{caller}: x must not contain NaN or Inf (missing values are taken for "
                         "one series only)")
    mu = np.zeros(d) if mu is None else np.asarray(mu, dtype=np.float64)
    rows = (1, N) + ((N + h,) if h else ())
    if mu.ndim == 0:
        mu = np.full(d, float(mu))
    if not ((mu.shape == (d,)) or (mu.ndim == 2 and mu.shape[1] == d and mu.shape[0] in rows)) \
            or not np.all(np.isfinite(mu)):
        raise ValueError(f"{caller}: the mean must be a real finite scalar, (d,) or R-by-d with R "
                         f"one of {list(rows)} (d = {d})")
    future = np.zeros((h, d))
    if mu.ndim == 2 and h and mu.shape[0] == N + h:
        mu, future = mu[:N], mu[N:]
    elif mu.ndim == 1 or mu.shape[0] == 1:
        mu = mu.reshape(d)
        future = future + mu
    e = (a if a.ndim == 3 else a[:, :, None]) - (mu[..., None] if mu.ndim == 2 else mu[None, :, None])
    return np.asfortranarray(e), future, a.ndim == 3


def _joint_dmu(M, dmu, caller):
    if dmu is None or np.size(dmu) == 0:
        return None
    a = np.asarray(dmu, dtype=np.float64)
    if a.ndim == 2 and M.p == 1:
        a = a[:, :, None]
    if a.shape != (M.N, M.d, M.p) or not np.all(np.isfinite(a)):
        raise ValueError(f"{caller}: dmu must be a real finite N-by-d-by-p array "
                         f"(N = {M.N}, d = {M.d}, p = {M.p})")
    return np.asfortranarray(a)


def _no_mask(M, mask, caller):
    if mask is not None:
        raise ValueError(f"{caller}: missing values are taken for one series only, not for "
                         "several jointly")


def _vector(v, name, caller, what):
    """A nonempty real vector of any shape, as a 1-D float64 array."""
    a = np.asarray(v)
    if a.size == 0 or (a.ndim > 1 and max(a.shape) != a.size):
        raise ValueError(f"{caller}: {name} must be a nonempty {what}")
    return _check_data(a.reshape(a.size) if a.ndim != 1 else a, name, caller, a.size)


def _columns(v, name, caller, N, p, what):
    """N-by-p (a vector when p = 1), or None for None or an empty array."""
    if v is None or np.size(v) == 0:
        return None
    a = _check_data(v, name, caller, N)
    if a.ndim == 1 and p == 1:
        return a
    if a.ndim != 2 or a.shape[1] != p:
        raise ValueError(f"{caller}: {name} must be {what}")
    return a


def _series(x, caller, N, missing=False):
    x = _check_data(x, "x", caller, N, missing)
    if x.ndim > 2 or (x.ndim == 2 and x.shape[1] < 1):
        raise ValueError(f"{caller}: x must be N-by-k (k >= 1 series as columns)")
    return x


def _mean(mu, caller, rows, what):
    """mu as None (zero), a float, or `rows` values."""
    if mu is None or np.size(mu) == 0:
        return None
    if np.size(mu) == 1 and rows > 1:
        return float(_check_data(mu, "mu", caller, 1).reshape(1)[0])
    a = _check_data(np.ravel(mu) if np.ndim(mu) > 1 else mu, "mu", caller, rows)
    if a.ndim != 1:
        raise ValueError(f"{caller}: mu must be {what}")
    return a


def _data_minus_mean(M, x, mu, caller, missing=False):
    """e = x - mu (N-by-k, or N values for one series) for the C++ model."""
    N = M.N
    x = _series(x, caller, N, missing)
    mu = _mean(mu, caller, N, "a scalar or a vector of N values")
    if mu is None:
        return x
    return x - (mu if x.ndim == 1 or isinstance(mu, float) else mu[:, None])


def _mean_derivatives(M, dmu, caller):
    if dmu is None:  # the usual call: no message to format
        return None
    return _columns(dmu, "dmu", caller, M.N, M.p,
                    f"N-by-{M.p} (one column per parameter of the model)")


def _model(M, caller):
    if not isinstance(M, Model):
        raise TypeError(f"{caller}: the first input must be a model from ts_model")
    return M._core


def _joint_model(acf, dacf, d2acf, caller):
    """The C++ model of d series jointly from acf (d, d, N), dacf (d, d, N, p)."""
    a = np.asarray(acf)
    if a.dtype.kind not in "fiu" or a.shape[0] != a.shape[1]:
        raise ValueError(f"{caller}: acf of several series must be a real d-by-d-by-N array")
    a = np.asfortranarray(a, dtype=np.float64)
    if not np.all(np.isfinite(a)):
        raise ValueError(f"{caller}: acf must not contain NaN or Inf")
    d, _, N = a.shape
    if d > 16:
        raise ValueError(f"{caller}: at most 16 series are taken jointly")
    if dacf is None or np.size(dacf) == 0:
        da = np.zeros((d, d, N, 0), order="F")
    else:
        da = np.asarray(dacf)
        if da.dtype.kind not in "fiu":
            raise TypeError(f"{caller}: dacf must be a real numeric array")
        if da.ndim == 3:
            da = da[..., None]
        if da.ndim != 4 or da.shape[:3] != (d, d, N):
            raise ValueError(f"{caller}: dacf must be d-by-d-by-N-by-p (d = {d}, N = {N}), the "
                             "derivatives of acf")
        da = np.asfortranarray(da, dtype=np.float64)
        if not np.all(np.isfinite(da)):
            raise ValueError(f"{caller}: dacf must not contain NaN or Inf")
    if d2acf is not None and np.size(d2acf) > 0:
        raise ValueError(f"{caller}: second derivatives are not taken for several series "
                         "(ts_hessian is for one series)")
    lag0 = a[:, :, 0]
    if np.max(np.abs(lag0 - lag0.T)) > 64 * np.finfo(float).eps * np.max(np.abs(lag0)):
        raise ValueError(f"{caller}: acf(:, :, 1) is not symmetric: the cross-covariances are not "
                         "consistent")
    return _core.JointModel(a, d, N, da, da.shape[3])


class Model:
    """Stationary Gaussian covariance model, computed once for its methods and the ts_ functions.

    Model(acf, dacf=None, d2acf=None, convolution="fft", *, path="auto",
    crossover=512) is what ts_model returns: Sigma = toeplitz(acf) (N
    values, lags 0 .. N-1) with derivatives S_i = toeplitz(dacf[:, i]) in
    p parameters (dacf N-by-p, default none) and, for the Hessian,
    S_ij = toeplitz(d2acf[:, i, j]) (N-by-p-by-p). The C++ model factors
    Sigma once (path below), refines x = inv(Sigma) e_0 and takes its
    Gohberg-Semencul spectra, the traces tr(inv(Sigma) S_i) from rank-3
    product generators and the FFT plans, and keeps them for every call:
    each log-likelihood, solve or forecast is then O(N log N) per series,
    the Fisher information O(p^2 N log N).

    path: "auto" (superfast for N > crossover, else "schur"; a superfast
    factorization whose error is not bounded falls back to "schur"),
    "schur" (Levinson-Durbin, x refined, ln det Sigma and the
    positive-definiteness check from the Levinson step-down, O(N^2)) or
    "superfast" (the toeplitz_terms factorization: Levinson-Durbin below
    N = 64, the superfast Schur engine from there, O(N log^2 N), with its
    accuracy guard). convolution: how the Fisher traces convolve the
    generators' columns, "fft" (large entries split off and multiplied
    directly) or "direct" (O(p^2 N^2)).

    Methods (each the ts_ function of the same name, same arguments after
    the model): loglik(x, mu=None, dmu=None, mask=None), fisher(dmu=None,
    k=1, mask=None), hessian(x, mu=None, dmu=None, d2mu=None),
    forecast(x, acf_ahead, mu=None, mask=None), solve(b, mask=None). Data
    with NaN (or a mask) are series with gaps (see ts_loglik): the model
    keeps the gap model of the last mask for the next call.

    Model(acf) with acf of shape (d, d, N), acf[a, b, k] = cov(x_a(t+k),
    x_b(t)) (the negative lags acf[b, a, k]), and dacf (d, d, N, p) is the
    model of d series jointly (d property; Whittle's block Levinson
    recursion once, O(d^3 N^2), the check that the joint covariance is
    positive definite; acf[:, :, 0] must be symmetric). Its methods take
    x (N, d) or (N, d, k); hessian is for one series. It pickles by its
    lags (factored again). Properties: N, p, logdet (ln det Sigma), trace
    (tr(inv(Sigma) S_i)), trace_second, x, acf, dacf, d2acf (copies),
    has_second, record ((path, eta_x): the route taken, 1 superfast, 2
    Levinson-Durbin of toeplitz_terms, 3 unverified superfast, 4 the
    step-down route; the backward error of x).

    A model pickles (its state: acf, dacf, d2acf, x, ln det, the traces and
    the record, with a checksum); unpickling rebuilds it without
    refactoring and refuses a state whose checksum does not match. Calls on
    one model from several threads wait for each other; calls on different
    models run in parallel (the interpreter lock is released).

    Accuracy: as the MATLAB/Octave ts_model (the same C++ code; its help
    gives the table). Errors (ValueError, messages of the MATLAB/Octave
    layer): acf, dacf, d2acf not real finite arrays of N rows (TypeError
    for complex or non-numeric ones); acf[0] <= 0; an unknown path or
    convolution; "superfast" forced where its error is not bounded; "the
    autocovariance is not positive definite" (with the number of negative
    pivots, or a zero leading minor, or numerically singular). MemoryError
    when memory runs out.

    >>> import numpy as np, pickle, mexschur
    >>> N = 200; k = np.arange(N)
    >>> acf, dacf = mexschur.acf("ar1", [0.7, 1.0], N, derivatives=1)  # AR(1), theta = (phi, s2)
    >>> M = mexschur.Model(acf, dacf)
    >>> x = np.random.default_rng(0).standard_normal(N)
    >>> ll, grad = M.loglik(x)
    >>> S = acf[np.abs(np.subtract.outer(k, k))]
    >>> bool(np.isclose(ll, -(N * np.log(2 * np.pi) + np.linalg.slogdet(S)[1] + x @ np.linalg.solve(S, x)) / 2))
    True
    >>> M2 = pickle.loads(pickle.dumps(M))
    >>> M2.loglik(x)[0] == ll
    True
    """

    __slots__ = ("_core",)

    def __init__(self, acf, dacf=None, d2acf=None, convolution="fft", *, path="auto",
                 crossover=512):
        caller = "ts_model"
        if np.ndim(acf) == 3:
            self._core = _joint_model(acf, dacf, d2acf, caller)
            return
        if convolution is None:
            convolution = "fft"
        if convolution not in _CONVOLUTIONS:
            raise ValueError(f"{caller}: convolution must be 'fft' or 'direct'")
        if path not in _ROUTES:
            raise ValueError(f"{caller}: path must be 'auto', 'schur' or 'superfast'")
        if (isinstance(crossover, bool) or not isinstance(crossover, (int, float, np.number))
                or not crossover >= 0):
            raise ValueError(f"{caller}: crossover must be a nonnegative number")
        acf = _vector(acf, "acf", caller, "real vector")
        N = acf.size
        if not acf[0] > 0:
            raise ValueError(f"{caller}: acf[0] is the variance and must be positive, "
                             f"not {acf[0]:g}")
        if dacf is not None and np.size(dacf) > 0:
            dacf = _check_data(dacf, "dacf", caller, N)
            if dacf.ndim == 1:
                dacf = dacf.reshape(N, 1, order="F")
            if dacf.ndim > 2:
                raise ValueError(f"{caller}: dacf must be N-by-p")
            p = dacf.shape[1]
        else:
            dacf, p = None, 0
        if d2acf is not None and np.size(d2acf) > 0:
            d2acf = _check_data(d2acf, "d2acf", caller, N)
            if d2acf.ndim == 1 and p == 1:
                d2acf = d2acf.reshape(N, 1, 1, order="F")
            if d2acf.ndim != 3 or d2acf.shape[1:] != (p, p):
                raise ValueError(f"{caller}: d2acf must be N-by-{p}-by-{p} (p = {p} parameters "
                                 "in dacf)")
        else:
            d2acf = None
        crossover = int(min(crossover, 2**32 - 1))
        self._core = _core.Model(acf, dacf, d2acf, _ROUTES[path], crossover,
                                 _CONVOLUTIONS[convolution], caller)

    # The state, as pickle keeps it (a joint model: its lags, factored again).
    def __reduce__(self):
        if _joint(self):
            return (Model, (self._core.lags, self._core.dlags))
        return (_restore, (_STATE_FORMAT,) + self._core.state())

    def __repr__(self):
        if _joint(self):
            return f"mexschur.Model(d={self.d}, N={self.N}, p={self.p}, logdet={self.logdet!r})"
        return f"mexschur.Model(N={self.N}, p={self.p}, logdet={self.logdet!r})"

    d = property(lambda self: self._core.d if _joint(self) else 1,
                 doc="Number of series taken jointly (1: one series).")

    N = property(lambda self: self._core.N, doc="Number of values N (Sigma is N-by-N).")
    p = property(lambda self: self._core.p, doc="Number of parameters p (columns of dacf).")
    logdet = property(lambda self: self._core.logdet, doc="ln det Sigma.")
    trace = property(lambda self: self._core.trace, doc="tr(inv(Sigma) S_i), p values.")
    trace_second = property(lambda self: self._core.trace_second,
                            doc="tr(inv(Sigma) S_ij), p-by-p (None without d2acf).")
    has_second = property(lambda self: self._core.has_second,
                          doc="Whether the model has d2acf (needed by hessian).")
    x = property(lambda self: self._core.x, doc="inv(Sigma) e_0, refined (a copy).")
    acf = property(lambda self: self._core.acf, doc="The autocovariance (a copy).")
    dacf = property(lambda self: self._core.dacf, doc="The derivatives, N-by-p (a copy).")
    d2acf = property(lambda self: self._core.d2acf,
                     doc="The second derivatives, N-by-p-by-p (a copy; None without them).")
    record = property(lambda self: (self._core.path, self._core.eta_x),
                      doc="(path, eta_x): the route taken and the backward error of x.")

    def loglik(self, x, mu=None, dmu=None, *, mask=None):
        """ts_loglik(self, x, mu, dmu, mask=mask): (ll, grad)."""
        return ts_loglik(self, x, mu, dmu, mask=mask)

    def fisher(self, dmu=None, k=1, *, mask=None):
        """ts_fisher(self, dmu, k, mask=mask): the p-by-p Fisher information."""
        return ts_fisher(self, dmu, k, mask=mask)

    def hessian(self, x, mu=None, dmu=None, d2mu=None):
        """ts_hessian(self, x, mu, dmu, d2mu): the p-by-p Hessian of loglik."""
        return ts_hessian(self, x, mu, dmu, d2mu)

    def forecast(self, x, acf_ahead, mu=None, *, mask=None):
        """ts_forecast(self, x, acf_ahead, mu, mask=mask): (f, v), or (f, v, xf, vf) with gaps."""
        return ts_forecast(self, x, acf_ahead, mu, mask=mask)

    def solve(self, b, *, mask=None):
        """ts_solve(self, b, mask=mask): inv(Sigma) b."""
        return ts_solve(self, b, mask=mask)


TSModel = Model  # the name of earlier versions


def _restore(format_, *state):
    """A Model from its pickled state (model_restore; the checksum checked)."""
    if format_ != _STATE_FORMAT:
        raise ValueError(f"ts_model: the stored model state is of another format ({format_!r}, "
                         f"not {_STATE_FORMAT!r})")
    M = Model.__new__(Model)
    M._core = _core.Model.restore(*state)
    return M


def ts_model(acf, dacf=None, d2acf=None, convolution="fft", *, path="auto", crossover=512):
    """Stationary Gaussian covariance model, computed once for the other ts_ functions.

    Returns Model(acf, dacf, d2acf, convolution, path=path,
    crossover=crossover) (see Model): Sigma = toeplitz(acf) of N values,
    S_i = toeplitz(dacf[:, i]) (N-by-p), S_ij = toeplitz(d2acf[:, i, j])
    (N-by-p-by-p, for ts_hessian), factored once by the C++ model.

    Raises ValueError "the autocovariance is not positive definite".

    >>> import numpy as np, mexschur
    >>> N = 200; k = np.arange(N)
    >>> acf, dacf = mexschur.acf("ar1", [0.7, 1.0], N, derivatives=1)  # AR(1), theta = (phi, s2)
    >>> M = mexschur.ts_model(acf, dacf)
    >>> x = np.random.default_rng(0).standard_normal(N)
    >>> ll, grad = mexschur.ts_loglik(M, x)
    >>> S = acf[np.abs(np.subtract.outer(k, k))]
    >>> bool(np.isclose(ll, -(N * np.log(2 * np.pi) + np.linalg.slogdet(S)[1] + x @ np.linalg.solve(S, x)) / 2))
    True
    >>> M.record[0]                      # N <= 512: the step-down route
    4
    """
    return Model(acf, dacf, d2acf, convolution, path=path, crossover=crossover)


def ts_loglik(M, x, mu=None, dmu=None, *, mask=None):
    """Exact Gaussian log-likelihood of stationary series and its gradient.

    For the model M = ts_model(acf, dacf) and x of N values (or N-by-k: k
    independent series as columns; a 1-by-N row, N > 1, is one series; with
    N = 1 a 1-by-k row is k series of one value each), each with
    mean mu (None: zero; a scalar; or N values) and covariance Sigma,
    returns (ll, grad):

        ll      = sum over the series of -(N ln(2 pi) + ln det Sigma + e' inv(Sigma) e)/2
        grad[i] = sum of (-tr(inv(Sigma) S_i) + r' S_i r)/2 + dmu[:, i]' r,  r = inv(Sigma) e

    with e = x - mu; dmu (N-by-p) is the derivative of the mean. One refined
    O(N log N) solve per series. A quadratic form that overflows gives
    ll = -Inf with a RuntimeWarning.

    Series with gaps: x may hold NaN at the missing values (each column its
    own), or mask= (bool, N or N-by-k, True where observed) gives them; ll
    and grad are then those of the observed values o, with Sigma_oo the
    submatrix of Sigma on them, e_o and dmu[o] their rows:

        ll      = sum of -(N_o ln(2 pi) + ln det Sigma_oo + e_o' inv(Sigma_oo) e_o)/2
        grad[i] = sum of (-tr(inv(Sigma_oo) S_i,oo) + r' S_i,oo r)/2 + dmu[o, i]' r

    from the gap model of each distinct mask (C++: the full grid's inverse
    and the Schur complement on the M missing values, O(N log^2 N + M N log N
    + M^2 N), or dense Cholesky of Sigma_oo where about half is missing).
    The model keeps the gap model of the last mask for the next call.

    Several series jointly (M from a (d, d, N) acf): x (N, d) or (N, d, k),
    mu a scalar, (d,) or (N, d), dmu (N, d, p); Sigma the dN-by-dN joint
    covariance, the same formulas with N d values.

    >>> import numpy as np, mexschur
    >>> M = mexschur.ts_model(0.5 ** np.arange(50))
    >>> ll, grad = mexschur.ts_loglik(M, np.zeros(50))
    >>> bool(np.isclose(ll, -(50 * np.log(2 * np.pi) + M.logdet) / 2)), grad.shape
    (True, (0,))

    With gaps, and two series jointly:

    >>> acf = 0.8 ** np.arange(100) / 0.36; x = np.sin(np.arange(100.0)); x[[10, 11, 60]] = np.nan
    >>> o = ~np.isnan(x); S = acf[np.abs(np.subtract.outer(np.arange(100), np.arange(100)))][np.ix_(o, o)]
    >>> ll, _ = mexschur.ts_loglik(mexschur.ts_model(acf), x)
    >>> bool(np.isclose(ll, -(97 * np.log(2 * np.pi) + np.linalg.slogdet(S)[1] + x[o] @ np.linalg.solve(S, x[o])) / 2))
    True
    >>> lags = np.stack([0.5 ** k * np.array([[1.0, 0.3], [0.3, 1.0]]) for k in range(100)], axis=2)
    >>> J = mexschur.ts_model(lags)                          # lags[a, b, k] = cov(x_a(t+k), x_b(t))
    >>> ll2, _ = mexschur.ts_loglik(J, np.ones((100, 2)))
    >>> J.d, bool(np.isfinite(ll2))
    (2, True)
    """
    caller = "ts_loglik"
    m = _model(M, caller)
    if _joint(M):
        _no_mask(M, mask, caller)
        e = _joint_data(M, x, mu, caller)[0]
        ll, grad = m.loglik(e, _joint_dmu(M, dmu, caller))
        return np.float64(ll), grad
    e = _data_minus_mean(M, x, mu, caller, missing=True)
    ll, grad = m.loglik(e, _mean_derivatives(M, dmu, caller), caller, _mask(mask, e, caller))
    return np.float64(ll), grad


def ts_fisher(M, dmu=None, k=1, *, mask=None):
    """Fisher information of the model in theta (p-by-p), for k series:

        F[i, j] = k (tr(inv(Sigma) S_i inv(Sigma) S_j)/2 + dmu[:, i]' inv(Sigma) dmu[:, j]).

    >>> import numpy as np, mexschur
    >>> acf = 0.5 ** np.arange(30); M = mexschur.ts_model(2 * acf, acf[:, None])  # scale theta = 2
    >>> bool(np.isclose(mexschur.ts_fisher(M)[0, 0], 30 / (2 * 2 ** 2)))     # N / (2 theta^2)
    True
    """
    caller = "ts_fisher"
    m = _model(M, caller)
    if (isinstance(k, bool) or not isinstance(k, (int, float, np.integer, np.floating))
            or not k >= 1 or k != int(k) or k >= 2**32):
        raise ValueError(f"{caller}: k, the number of series, must be a positive integer")
    if _joint(M):
        _no_mask(M, mask, caller)
        return m.fisher_with_mean(_joint_dmu(M, dmu, caller), int(k))
    if mask is not None:
        cols = np.shape(mask)[1] if np.ndim(mask) == 2 else 1
        mask = _mask(mask, np.zeros((M.N, cols)), caller)
        if cols > 1 and k not in (1, cols):
            raise ValueError(f"{caller}: k must be 1 or the number of columns of the mask ({cols})")
    return m.fisher(_mean_derivatives(M, dmu, caller), int(k), caller, mask)


def ts_hessian(M, x, mu=None, dmu=None, d2mu=None):
    """Hessian of ts_loglik in theta (p-by-p); the model needs d2acf (for p > 0).

    Arguments as ts_loglik; d2mu (N-by-p-by-p) the second derivatives of the
    mean. A model of p = 0 parameters gives the 0-by-0 Hessian.

    >>> import numpy as np, mexschur
    >>> a = 0.5 ** np.arange(20)
    >>> M = mexschur.ts_model(2 * a, a[:, None], np.zeros((20, 1, 1)))    # Sigma = theta * A
    >>> x = np.random.default_rng(1).standard_normal(20)
    >>> H = mexschur.ts_hessian(M, x)
    >>> A = a[np.abs(np.subtract.outer(np.arange(20), np.arange(20)))]
    >>> bool(np.isclose(H[0, 0], 20 / (2 * 4) - x @ np.linalg.solve(A, x) / 8))
    True
    """
    caller = "ts_hessian"
    m = _model(M, caller)
    if _joint(M):
        raise ValueError(f"{caller}: the Hessian is taken for one series only (ts_fisher gives the "
                         "expected information of several)")
    e = _data_minus_mean(M, x, mu, caller, missing=True)
    if not _core._all_finite(e):
        raise ValueError(f"{caller}: the Hessian is not available for series with missing values "
                         "(ts_fisher gives the expected information)")
    dmu = _mean_derivatives(M, dmu, caller)
    p = M.p
    if p == 0:
        return np.zeros((0, 0))
    if not m.has_second:
        raise ValueError(f"{caller}: the model has no second derivatives: build it with "
                         "ts_model(acf, dacf, d2acf)")
    if d2mu is not None and np.size(d2mu) > 0:
        d2mu = _check_data(d2mu, "d2mu", caller, M.N)
        if d2mu.ndim == 1 and p == 1:
            d2mu = d2mu.reshape(M.N, 1, 1, order="F")
        if d2mu.ndim != 3 or d2mu.shape[1:] != (p, p):
            raise ValueError(f"{caller}: d2mu must be N-by-{p}-by-{p}")
    else:
        d2mu = None
    return m.hessian(e, dmu, d2mu, caller)


def ts_forecast(M, x, acf_ahead, mu=None, *, mask=None):
    """Forecasts of the next h values of stationary series and their error variances.

    For M = ts_model(acf) of N values, x of N values (or N-by-k) and the
    autocovariance acf_ahead at lags N .. N+h-1, returns (f, v): f the
    conditional means (h values, or h-by-k) and v the error variances (h
    values). mu: None (zero), a scalar (the mean of every value), N values
    (the mean of the observed values; the future mean is then zero and f
    the forecast of the deviations, to which the caller adds the future
    mean) or N+h values (the observed and the future means).

    >>> import numpy as np, mexschur
    >>> phi, N = 0.8, 50; acf = mexschur.acf("ar1", [phi, 1.0], N + 3)
    >>> M = mexschur.ts_model(acf[:N]); x = np.random.default_rng(2).standard_normal(N)
    >>> f, v = mexschur.ts_forecast(M, x, acf[N:])
    >>> np.allclose(f, phi ** np.arange(1, 4) * x[-1])
    True

    With gaps (NaN in x, or mask=), it returns (f, v, xf, vf): the forecasts
    given the observed values, xf x with each missing value replaced by its
    interpolation (the conditional mean given all observed values) and vf
    the error variances (0 at observed values); v and vf have k columns when
    the series of x (N-by-k) miss different values. acf_ahead may then be
    None (the interpolations only). Several series jointly: x (N, d) or (N,
    d, k), acf_ahead (d, d, h), f (h, d) or (h, d, k), v (d, d, h).

    >>> x[20:23] = np.nan
    >>> f, v, xf, vf = mexschur.ts_forecast(M, x, acf[N:])
    >>> bool(np.all(vf[20:23] > 0)), bool(np.all(vf[:20] == 0))
    (True, True)
    """
    caller = "ts_forecast"
    m = _model(M, caller)
    if _joint(M):
        _no_mask(M, mask, caller)
        ahead = np.asarray(acf_ahead)
        if ahead.dtype.kind not in "fiu" or ahead.ndim != 3 or ahead.shape[:2] != (M.d, M.d) \
                or ahead.shape[2] == 0 or not np.all(np.isfinite(ahead)):
            raise ValueError(f"{caller}: acf_ahead must be a real finite d-by-d-by-h array "
                             f"(d = {M.d}), the lags N .. N+h-1")
        h = ahead.shape[2]
        e, future, many = _joint_data(M, x, mu, caller, h)
        f, V = m.forecast(e, np.asfortranarray(ahead, dtype=np.float64))
        f = f + future[:, :, None]
        return (f if many else f[:, :, 0]), V
    N = M.N
    x = _series(x, caller, N, missing=True)
    mask = _mask(mask, x, caller)
    gaps = mask is not None or not _core._all_finite(x)
    if gaps and (acf_ahead is None or np.size(acf_ahead) == 0):
        acf_ahead = np.zeros(0)          # the interpolations only
    else:
        acf_ahead = _vector(acf_ahead, "acf_ahead", caller, "vector (lags N .. N+h-1)")
    h = acf_ahead.size
    future, grid = 0.0, 0.0
    if mu is None or np.size(mu) == 0:
        e = x
    elif np.size(mu) == 1:
        future = grid = float(_check_data(mu, "mu", caller, 1).reshape(1)[0])
        e = x - future
    else:
        if np.ndim(mu) > 1 and max(np.shape(mu)) != np.size(mu) or np.size(mu) not in (N, N + h):
            raise ValueError(f"{caller}: mu must have {N} rows (N, the observed values) or "
                             f"{N + h} (N+h, with the future ones), not {np.size(mu)}")
        mu = _check_data(np.ravel(mu), "mu", caller, np.size(mu))
        if mu.size == N + h:
            future = mu[N:] if x.ndim == 1 else mu[N:, None]
        grid = mu[:N] if x.ndim == 1 else mu[:N, None]
        e = x - grid
    got = m.forecast(e, acf_ahead, caller, mask)
    if len(got) == 2:
        f, v = got
        f = f.reshape(h) if x.ndim == 1 else f
        return np.add(f, future, out=f), v
    f, v, xf, vf, same = got
    if same:
        v, vf = v[:, 0], vf[:, 0]
    if x.ndim == 1:
        f, xf = f[:, 0], xf[:, 0]
        v, vf = v.reshape(h) if v.ndim == 2 else v, vf.reshape(N) if vf.ndim == 2 else vf
    observed = ~np.isnan(x) if mask is None else np.broadcast_to(
        (mask != 0) if mask.ndim == x.ndim else (mask != 0)[:, None], x.shape)
    xf = np.where(observed, x, xf + grid)
    return f + future, v, xf, vf


def ts_solve(M, b, *, mask=None):
    """inv(Sigma) b (b: N values or N-by-k), refined, O(N log N) per column.

    With NaN in b (or mask=): inv(Sigma_oo) b[o] at the observed rows o of
    each column, 0 at the missing ones. Several series jointly: b (N, d) or
    (N, d, k), the joint covariance's solve.

    >>> import numpy as np, mexschur
    >>> acf = 0.9 ** np.arange(40); M = mexschur.ts_model(acf)
    >>> S = acf[np.abs(np.subtract.outer(np.arange(40), np.arange(40)))]
    >>> np.allclose(mexschur.ts_solve(M, np.ones(40)), np.linalg.solve(S, np.ones(40)))
    True
    """
    caller = "ts_solve"
    m = _model(M, caller)
    if _joint(M):
        _no_mask(M, mask, caller)
        e, _, many = _joint_data(M, b, None, caller)
        z = np.stack([m.solve(np.asfortranarray(e[:, :, c])) for c in range(e.shape[2])], axis=2)
        return z if many else z[:, :, 0]
    b = _check_data(b, "b", caller, M.N, missing=True)
    if b.ndim > 2:
        raise ValueError(f"{caller}: b must be N-by-k")
    return m.solve(b, caller, _mask(mask, b, caller))
