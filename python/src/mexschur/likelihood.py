"""Exact Gaussian likelihood of stationary series: log-likelihood, gradient,
Fisher information, Hessian, forecasts and solves from one model built
once (ts_model). The counterpart of the Octave layer likelihood/ts_*.m, the
same algorithm step for step: inv(Sigma) e_0 from gen_fastterms, refined
by Gohberg-Semencul solves with FFT products; the log-determinant by the
Levinson step-down; the traces from rank-3 displacement generators of
inv(Sigma) S_i. numpy's FFT rounds differently from Octave's FFTW: the
results agree with Octave's to within the accuracy stated in ts_model."""

import time

import numpy as np

from .covariance import gen_fastterms_inputs, gen_predict_inputs

EPS = np.finfo(float).eps

__all__ = ["TSModel", "ts_model", "ts_loglik", "ts_fisher", "ts_hessian", "ts_forecast",
           "ts_solve"]


def _modules():
    import mexschur
    return mexschur


def _check_data(v, name, caller, rows):
    """v as a float array whose first axis has `rows` values (a vector of
    `rows` values: 1-D); real and finite."""
    a = np.asarray(v)
    if a.dtype.kind not in "fiub" or (hasattr(v, "tocsr") and hasattr(v, "nnz")):
        raise TypeError(f"{caller}: {name} must be a real numeric array")
    a = a.astype(float)
    if a.ndim == 0:
        a = a.reshape(1)
    if a.ndim == 2 and 1 in a.shape and a.size == rows:
        a = a.ravel()
    if a.shape[0] != rows:
        raise ValueError(f"{caller}: {name} must have {rows} rows (one per value of the "
                         f"series), not {a.shape[0]}")
    if not np.all(np.isfinite(a)):
        raise ValueError(f"{caller}: {name} must not contain NaN or Inf")
    return a


def _fft_size(N):
    return max(2, 1 << int(np.ceil(np.log2(2 * N - 1))) if N > 1 else 2)


def _circulant(acf, n):
    """FFT of the circulant embedding of toeplitz(acf), column by column."""
    N0 = acf.shape[0]
    c = np.concatenate([acf, np.zeros((n - 2 * N0 + 1,) + acf.shape[1:]), acf[:0:-1]], axis=0)
    return np.fft.fft(c, n, axis=0)


def _col(C, u):
    """One column C of transforms, shaped to multiply the transforms of u
    (1-D: one vector; 2-D: vectors as columns)."""
    C = C.reshape(C.shape[0], -1)
    return C[:, 0] if u.ndim == 1 else C


def _toeplitz_times(C, u):
    """toeplitz(acf) u from C = _circulant(acf, n): C one column (or, for a
    2-D u, as many columns as u)."""
    z = np.fft.ifft(_col(C, u) * np.fft.fft(u, C.shape[0], axis=0), axis=0)
    return z[:u.shape[0]].real


class TSModel:
    """What the likelihood functions need of one covariance model (ts_model)."""

    def _set_first_column(self, x):
        # The Gohberg-Semencul data of inv(Sigma) from its first column x.
        self.x = x
        self.x0 = x[0]
        self.y = np.r_[0.0, x[:0:-1]]
        self.X = np.fft.fft(self.x, self.n)
        self.Y = np.fft.fft(self.y, self.n)

    def inverse_times(self, b):
        """inv(Sigma) b by the Gohberg-Semencul formula (one solve, no refinement)."""
        B = np.fft.fft(b, self.n, axis=0)
        N = self.N

        def upper(V, U):
            return np.fft.ifft(np.conj(_col(V, U)) * U, axis=0)[:N].real

        def lower(V, u):
            return np.fft.ifft(_col(V, u) * np.fft.fft(u, V.shape[0], axis=0), axis=0)[:N].real

        return (lower(self.X, upper(self.X, B)) - lower(self.Y, upper(self.Y, B))) / self.x0

    def refined_solve(self, b, steps=2):
        """inv(Sigma) b and up to `steps` steps of iterative refinement, fewer
        once a step changes no column by more than its rounding."""
        z = self.inverse_times(b)
        for _ in range(steps):
            dz = self.inverse_times(b - _toeplitz_times(self.C, z))
            z = z + dz
            if np.all(np.max(np.abs(dz), axis=0) <= EPS * np.max(np.abs(z), axis=0)):
                break  # converged in every column
        return z

    def __repr__(self):
        return f"TSModel(N={self.N}, p={self.p}, logdet={self.logdet!r})"


def _stepdown(x):
    """ln det Sigma by the Levinson step-down from x = inv(Sigma) e_0; the
    first order whose prediction error variance is not positive (0: none)."""
    N = x.size
    variance = 1 / x[0]
    if not (variance > 0) or not np.isfinite(variance):
        return np.nan, N - 1, variance
    total = np.log(variance)
    a = x / x[0]  # a new array: x stays
    for j in range(N - 1, 0, -1):
        k = a[j]
        shrink = 1 - k * k
        if not shrink > 0:
            return np.nan, j - 1, variance / shrink
        a[:j] = (a[:j] - k * a[j:0:-1]) / shrink  # entries past j are not read again
        variance = variance / shrink
        total = total + np.log(variance)
    return total, 0, variance


class _ProductGenerator:
    """Displacement generator (rank 3) of inv(Sigma) S after taking out
    alpha Sigma, S = toeplitz(s): trace and the data of the pair traces."""

    def __init__(self, M, s):
        N, n = M.N, M.n
        self.alpha = s[0] / M.acf[0]
        st = s - self.alpha * M.acf
        st[0] = 0.0
        q = M.inverse_times(np.r_[st[1:N], 0.0])
        q = np.r_[0.0, q[:N - 1]]
        Ct = _circulant(st, n)
        xy = _toeplitz_times(Ct, np.column_stack([M.x, M.y])) / M.x0
        self.U = np.column_stack([M.x, M.y, q])
        self.V = np.column_stack([xy[:, 0], -(xy[:, 1] + np.r_[0.0, st[:0:-1]]), np.r_[1.0, np.zeros(N - 1)]])
        self.weights = np.arange(N, 0, -1, dtype=float)
        self.trace_rest = np.sum(self.weights * np.sum(self.U * self.V, axis=1))
        self.trace = self.alpha * N + self.trace_rest
        self.n = n
        self.split = None

    def split_data(self, N, n):
        """What the FFT pair traces read (built once, when the Fisher traces
        are asked for): U, V split for accurate FFT products (_split), and
        the correlations of U[:, k] and V[:, k] at lags d >= 0 (R) and d <= 0
        (Rneg), R[d, k] = sum_t U[t, k] V[t+d, k], Rneg[d, k] = sum_t V[t, k]
        U[t+d, k], split as well: R0 = R[0, :], Rplus[k] = (0, R[1:N, k]),
        Rminus[k] = (0, Rneg[1:N, k])."""
        if self.split is None:
            Us, Vs = _split(self.U, n), _split(self.V, n)
            R0, Rplus, Rminus = np.zeros(3), [], []
            for k in range(3):
                R = _split_product(Us[k], Vs[k], N, "corr")
                Rneg = _split_product(Vs[k], Us[k], N, "corr")
                R0[k] = R[0]
                Rplus.append(_split(np.r_[0.0, R[1:N]], n)[0])
                Rminus.append(_split(np.r_[0.0, Rneg[1:N]], n)[0])
            self.split = {"Us": Us, "Vs": Vs, "R0": R0, "Rplus": Rplus, "Rminus": Rminus}
        return self.split


class _Split:
    """One vector v split into its head h (the indices of a few large
    entries) and its tail (v without them), with the tail's transform."""

    def __init__(self, v, n):
        self.v = v
        h = np.flatnonzero(np.abs(v) > 2.0 ** -20 * np.max(np.abs(v)))
        self.h = h if h.size <= 64 else h[:0]
        self.tail = v.copy()
        self.tail[self.h] = 0.0
        self.hat = np.fft.fft(self.tail, n)


def _split(V, n):
    """The columns of V (or the vector V), each split into its head, the
    entries with |v| > 2^-20 max|v| when there are at most 64 of them (else
    none), and the rest (_Split). An FFT product rounds normwise, to eps
    times the norms of its inputs in every output; multiplying the head
    directly (64 vector steps at most) leaves that rounding relative to the
    small tail only. This makes sparse or fast-decaying generators (x =
    inv(Sigma) e_0 of a near-unit-root AR(1) has two large entries, e_0 has
    one) as accurate as direct convolution."""
    V = V.reshape(V.shape[0], -1)
    return [_Split(np.ascontiguousarray(V[:, k]), n) for k in range(V.shape[1])]


def _split_product(a, b, N, kind):
    """Linear convolution ("conv": z[t] = sum_i a[i] b[t-i]) or correlation
    ("corr": z[e] = sum_t a[t] b[t+e]) of two split vectors, entries 0 ..
    N-1: the tails meet in one FFT product; each head multiplies the other
    vector directly (a's head all of b, b's head a's tail), O(N) per entry."""
    if kind == "conv":
        z = np.fft.ifft(a.hat * b.hat).real[:N]
        for i in a.h:
            z[i:] += a.v[i] * b.v[:N - i]
        for j in b.h:
            z[j:] += b.v[j] * a.tail[:N - j]
    else:
        z = np.fft.ifft(np.conj(a.hat) * b.hat).real[:N]
        for i in a.h:
            z[:N - i] += a.v[i] * b.v[i:]
        for j in b.h:
            z[:j + 1] += b.v[j] * a.tail[j::-1]
    return z


def _trace_pair(gi, gj, N, direct=False):
    """tr(inv(Sigma) S_i inv(Sigma) S_j) from the two product generators:
    the generators' columns convolved by FFT with the large entries of every
    vector multiplied directly (_split), or directly (np.convolve, O(N^2))."""
    w = gi.weights
    lags = np.arange(1, N, dtype=float)
    t = 0.0
    if direct:
        for l in range(3):
            c, d = gj.U[:, l], gj.V[:, l]
            Rcd = np.convolve(c[::-1], d)  # lag e at index N - 1 + e
            Rplus = np.r_[0.0, Rcd[N:2 * N - 1]]
            Rminus = np.r_[0.0, Rcd[N - 2::-1]] if N > 1 else np.zeros(1)
            for k in range(3):
                a, b = gi.U[:, k], gi.V[:, k]
                first = (a * np.convolve(Rplus, b)[:N] + b * np.convolve(Rminus, a)[:N]
                         + a * b * Rcd[N - 1])
                Rad = np.convolve(a[::-1], d)
                Rbc = np.convolve(b[::-1], c)
                t = t + np.sum(w * first) - np.sum(lags * Rad[N - 1 + 1:2 * N - 1] * Rbc[N:2 * N - 1])
        return t + gi.alpha * gj.alpha * N + gi.alpha * gj.trace_rest + gj.alpha * gi.trace_rest
    si, sj = gi.split_data(N, gi.n), gj.split_data(N, gj.n)
    for l in range(3):
        for k in range(3):
            t1 = _split_product(si["Vs"][k], sj["Rplus"][l], N, "conv")
            t2 = _split_product(si["Us"][k], sj["Rminus"][l], N, "conv")
            first = gi.U[:, k] * t1 + gi.V[:, k] * (t2 + gi.U[:, k] * sj["R0"][l])
            Rad = _split_product(si["Us"][k], sj["Vs"][l], N, "corr")
            Rbc = _split_product(si["Vs"][k], sj["Us"][l], N, "corr")
            t = t + np.sum(w * first) - np.sum(lags * Rad[1:N] * Rbc[1:N])
    return t + gi.alpha * gj.alpha * N + gi.alpha * gj.trace_rest + gj.alpha * gi.trace_rest


def _fisher_traces(M):
    """T[i, j] = tr(inv(Sigma) S_i inv(Sigma) S_j) from the model's product
    generators: computed when ts_fisher or ts_hessian first asks (then kept
    in the model), so that a log-likelihood and gradient alone do not pay
    for the p (p+1) / 2 pairs."""
    if M.trace2 is None:
        T = np.zeros((M.p, M.p))
        for i in range(M.p):
            for j in range(i, M.p):
                T[i, j] = T[j, i] = _trace_pair(M.generators[i], M.generators[j], M.N,
                                                M.convolution == "direct")
        M.trace2 = T
    return M.trace2


def ts_model(acf, dacf=None, d2acf=None, convolution="fft"):
    """Stationary Gaussian covariance model, computed once for the other ts_ functions.

    Sigma = toeplitz(acf) (N values, lags 0 .. N-1) with derivatives
    S_i = toeplitz(dacf[:, i]) in p parameters (dacf N-by-p, default none)
    and, for ts_hessian, S_ij = toeplitz(d2acf[:, i, j]). Sigma is never
    formed: one gen_fastterms call gives inv(Sigma) e_0 (up to three
    refinement steps follow, Gohberg-Semencul solves with FFT products,
    fewer once a step changes it by less than its rounding), the Levinson
    step-down gives ln det Sigma (and checks positive definiteness), the
    traces tr(inv(Sigma) S_i) come from rank-3 displacement generators in
    O(p N log N). The Fisher traces tr(inv(Sigma) S_i inv(Sigma) S_j) come
    from the same generators when ts_fisher or ts_hessian first asks for
    them (kept in the model after that): O(p^2 N log N) by FFT, with the
    large entries of every generator column and correlation (|v| > 2^-20
    max|v|, at most 64) multiplied directly and only the rest through the
    FFT, or with convolution="direct" in O(p^2 N^2). The model records the
    seconds of its module call and step-down (M.seconds).

    The Octave ts_model's options 'path' and 'crossover' (its superfast
    route through the toeplitz_terms module for large N) are not offered:
    the package binds the twelve step modules only, so this is always the
    gen_fastterms and step-down route (the Octave 'schur' route).

    Accuracy (as the Octave ts_model, the same algorithm; relative errors
    against 60-digit values, N = 50 .. 400, python/tests/test_likelihood.py):
    log-likelihood and gradient within about 10 times dense Cholesky's
    error on AR(1), fGn and Gaussian-kernel covariances up to cond(Sigma) =
    1e12; the Fisher information by FFT as by direct convolution within
    10 times Cholesky's error or 10 N eps (AR(1) phi = 0.9999, N = 300:
    1e-13; phi = 0.999999, N = 400: 6e-14) up to cond 7.5e8, and 5e-7 at
    cond 1e12, where the Gohberg-Semencul inverse itself is the limit.

    Raises ValueError "the autocovariance is not positive definite".

    >>> import numpy as np, mexschur
    >>> N, phi = 200, 0.7; k = np.arange(N)
    >>> acf = phi ** k / (1 - phi ** 2)
    >>> dacf = k * phi ** np.maximum(k - 1, 0) / (1 - phi ** 2) + 2 * phi ** (k + 1) / (1 - phi ** 2) ** 2
    >>> M = mexschur.ts_model(acf, dacf[:, None])
    >>> x = np.random.default_rng(0).standard_normal(N)
    >>> ll, grad = mexschur.ts_loglik(M, x)
    >>> S = acf[np.abs(np.subtract.outer(k, k))]
    >>> bool(np.isclose(ll, -(N * np.log(2 * np.pi) + np.linalg.slogdet(S)[1] + x @ np.linalg.solve(S, x)) / 2))
    True
    """
    caller = "ts_model"
    if convolution not in ("fft", "direct"):
        raise ValueError(f"{caller}: convolution must be 'fft' or 'direct'")
    a = np.asarray(acf)
    if a.size == 0 or (a.ndim > 1 and max(a.shape) != a.size):
        raise ValueError(f"{caller}: acf must be a nonempty real vector")
    acf = _check_data(a.ravel() if a.dtype.kind in "fiub" else a, "acf", caller, a.size)
    N = acf.size
    if not acf[0] > 0:
        raise ValueError(f"{caller}: acf[0] is the variance and must be positive, not {acf[0]:g}")
    dacf = np.zeros((N, 0)) if dacf is None else _check_data(dacf, "dacf", caller, N)
    if dacf.ndim == 1:
        dacf = dacf[:, None]
    if dacf.ndim > 2:
        raise ValueError(f"{caller}: dacf must be N-by-p")
    p = dacf.shape[1]
    have_second = d2acf is not None
    if have_second:
        d2acf = _check_data(d2acf, "d2acf", caller, N)
        if d2acf.ndim == 1 and p == 1:
            d2acf = d2acf[:, None, None]
        if d2acf.ndim != 3 or d2acf.shape[1:] != (p, p):
            raise ValueError(f"{caller}: d2acf must be N-by-{p}-by-{p} (p = {p} parameters in dacf)")

    M = TSModel()
    M.N, M.p, M.acf, M.convolution = N, p, acf, convolution
    M.seconds = {}
    M.n = _fft_size(N)
    M.C = _circulant(acf, M.n)

    started = time.perf_counter()
    G, e1 = gen_fastterms_inputs(acf)
    w = _modules().gen_fastterms(G, e1)[4]
    M.seconds["module"] = time.perf_counter() - started
    x = -w
    for _ in range(3):
        if not np.all(np.isfinite(x)) or not x[0] > 0:
            break
        M._set_first_column(x)
        dx = M.inverse_times(e1 - _toeplitz_times(M.C, x))
        x = x + dx
        if np.max(np.abs(dx)) <= EPS * np.max(np.abs(x)):
            break  # converged: further steps change x by less than its rounding
    if not np.all(np.isfinite(x)) or not x[0] > 0:
        raise ValueError(f"{caller}: the autocovariance is not positive definite (a leading "
                         "minor of Sigma is zero or negative)")
    M._set_first_column(x)
    residual = np.max(np.abs(e1 - _toeplitz_times(M.C, x)))
    if not residual <= 1e-6 * 2 * np.sum(np.abs(acf)) * np.max(np.abs(x)):
        raise ValueError(f"{caller}: the autocovariance is not positive definite or numerically "
                         f"singular (residual {residual:g})")
    started = time.perf_counter()
    M.logdet, order, variance = _stepdown(x)
    M.seconds["stepdown"] = time.perf_counter() - started
    if order > 0 or not np.isfinite(M.logdet):
        raise ValueError(f"{caller}: the autocovariance is not positive definite (prediction "
                         f"error variance {variance:g} at order {order})")

    M.dacf = dacf
    M.dC = _circulant(dacf, M.n)
    M.generators = [_ProductGenerator(M, dacf[:, i].copy()) for i in range(p)]
    M.trace = np.array([g.trace for g in M.generators])
    M.trace2 = None  # the Fisher traces, from _fisher_traces when asked for
    M.has_second = have_second
    M.trace_second = np.zeros((p, p))
    M.d2C = None
    if have_second:
        M.d2C = _circulant(d2acf.reshape(N, p * p, order="F"), M.n)
        for i in range(p):
            for j in range(i, p):
                g = _ProductGenerator(M, (d2acf[:, i, j] + d2acf[:, j, i]) / 2)
                M.trace_second[i, j] = M.trace_second[j, i] = g.trace
    return M


def _check_model(M, caller):
    if not isinstance(M, TSModel):
        raise TypeError(f"{caller}: the first input must be a model from ts_model")


def _series(x, caller, N):
    x = _check_data(x, "x", caller, N)
    if x.ndim == 1:
        x = x[:, None]
    if x.ndim > 2 or x.shape[1] < 1:
        raise ValueError(f"{caller}: x must be N-by-k (k >= 1 series as columns)")
    return x


def _mean_args(M, x, mu, dmu, caller):
    _check_model(M, caller)
    N = M.N
    x = _series(x, caller, N)
    if mu is None or np.size(mu) == 0:
        mu = np.zeros(N)
    elif np.size(mu) == 1 and N > 1:
        mu = _check_data(mu, "mu", caller, 1).ravel()[0] * np.ones(N)
    else:
        mu = _check_data(mu, "mu", caller, N)
        if mu.ndim != 1:
            raise ValueError(f"{caller}: mu must be a scalar or a vector of N values")
    if dmu is None or np.size(dmu) == 0:
        dmu = np.zeros((N, M.p))
    else:
        dmu = _check_data(dmu, "dmu", caller, N)
        if dmu.ndim == 1:
            dmu = dmu[:, None]
        if dmu.ndim > 2 or dmu.shape[1] != M.p:
            raise ValueError(f"{caller}: dmu must be N-by-{M.p} (one column per parameter of "
                             "the model)")
    return x - mu[:, None], dmu


def ts_loglik(M, x, mu=None, dmu=None):
    """Exact Gaussian log-likelihood of stationary series and its gradient.

    For the model M = ts_model(acf, dacf) and x of N values (or N-by-k: k
    independent series as columns), each with mean mu (None: zero; a
    scalar; or N values) and covariance Sigma, returns (ll, grad):

        ll      = sum over the series of -(N ln(2 pi) + ln det Sigma + e' inv(Sigma) e)/2
        grad[i] = sum of (-tr(inv(Sigma) S_i) + r' S_i r)/2 + dmu[:, i]' r,  r = inv(Sigma) e

    with e = x - mu; dmu (N-by-p) is the derivative of the mean. One refined
    O(N log N) solve per series.

    >>> import numpy as np, mexschur
    >>> M = mexschur.ts_model(0.5 ** np.arange(50))
    >>> ll, grad = mexschur.ts_loglik(M, np.zeros(50))
    >>> bool(np.isclose(ll, -(50 * np.log(2 * np.pi) + M.logdet) / 2)), grad.shape
    (True, (0,))
    """
    caller = "ts_loglik"
    e, dmu = _mean_args(M, x, mu, dmu, caller)
    k = e.shape[1]
    r = M.refined_solve(e, 2)
    ll = -(k * (M.N * np.log(2 * np.pi) + M.logdet) + np.sum(e * r)) / 2
    grad = np.zeros(M.p)
    for i in range(M.p):
        Sr = _toeplitz_times(M.dC[:, i:i + 1], r)
        grad[i] = (-k * M.trace[i] + np.sum(r * Sr)) / 2 + np.sum(dmu[:, i] @ r)
    return ll, grad


def ts_fisher(M, dmu=None, k=1):
    """Fisher information of the model in theta (p-by-p), for k series:

        F[i, j] = k (tr(inv(Sigma) S_i inv(Sigma) S_j)/2 + dmu[:, i]' inv(Sigma) dmu[:, j]).

    >>> import numpy as np, mexschur
    >>> acf = 0.5 ** np.arange(30); M = mexschur.ts_model(2 * acf, acf[:, None])  # scale theta = 2
    >>> bool(np.isclose(mexschur.ts_fisher(M)[0, 0], 30 / (2 * 2 ** 2)))     # N / (2 theta^2)
    True
    """
    caller = "ts_fisher"
    _check_model(M, caller)
    if isinstance(k, bool) or not np.isscalar(k) or not np.isreal(k) or k < 1 or k != int(k):
        raise ValueError(f"{caller}: k, the number of series, must be a positive integer")
    F = _fisher_traces(M) / 2
    if dmu is not None and np.size(dmu) > 0:
        dmu = _check_data(dmu, "dmu", caller, M.N)
        if dmu.ndim == 1:
            dmu = dmu[:, None]
        if dmu.ndim > 2 or dmu.shape[1] != M.p:
            raise ValueError(f"{caller}: dmu must be N-by-{M.p} (one column per parameter of "
                             "the model)")
        F = F + dmu.T @ M.refined_solve(dmu, 2)
    return k * (F + F.T) / 2


def ts_hessian(M, x, mu=None, dmu=None, d2mu=None):
    """Hessian of ts_loglik in theta (p-by-p); the model needs d2acf.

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
    e, dmu = _mean_args(M, x, mu, dmu, caller)
    if not M.has_second:
        raise ValueError(f"{caller}: the model has no second derivatives: build it with "
                         "ts_model(acf, dacf, d2acf)")
    p, N = M.p, M.N
    if d2mu is None or np.size(d2mu) == 0:
        d2mu = np.zeros((N, p, p))
    else:
        d2mu = _check_data(d2mu, "d2mu", caller, N)
        if d2mu.ndim != 3 or d2mu.shape[1:] != (p, p):
            raise ValueError(f"{caller}: d2mu must be N-by-{p}-by-{p}")
    k = e.shape[1]
    r = M.refined_solve(e, 2)
    SR = [_toeplitz_times(M.dC[:, i:i + 1], r) for i in range(p)]
    Z = [M.refined_solve(SR[i], 2) for i in range(p)]
    Pd = M.refined_solve(dmu, 2)
    T = _fisher_traces(M)
    H = np.zeros((p, p))
    for i in range(p):
        for j in range(p):
            Sij_r = _toeplitz_times(M.d2C[:, i + j * p:i + j * p + 1], r)
            H[i, j] = (k * (-M.trace_second[i, j] + T[i, j]) / 2
                       + np.sum(r * Sij_r) / 2 - np.sum(SR[i] * Z[j])
                       - np.sum(dmu[:, j] @ Z[i]) - np.sum(dmu[:, i] @ Z[j])
                       - k * (dmu[:, i] @ Pd[:, j]) + np.sum(d2mu[:, i, j] @ r))
    return (H + H.T) / 2


def ts_forecast(M, x, acf_ahead, mu=None):
    """Forecasts of the next h values of stationary series and their error variances.

    For M = ts_model(acf) of N values, x of N values (or N-by-k) and the
    autocovariance acf_ahead at lags N .. N+h-1, returns (f, v): f the
    conditional means (h values, or h-by-k) and v the error variances (h
    values), by one gen_predict call per series. mu: None, a scalar or N+h
    values (observed and future means). gen_predict_proper: 10 to 700 times
    more accurate than gen_predict on near-unit-root AR(1) and long memory.

    >>> import numpy as np, mexschur
    >>> phi, N = 0.8, 50; acf = phi ** np.arange(N + 3) / (1 - phi ** 2)
    >>> M = mexschur.ts_model(acf[:N]); x = np.random.default_rng(2).standard_normal(N)
    >>> f, v = mexschur.ts_forecast(M, x, acf[N:])
    >>> np.allclose(f, phi ** np.arange(1, 4) * x[-1])
    True
    """
    caller = "ts_forecast"
    _check_model(M, caller)
    a = np.asarray(acf_ahead)
    if a.size == 0 or (a.ndim > 1 and max(a.shape) != a.size):
        raise ValueError(f"{caller}: acf_ahead must be a nonempty vector (lags N .. N+h-1)")
    acf_ahead = _check_data(a.ravel() if a.dtype.kind in "fiub" else a, "acf_ahead", caller,
                            a.size)
    N, h = M.N, acf_ahead.size
    if mu is None or np.size(mu) == 0:
        mu = np.zeros(N + h)
    elif np.size(mu) == 1:
        mu = _check_data(mu, "mu", caller, 1).ravel()[0] * np.ones(N + h)
    else:
        mu = _check_data(np.ravel(mu), "mu", caller, N + h)
    one_series = np.ndim(x) == 1
    x = _series(x, caller, N)
    acf = np.r_[M.acf, acf_ahead]
    f = np.zeros((h, x.shape[1]))
    mexschur = _modules()
    for c in range(x.shape[1]):
        G, rows = gen_predict_inputs(acf, x[:, c] - mu[:N], h)
        r1, r2 = mexschur.gen_predict_proper(G, rows)
        f[:, c] = mu[N:] - r1
    v = acf[0] - r2
    if not np.all(v > 0):
        bad = int(np.flatnonzero(~(v > 0))[0])
        raise ValueError(f"{caller}: an error variance is not positive ({np.min(v):g} at step "
                         f"{bad}): the covariance of the N+h values is not positive definite")
    return (f[:, 0] if one_series else f), v


def ts_solve(M, b):
    """inv(Sigma) b (b: N values or N-by-k), two refinement steps, O(N log N).

    >>> import numpy as np, mexschur
    >>> acf = 0.9 ** np.arange(40); M = mexschur.ts_model(acf)
    >>> S = acf[np.abs(np.subtract.outer(np.arange(40), np.arange(40)))]
    >>> np.allclose(mexschur.ts_solve(M, np.ones(40)), np.linalg.solve(S, np.ones(40)))
    True
    """
    _check_model(M, "ts_solve")
    b = _check_data(b, "b", "ts_solve", M.N)
    return M.refined_solve(b, 2)
