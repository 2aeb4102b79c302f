"""mexschur.Model (the C++ stationary model) from Python: its results against
dense numpy formulas on the matrix Sigma = toeplitz(acf) and its
derivatives, on both routes; pickling to the bit; the inputs it refuses,
with the messages of the MATLAB/Octave layer; the interpreter lock released
and calls from threads; memory that runs out.

Tolerance of the dense comparisons: |ours - dense| <= 10 N eps cond(Sigma)
times the size of the terms of each result (the sum of their absolute
values), a bound on the error of the dense computation itself, whichever
BLAS computes it."""

import gc
import os
import pickle
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

import mexschur
from mexschur import _core
from lock_probe import released_during

EPS = np.finfo(float).eps


def toeplitz(c):
    return c[np.abs(np.subtract.outer(np.arange(c.size), np.arange(c.size)))]


def ar1(N, phi):
    """AR(1) in (phi, sigma^2 = 1): acf, dacf (N-by-2), d2acf (N-by-2-by-2)."""
    k = np.arange(N, dtype=float)
    acf = phi ** k / (1 - phi ** 2)
    d1 = k * phi ** np.maximum(k - 1, 0) / (1 - phi ** 2) + 2 * phi ** (k + 1) / (1 - phi ** 2) ** 2
    d11 = (k * (k - 1) * phi ** np.maximum(k - 2, 0) / (1 - phi ** 2)
           + 4 * k * phi ** k / (1 - phi ** 2) ** 2
           + 2 * phi ** k * (1 + 3 * phi ** 2) / (1 - phi ** 2) ** 3)
    d2 = np.zeros((N, 2, 2))
    d2[:, 0, 0] = d11
    d2[:, 0, 1] = d2[:, 1, 0] = d1
    return acf, np.column_stack([d1, acf]), d2


def fgn(N, H):
    """Fractional Gaussian noise in (H, sigma^2 = 1), second derivatives included."""
    k = np.arange(N, dtype=float)

    def part(m, j):
        lags = np.abs(k + j)
        logs = np.where(lags > 0, 2 * np.log(np.maximum(lags, 1)), 0.0)
        return lags ** (2 * H) * logs ** m

    g = lambda m: (part(m, 1) - 2 * part(m, 0) + part(m, -1)) / 2
    d2 = np.zeros((N, 2, 2))
    d2[:, 0, 0] = g(2)
    d2[:, 0, 1] = d2[:, 1, 0] = g(1)
    return g(0), np.column_stack([g(1), g(0)]), d2


def gauss(N, nugget):
    """Gaussian kernel exp(-(h/3)^2/2) + nugget, parameters (scale, nugget)."""
    acf = np.exp(-0.5 * (np.arange(N) / 3.0) ** 2)
    dnug = np.r_[1.0, np.zeros(N - 1)]
    acf_n = acf + nugget * dnug
    return acf_n, np.column_stack([acf, dnug]), np.zeros((N, 2, 2))


# (name, covariance of n values as (acf, dacf, d2acf), N, Model keywords)
CASES = [
    ("AR(1) 0.9, N = 1", lambda n: ar1(n, 0.9), 1, {}),
    ("AR(1) 0.9, N = 2", lambda n: ar1(n, 0.9), 2, {}),
    ("AR(1) 0.5, N = 7", lambda n: ar1(n, 0.5), 7, {}),
    ("AR(1) 0.99, N = 300", lambda n: ar1(n, 0.99), 300, {}),
    ("AR(1) 0.9, N = 300, superfast path", lambda n: ar1(n, 0.9), 300, {"path": "superfast"}),
    ("AR(1) 0.9, N = 1500 (superfast)", lambda n: ar1(n, 0.9), 1500, {}),
    ("fGn 0.8, N = 200", lambda n: fgn(n, 0.8), 200, {}),
    ("fGn 0.8, N = 1100, schur path", lambda n: fgn(n, 0.8), 1100, {"path": "schur"}),
    ("Gaussian kernel + 1e-4, N = 100, direct", lambda n: gauss(n, 1e-4), 100,
     {"convolution": "direct"}),
]


def dense(acf, dacf, d2acf, x, mu, dmu, d2mu, C, acf0):
    """Every result of the layer from dense Sigma: (ll, grad, F, H, solve,
    forecast, variances), each with the size of its terms."""
    N, p = dacf.shape
    S = toeplitz(acf)
    Si = [toeplitz(d) for d in dacf.T]
    Sij = [[toeplitz(d2acf[:, i, j]) for j in range(p)] for i in range(p)]
    inv = np.linalg.inv(S)
    e = x - mu[:, None]
    r = inv @ e
    k = x.shape[1]
    logdet = np.linalg.slogdet(S)[1]
    quad = np.sum(e * r)
    ll = (-(k * (N * np.log(2 * np.pi) + logdet) + quad) / 2,
          k * (N * np.log(2 * np.pi) + abs(logdet)) + abs(quad))
    A = [inv @ B for B in Si]
    grad_terms = np.array([[-k * np.trace(A[i]), np.sum(r * (Si[i] @ r)), 2 * np.sum(dmu[:, i] @ r)]
                           for i in range(p)]).reshape(p, 3) / 2
    grad = (grad_terms.sum(axis=1), np.abs(grad_terms).sum(axis=1))
    Pd = inv @ dmu
    F = k * np.array([[np.sum(A[i] * A[j].T) / 2 + dmu[:, i] @ Pd[:, j] for j in range(p)]
                      for i in range(p)]).reshape(p, p)
    H = np.zeros((p, p))
    Hsize = np.zeros((p, p))
    for i in range(p):
        for j in range(p):
            terms = [k * np.sum(A[j] * A[i].T) / 2, -k * np.trace(inv @ Sij[i][j]) / 2,
                     -np.sum(r * (Si[j] @ (inv @ (Si[i] @ r)))), np.sum(r * (Sij[i][j] @ r)) / 2,
                     -np.sum(dmu[:, j] @ (inv @ (Si[i] @ r))), -np.sum(dmu[:, i] @ (inv @ (Si[j] @ r))),
                     -k * dmu[:, i] @ Pd[:, j], np.sum(d2mu[:, i, j] @ r)]
            H[i, j], Hsize[i, j] = sum(terms), sum(abs(t) for t in terms)
    B = inv @ C
    f = C.T @ r
    v = acf0 - np.einsum("ij,ij->j", C, B)
    return {"ll": ll, "grad": grad, "F": (F, np.abs(F)), "H": (H, Hsize),
            "solve": (r, np.abs(inv) @ np.abs(e)), "forecast": (f, np.abs(C.T) @ np.abs(r)),
            "v": (v, acf0 + np.einsum("ij,ij->j", np.abs(C), np.abs(B)))}


def near(got, want, size, bound):
    got, want = np.asarray(got, dtype=float), np.asarray(want, dtype=float)
    assert got.shape == want.shape
    return bool(np.all(np.abs(got - want) <= bound * np.maximum(size, np.max(size))))


@pytest.mark.parametrize("name,covariance,N,options", CASES, ids=[c[0] for c in CASES])
def test_against_dense_formulas(name, covariance, N, options):
    h = 4
    acf, dacf, d2acf = (a[:N] for a in covariance(N + h))
    full = covariance(N + h)[0]
    p = dacf.shape[1]
    rng = np.random.default_rng(N)
    x = rng.standard_normal((N, 3))
    mu = np.linspace(-0.5, 0.5, N)
    dmu = np.column_stack([np.ones(N), np.arange(N) / N])
    d2mu = np.zeros((N, p, p))
    d2mu[:, 0, 0] = np.cos(np.arange(N))
    # The covariances of the h future values with the N observed ones.
    C = np.array([[full[N + t - s] for t in range(h)] for s in range(N)])
    M = mexschur.Model(acf, dacf, d2acf, **options)
    want = dense(acf, dacf, d2acf, x, mu, dmu, d2mu, C, acf[0])
    bound = 10 * max(N, 2) * EPS * np.linalg.cond(toeplitz(acf))
    ll, grad = M.loglik(x, mu, dmu)
    assert near(ll, *want["ll"], bound), name
    assert near(grad, *want["grad"], bound), name
    assert near(M.fisher(dmu, 3), *want["F"], bound), name
    assert near(M.hessian(x, mu, dmu, d2mu), *want["H"], bound), name
    assert near(M.solve(x - mu[:, None]), *want["solve"], bound), name
    f, v = M.forecast(x, full[N:], np.r_[mu, np.zeros(h)])
    assert near(f, *want["forecast"], bound) and near(v, *want["v"], bound), name
    # One series as a vector gives the column's results.
    ll1, grad1 = M.loglik(x[:, 0], mu, dmu)
    assert ll1 == M.loglik(x[:, :1], mu, dmu)[0]
    assert np.array_equal(M.solve(x[:, 0]), M.solve(x[:, :1])[:, 0])


def test_routes_and_record():
    acf = ar1(1500, 0.9)[0]
    assert mexschur.ts_model(acf[:512]).record[0] == 4            # N <= crossover: step-down
    assert mexschur.ts_model(acf).record[0] == 1                  # superfast, checked
    assert mexschur.ts_model(acf[:50], path="superfast").record[0] == 2  # Levinson-Durbin below 64
    assert mexschur.ts_model(acf[:500], path="superfast").record[0] == 1
    assert mexschur.ts_model(acf, path="schur").record[0] == 4
    assert mexschur.ts_model(acf[:500], crossover=100).record[0] == 1  # superfast from N = 100
    M = mexschur.ts_model(acf, None, None, "direct", path="superfast")
    assert M.p == 0 and M.fisher().shape == (0, 0) and M.hessian(np.ones(1500)).shape == (0, 0)


def test_properties():
    acf, dacf, d2acf = ar1(50, 0.7)
    M = mexschur.Model(acf, dacf, d2acf)
    assert (M.N, M.p, M.has_second) == (50, 2, True)
    assert np.array_equal(M.acf, acf) and np.array_equal(M.dacf, dacf)
    assert np.array_equal(M.d2acf, d2acf)
    S = toeplitz(acf)
    x = np.linalg.solve(S, np.eye(50)[:, 0])
    assert np.max(np.abs(M.x - x)) <= 1e-13 * np.max(np.abs(x))
    assert abs(M.logdet - np.linalg.slogdet(S)[1]) <= 1e-12 * abs(M.logdet)
    assert np.allclose(M.trace, [np.trace(np.linalg.solve(S, toeplitz(d))) for d in dacf.T],
                       rtol=1e-12)
    assert M.trace_second.shape == (2, 2)
    assert isinstance(mexschur.ts_model(acf), mexschur.Model) and mexschur.TSModel is mexschur.Model


def same_bits(a, b):
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    return a.shape == b.shape and bool(np.all(a.view(np.uint64) == b.view(np.uint64)))


def flat(results):
    """The arrays of a list of results (tuples of them or single ones)."""
    return [np.asarray(a) for item in results
            for a in (item if isinstance(item, tuple) else (item,))]


PICKLED = [("p = 0", ar1(40, 0.5)[0], None, None, {}),
           ("p = 2 with second derivatives", *ar1(60, 0.95), {}),
           ("superfast, direct Fisher traces", *fgn(1200, 0.7)[:2], None,
            {"convolution": "direct"})]
AHEAD = {40: ar1(43, 0.5)[0][40:], 60: ar1(63, 0.95)[0][60:], 1200: fgn(1203, 0.7)[0][1200:]}


@pytest.mark.parametrize("name,acf,dacf,d2acf,options", PICKLED, ids=[c[0] for c in PICKLED])
def test_pickling_gives_the_same_bits(name, acf, dacf, d2acf, options):
    M = mexschur.Model(acf, dacf, d2acf, **options)
    R = pickle.loads(pickle.dumps(M))
    N, x = M.N, np.sin(0.37 * np.arange(M.N))[:, None] * [1.0, -2.0]
    assert R.record == M.record and R.logdet == M.logdet
    for attribute in ("acf", "dacf", "d2acf", "x", "trace", "trace_second"):
        a, b = getattr(M, attribute), getattr(R, attribute)
        assert (a is None and b is None) or same_bits(a, b), attribute
    for method, args in (("loglik", (x, 0.1)), ("fisher", ()), ("solve", (x,)),
                         ("forecast", (x, AHEAD[N])),
                         ("hessian", (x,))):
        if method == "hessian" and not M.has_second and M.p > 0:
            continue
        a, b = getattr(M, method)(*args), getattr(R, method)(*args)
        for u, w in zip(a if isinstance(a, tuple) else (a,), b if isinstance(b, tuple) else (b,)):
            assert same_bits(u, w), method


def test_a_stale_or_foreign_state_is_refused():
    M = mexschur.Model(*ar1(30, 0.8))
    restore, (format_, *state) = M.__reduce__()
    assert restore(format_, *state).logdet == M.logdet
    tampered = list(state)
    tampered[3] = tampered[3].copy()
    tampered[3][5] *= 1 + 4 * EPS                         # x changed in its last bits
    with pytest.raises(ValueError, match="ts_model: the stored model state does not match its "
                                         "checksum"):
        restore(format_, *tampered)
    with pytest.raises(ValueError, match="sizes disagree"):
        restore(format_, state[0][:-1], *state[1:])
    with pytest.raises(ValueError, match="of another format"):
        restore("mexschur.Model 0", *state)


ACF = 0.5 ** np.arange(8)
MODEL = mexschur.ts_model(ACF, ACF[:, None])
NOT_PD = np.r_[1.0, 0.9, -0.9, 0.9]
# (what, call, exception, the whole message or its start ending in "...")
BAD = [
    ("not positive definite", lambda: mexschur.ts_model(NOT_PD), ValueError,
     "ts_model: the autocovariance is not positive definite ..."),
    ("not positive definite, superfast forced", lambda: mexschur.ts_model(NOT_PD, path="superfast"),
     ValueError, "ts_model: the autocovariance is not positive definite ..."),
    ("variance not positive", lambda: mexschur.ts_model(-ACF), ValueError,
     "ts_model: acf[0] is the variance and must be positive, not -1"),
    ("complex acf", lambda: mexschur.ts_model(ACF + 1j), TypeError,
     "ts_model: acf must be a real numeric array"),
    ("text acf", lambda: mexschur.ts_model(["a", "b"]), TypeError,
     "ts_model: acf must be a real numeric array"),
    ("empty acf", lambda: mexschur.ts_model([]), ValueError,
     "ts_model: acf must be a nonempty real vector"),
    ("matrix acf", lambda: mexschur.ts_model(np.ones((2, 2))), ValueError,
     "ts_model: acf must be a nonempty real vector"),
    ("NaN in acf", lambda: mexschur.ts_model(np.r_[1.0, np.nan]), ValueError,
     "ts_model: acf must not contain NaN or Inf"),
    ("dacf of other rows", lambda: mexschur.ts_model(ACF, np.ones((7, 1))), ValueError,
     "ts_model: dacf must have 8 rows (one per value of the series), not 7"),
    ("complex dacf", lambda: mexschur.ts_model(ACF, ACF * 1j), TypeError,
     "ts_model: dacf must be a real numeric array"),
    ("d2acf of other columns", lambda: mexschur.ts_model(ACF, ACF, np.ones((8, 2, 2))), ValueError,
     "ts_model: d2acf must be N-by-1-by-1 (p = 1 parameters in dacf)"),
    ("unknown convolution", lambda: mexschur.ts_model(ACF, None, None, "slow"), ValueError,
     "ts_model: convolution must be 'fft' or 'direct'"),
    ("unknown path", lambda: mexschur.ts_model(ACF, path="fast"), ValueError,
     "ts_model: path must be 'auto', 'schur' or 'superfast'"),
    ("negative crossover", lambda: mexschur.ts_model(ACF, crossover=-1), ValueError,
     "ts_model: crossover must be a nonnegative number"),
    ("x of other rows", lambda: mexschur.ts_loglik(MODEL, np.ones(7)), ValueError,
     "ts_loglik: x must have 8 rows (one per value of the series), not 7"),
    ("Inf in x", lambda: mexschur.ts_loglik(MODEL, np.r_[np.inf, np.ones(7)]), ValueError,
     "ts_loglik: x must not contain Inf (NaN marks a missing value)"),
    ("complex x", lambda: mexschur.ts_loglik(MODEL, np.ones(8) * 1j), TypeError,
     "ts_loglik: x must be a real numeric array"),
    ("boolean x", lambda: mexschur.ts_loglik(MODEL, np.ones(8, dtype=bool)), TypeError,
     "ts_loglik: x must be a real numeric array"),
    ("x of three dimensions", lambda: mexschur.ts_loglik(MODEL, np.ones((8, 1, 2))), ValueError,
     "ts_loglik: x must be N-by-k (k >= 1 series as columns)"),
    ("not a model", lambda: mexschur.ts_loglik({"x0": 1}, np.ones(8)), TypeError,
     "ts_loglik: the first input must be a model from ts_model"),
    ("mu of other rows", lambda: mexschur.ts_loglik(MODEL, np.ones(8), np.ones(3)), ValueError,
     "ts_loglik: mu must have 8 rows (one per value of the series), not 3"),
    ("dmu of other columns", lambda: mexschur.ts_fisher(MODEL, np.ones((8, 2))), ValueError,
     "ts_fisher: dmu must be N-by-1 (one column per parameter of the model)"),
    ("k not a positive integer", lambda: mexschur.ts_fisher(MODEL, None, 0.5), ValueError,
     "ts_fisher: k, the number of series, must be a positive integer"),
    ("no second derivatives", lambda: mexschur.ts_hessian(MODEL, np.ones(8)), ValueError,
     "ts_hessian: the model has no second derivatives: build it with ts_model(acf, dacf, "
     "d2acf)"),
    ("d2mu of other columns", lambda: mexschur.ts_hessian(
        mexschur.ts_model(ACF, ACF, np.zeros(8)), np.ones(8), None, None, np.ones((8, 2, 2))),
     ValueError, "ts_hessian: d2mu must be N-by-1-by-1"),
    ("forecast past positive definiteness", lambda: mexschur.ts_forecast(
        mexschur.ts_model(np.r_[1.0, 0.5]), np.ones(2), [3.0]), ValueError,
     "ts_forecast: an error variance is not positive (at step 1): the covariance of the N+h "
     "values is not positive definite."),
    ("forecast mean of other rows", lambda: mexschur.ts_forecast(MODEL, np.ones(8), [0.1],
                                                                  np.ones(7)),
     ValueError, "ts_forecast: mu must have 8 rows (N, the observed values) or 9 (N+h, with the "
                 "future ones), not 7"),
    ("empty acf_ahead", lambda: mexschur.ts_forecast(MODEL, np.ones(8), []), ValueError,
     "ts_forecast: acf_ahead must be a nonempty vector (lags N .. N+h-1)"),
    ("b of other rows", lambda: mexschur.ts_solve(MODEL, np.ones((9, 2))), ValueError,
     "ts_solve: b must have 8 rows (one per value of the series), not 9"),
]


@pytest.mark.parametrize("what,call,error,message", BAD, ids=[b[0] for b in BAD])
def test_refused_inputs(what, call, error, message):
    with pytest.raises(error) as raised:
        call()
    if message.endswith("..."):
        assert str(raised.value).startswith(message[:-3])
    else:
        assert str(raised.value) == message


def test_an_overflowing_quadratic_form_gives_minus_infinity_not_nan():
    acf, dacf, _ = ar1(100, 0.9)
    M = mexschur.Model(acf, dacf)
    x = np.sin(0.37 * np.arange(100))
    for scale in (1e155, 1e300):
        with pytest.warns(RuntimeWarning, match="ts_loglik: the quadratic form .* overflows"):
            ll, grad = M.loglik(scale * x)
        assert ll == -np.inf and not np.any(np.isnan(grad))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert np.isfinite(M.loglik(1e100 * x)[0])


def test_the_interpreter_lock_is_released_during_a_call():
    # A call of about 0.2 s: 64 refined solves at N = 65536.
    N = 65536
    M = mexschur.ts_model(ar1(N, 0.9)[0])
    b = np.asfortranarray(np.random.default_rng(3).standard_normal((N, 64)))
    assert released_during(lambda: M.solve(b))


def test_threads_on_one_model_and_on_their_own_give_the_serial_bits():
    shared = mexschur.Model(*fgn(1500, 0.8))
    rng = np.random.default_rng(8)
    xs = [rng.standard_normal(1500) for _ in range(6)]
    own = [fgn(1300 + 10 * t, 0.6 + 0.05 * t) for t in range(6)]

    def work(t):
        mine = mexschur.Model(*own[t])
        return (shared.loglik(xs[t]), shared.fisher(), shared.hessian(xs[t]),
                mine.loglik(xs[t][:mine.N]), mine.fisher())

    serial = [work(t) for t in range(6)]
    results, errors = [None] * 6, []
    start = threading.Barrier(6)

    def worker(t):
        try:
            start.wait()
            for _ in range(3):
                results[t] = work(t)
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(6)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert not errors
    for t in range(6):
        assert all(same_bits(a, b) for a, b in zip(flat(results[t]), flat(serial[t]))), t


def test_memory_that_runs_out():
    acf, dacf, d2acf = fgn(1500, 0.8)
    x = np.ones(1500)
    calls = [lambda: mexschur.Model(acf, dacf, d2acf)]
    M = mexschur.Model(acf, dacf, d2acf)
    calls += [lambda: M.loglik(x), lambda: M.fisher(), lambda: M.hessian(x), lambda: M.solve(x),
              lambda: M.forecast(x, np.zeros(3))]
    clean = [c() for c in calls[1:]]
    for call in calls:
        gc.collect()
        held = _core._scratch_outstanding()
        _core._arm_scratch_faults(0, 2**64 - 1)
        call()
        requests = _core._disarm_scratch_faults()[0]
        gc.collect()
        for k in range(1, requests + 1):
            _core._arm_scratch_faults(k, 2**64 - 1)
            try:
                with pytest.raises(MemoryError, match=r"^ts_\w+: Out of memory: \d+ bytes of "
                                                      r"scratch could not be allocated\.$"):
                    call()
            finally:
                _core._disarm_scratch_faults()
            gc.collect()
            assert _core._scratch_outstanding() == held, f"request {k}: scratch left allocated"
    again = [c() for c in calls[1:]]
    assert all(same_bits(a, b) for a, b in zip(flat(again), flat(clean)))


def test_an_input_copy_that_cannot_be_allocated():
    # x as a broadcast view of 2^52 doubles (32 PiB): its column-major copy
    # exceeds any address space, so the allocation fails on every machine.
    with pytest.raises(MemoryError):
        MODEL.loglik(np.broadcast_to(1.0, (8, 2**49)))


REPEATED = """
import numpy as np, mexschur
k = np.arange(1500, dtype=float)
part = lambda m, s: np.abs(k + s) ** 1.6 * (2 * np.log(np.maximum(np.abs(k + s), 1))) ** m
g = [(part(m, 1) - 2 * part(m, 0) + part(m, -1)) / 2 for m in (0, 1)]
x = np.sin(0.37 * k) + 0.1 * (k % 7)
for path in ("auto", "schur"):
    M = mexschur.ts_model(g[0], np.column_stack([g[1], g[0]]), path=path)
    ll, grad = M.loglik(x)
    values = np.r_[ll, grad, M.fisher().ravel(), M.solve(x), M.logdet]
    print(path, values.tobytes().hex())
"""


def test_the_same_bits_in_every_call_process_and_thread_setting():
    # The C++ model's FFTs run on one thread with plans chosen without
    # measurement: the results may not move with the thread settings of the
    # libraries around it, nor from call to call or process to process.
    runs = []
    for threads in ("1", "4", "15"):
        env = dict(os.environ, OMP_NUM_THREADS=threads, OPENBLAS_NUM_THREADS=threads)
        run = subprocess.run([sys.executable, "-c", REPEATED], env=env, capture_output=True,
                             text=True, timeout=300)
        assert run.returncode == 0, run.stderr
        runs.append(run.stdout)
    here = []
    exec(REPEATED, {"print": lambda *words: here.append(" ".join(words) + "\n")})
    assert runs[0] == runs[1] == runs[2] == "".join(here)
