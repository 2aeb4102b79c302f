"""Speed of the Python package mexschur, written to bench/results/python.md.

1. Call overhead: gen_fastterms on tiny generators, per call, through the
   package function and through the extension's entry alone.
2. gen_fastterms (all five results for the covariance A of m values of an
   AR(1) series, from the exact two-column generator of [[A, I], [I, 0]])
   against what numpy/scipy users have: scipy.linalg.solve_toeplitz (Levinson
   solve: A^-1 v only) plus the log-determinant from the Durbin-Levinson
   recursion, and numpy.linalg dense Cholesky (log-det, solve and the trace
   of A^-1 from the inverse factor), for m = 1000 ... 16000.
3. Threads: the same calls from 1, 2, 4 and 8 threads against one after
   another (the interpreter lock is released during the steps); the results
   are checked bit for bit.
4. The likelihood layer (the C++ stationary model): the call overhead of
   ts_loglik, ts_fisher, ts_solve, ts_forecast at small N against the C++
   part of each call (timed inside the extension); ts_model, ts_loglik and
   ts_fisher from N = 1000 to 10^6 (fGn, p = 2), each beside its C++ part;
   and the three for an AR(1) model with two parameters against the same
   results by dense Cholesky.

Dense algebra runs on OpenBLAS with one thread (OPENBLAS_NUM_THREADS=1; a
call of gen_fastterms uses one thread). Times are the best of `repeat` runs.

    /usr/bin/python3 bench/bench_python.py [--dense-max M] [--repeat R] [--quick] [--sections ...]
    (with the package installed: build/python-venv/bin/python bench/bench_python.py)
"""

import os

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import argparse  # noqa: E402
import platform  # noqa: E402
import threading  # noqa: E402
import time  # noqa: E402

import numpy as np  # noqa: E402
import scipy  # noqa: E402
import scipy.linalg  # noqa: E402

import mexschur  # noqa: E402
from mexschur import _core  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def best(fn, repeat):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def ar1_acf(m, phi=0.9):
    return phi ** np.arange(m) / (1 - phi * phi)


def fastterms_generator(acf):
    """Exact generator of [[A, I], [I, 0]], A = toeplitz(acf): two columns."""
    m = acf.size
    w = np.zeros(2 * m)
    w[:m] = acf
    w[0] = acf[0] / 2
    w[m] = 1.0
    e0 = np.zeros(2 * m)
    e0[0] = 1.0
    return np.column_stack([e0 + w / 2, e0 - w / 2])


def levinson_logdet(acf):
    """ln det A by the Durbin-Levinson recursion (prediction error variances)."""
    r = acf / acf[0]
    m = r.size
    a = np.zeros(m)
    err = 1.0
    logdet = np.log(acf[0]) * m
    for k in range(1, m):
        logdet += np.log(err)
        kappa = (r[k] - a[:k - 1] @ r[k - 1:0:-1]) / err if k > 1 else r[1] / err
        a[:k - 1] = a[:k - 1] - kappa * a[k - 2::-1] if k > 1 else a[:0]
        a[k - 1] = kappa
        err *= 1 - kappa * kappa
    return logdet + np.log(err)


def dense_terms(A, v):
    L = np.linalg.cholesky(A)
    logdet = 2 * np.sum(np.log(np.diag(L)))
    z = scipy.linalg.solve_triangular(L, v, lower=True)
    x = -scipy.linalg.solve_triangular(L.T, z, lower=False)
    Linv = scipy.linalg.lapack.dtrtri(L, lower=1)[0]
    return logdet, v @ x, -np.sum(Linv * Linv), x @ x, x


def overhead(report, repeat):
    report.append("## Call overhead\n")
    report.append("gen_fastterms on an N x 2 generator, microseconds per call (best of "
                  f"{repeat} runs of 20000 calls):\n")
    report.append("| N | mexschur.gen_fastterms | nout=1 | _core.call alone |")
    report.append("|---:|---:|---:|---:|")
    for N in (4, 16, 64, 256):
        G = fastterms_generator(ar1_acf(N // 2))
        v = np.ones(N // 2)
        index = _core.module_names.index("gen_fastterms")
        loops = 20000
        row = []
        for fn in (lambda: mexschur.gen_fastterms(G, v), lambda: mexschur.gen_fastterms(G, v, nout=1),
                   lambda: _core.call(index, (G, v), 5)):
            def many(fn=fn):
                for _ in range(loops):
                    fn()
            row.append(best(many, repeat) / loops * 1e6)
        report.append(f"| {N} | {row[0]:.2f} | {row[1]:.2f} | {row[2]:.2f} |")
    report.append("")


def against_peers(report, orders, dense_max, repeat):
    report.append("## gen_fastterms against scipy and dense numpy\n")
    report.append("A = covariance of m values of an AR(1) series (phi = 0.9), N = 2m rows, "
                  "n = 2 columns. Seconds (best of "
                  f"{repeat}); `Levinson` = scipy.linalg.solve_toeplitz (A^-1 v) + ln det A "
                  "from the Durbin-Levinson recursion in numpy (no trace of A^-1); `dense` = "
                  "numpy.linalg.cholesky + triangular solves + dtrtri for tr(A^-1) (one "
                  "OpenBLAS thread, A formed first, not timed). Largest relative difference "
                  "of gen_fastterms's results from dense (ln det, v'A^-1v, tr A^-1, "
                  "v'A^-2v, A^-1v).\n")
    report.append("| m | gen_fastterms (5 results) | solve_toeplitz | + Levinson ln det | "
                  "dense Cholesky (5 results) | of it: cholesky | fastterms / dense | "
                  "max rel. diff vs dense |")
    report.append("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for m in orders:
        acf = ar1_acf(m)
        G = fastterms_generator(acf)
        v = np.cos(np.arange(m))
        ours = mexschur.gen_fastterms(G, v)
        t_ours = best(lambda: mexschur.gen_fastterms(G, v), repeat)
        t_solve = best(lambda: scipy.linalg.solve_toeplitz((acf, acf), v), repeat)
        t_logdet = best(lambda: levinson_logdet(acf), max(1, repeat // 2))
        ld = levinson_logdet(acf)
        assert abs(ld - ours[0]) <= 1e-8 * m, (ld, ours[0])
        if m <= dense_max:
            A = scipy.linalg.toeplitz(acf)
            dense = dense_terms(A, v)
            reps = 1 if m > 4000 else repeat
            t_dense = best(lambda: dense_terms(A, v), reps)
            t_chol = best(lambda: np.linalg.cholesky(A), reps)
            diff = max(float(np.max(np.abs(a - b)) / np.max(np.abs(b))) for a, b in zip(ours, dense))
            del A
            dense_cols = f"{t_dense:.3f} | {t_chol:.3f} | {t_ours / t_dense:.3f} | {diff:.1e}"
        else:
            dense_cols = "- | - | - | -"
        report.append(f"| {m} | {t_ours:.4f} | {t_solve:.4f} | {t_solve + t_logdet:.4f} | "
                      f"{dense_cols} |")
        print(report[-1], flush=True)
    report.append("")


def threads(report, m, calls, repeat):
    report.append("## Threads\n")
    report.append(f"{calls} calls of gen_fastterms at m = {m} (N = {2 * m}), each on its own "
                  "vector, made one after another and from a pool of threads; results "
                  "identical to the bit to the serial ones. Speed-up = serial time / "
                  f"threaded time (best of {repeat}).\n")
    G = fastterms_generator(ar1_acf(m))
    rng = np.random.default_rng(3)
    vs = [rng.standard_normal(m) for _ in range(calls)]
    serial = [mexschur.gen_fastterms(G, v) for v in vs]
    t_serial = best(lambda: [mexschur.gen_fastterms(G, v) for v in vs], repeat)
    report.append("| threads | seconds | speed-up |")
    report.append("|---:|---:|---:|")
    report.append(f"| 1 (serial) | {t_serial:.3f} | 1.00 |")
    for count in (2, 4, 8):
        out = [None] * calls

        def run():
            def worker(t):
                for k in range(t, calls, count):
                    out[k] = mexschur.gen_fastterms(G, vs[k])
            ts = [threading.Thread(target=worker, args=(t,)) for t in range(count)]
            for t in ts:
                t.start()
            for t in ts:
                t.join()
        t = best(run, repeat)
        for a, b in zip(out, serial):
            assert all(np.array_equal(x, y) for x, y in zip(a, b)), "threaded result differs"
        report.append(f"| {count} | {t:.3f} | {t_serial / t:.2f} |")
        print(report[-1], flush=True)
    report.append("")


def fgn_model(N, H=0.8):
    """fGn in (H, sigma^2 = 1): acf, dacf (N-by-2); the data the benchmarks
    against SuperGauss use, x[i] = sin(0.37 i) + 0.1 (i mod 7)."""
    k = np.arange(N, dtype=float)
    part = lambda m, s: np.abs(k + s) ** (2 * H) * (2 * np.log(np.maximum(np.abs(k + s), 1))) ** m
    g = [(part(m, 1) - 2 * part(m, 0) + part(m, -1)) / 2 for m in (0, 1)]
    return g[0], np.column_stack([g[1], g[0]]), np.sin(0.37 * k) + 0.1 * (k % 7)


def timed(fn, repeat):
    """(best seconds of the call, best seconds of its C++ part)."""
    total, cxx = [], []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        total.append(time.perf_counter() - t0)
        cxx.append(_core._cxx_seconds())
    return min(total), min(cxx)


def model_overhead(report, repeat):
    report.append("## Likelihood layer: call overhead\n")
    report.append("fGn H = 0.8, p = 2, one series; microseconds per call (best of "
                  f"{repeat} runs of 20000 calls) and of its C++ part (the stationary model's "
                  "call alone, timed inside the extension); overhead = the difference: argument "
                  "checks, conversions, the call and its results.\n")
    report.append("| N | call | total | C++ part | overhead |")
    report.append("|---:|---|---:|---:|---:|")
    for N in (8, 64):
        acf, dacf, x = fgn_model(N)
        M = mexschur.ts_model(acf, dacf)
        ahead = fgn_model(N + 3)[0][N:]
        calls = [("ts_loglik(M, x)", lambda: mexschur.ts_loglik(M, x)),
                 ("M.loglik(x)", lambda: M.loglik(x)),
                 ("ts_fisher(M)", lambda: mexschur.ts_fisher(M)),
                 ("ts_solve(M, x)", lambda: mexschur.ts_solve(M, x)),
                 ("ts_forecast(M, x, ahead) (h = 3)",
                  lambda: mexschur.ts_forecast(M, x, ahead))]
        loops = 20000
        for label, fn in calls:
            runs = []
            for _ in range(repeat):
                # Every call's C++ part summed over the same loop; what reading
                # it costs is taken out below.
                cxx, t0 = 0.0, time.perf_counter()
                for _ in range(loops):
                    fn()
                    cxx += _core._cxx_seconds()
                runs.append((time.perf_counter() - t0, cxx))
            reading = best(lambda: [_core._cxx_seconds() for _ in range(loops)], repeat)
            total, part = min(runs, key=lambda r: r[0] - r[1])
            total, part = (total - reading) / loops, part / loops
            report.append(f"| {N} | `{label}` | {total * 1e6:.2f} | {part * 1e6:.2f} | "
                          f"{(total - part) * 1e6:.2f} |")
            print(report[-1], flush=True)
    report.append("")


def layer_against_cxx(report, orders, repeat):
    report.append("## Likelihood layer: total against its C++ part\n")
    report.append("fGn H = 0.8, p = 2 (H, sigma^2), x[i] = sin(0.37 i) + 0.1 (i mod 7). Seconds, "
                  f"best of {repeat}: each call from Python and the C++ model's part of it; "
                  "ratio = total / C++ part.\n")
    report.append("| N | route | ts_model | C++ | ts_loglik | C++ | ts_fisher | C++ | "
                  "all three | C++ | ratio |")
    report.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for N in orders:
        acf, dacf, x = fgn_model(N)
        t_model = timed(lambda: mexschur.ts_model(acf, dacf), repeat)
        M = mexschur.ts_model(acf, dacf)
        t_ll = timed(lambda: mexschur.ts_loglik(M, x), repeat)
        t_f = timed(lambda: mexschur.ts_fisher(M), repeat)
        total = t_model[0] + t_ll[0] + t_f[0]
        cxx = t_model[1] + t_ll[1] + t_f[1]
        report.append(f"| {N} | {M.record[0]} | {t_model[0]:.4f} | {t_model[1]:.4f} | "
                      f"{t_ll[0]:.4f} | {t_ll[1]:.4f} | {t_f[0]:.4f} | {t_f[1]:.4f} | "
                      f"{total:.4f} | {cxx:.4f} | {total / cxx:.3f} |")
        print(report[-1], flush=True)
    report.append("")


def likelihood(report, orders, dense_max, repeat):
    report.append("## Likelihood layer against dense Cholesky\n")
    report.append("AR(1) covariance (phi = 0.9), p = 2 parameters (phi, innovation variance). "
                  "`layer` = ts_model + ts_loglik (log-likelihood and gradient) + ts_fisher; "
                  "`dense` = the same from numpy.linalg.cholesky and triangular solves "
                  "(tr(inv(Sigma) S_i) and the Fisher traces from inv(L) S_i, one OpenBLAS "
                  f"thread). Seconds, best of {repeat}; relative difference of the "
                  "log-likelihood.\n")
    report.append("| N | ts_model | ts_loglik | ts_fisher | layer total | dense | layer / dense | "
                  "log-lik rel. diff |")
    report.append("|---:|---:|---:|---:|---:|---:|---:|---:|")
    phi = 0.9
    for N in orders:
        k = np.arange(N)
        acf = phi ** k / (1 - phi * phi)
        dacf = np.column_stack([k * phi ** np.maximum(k - 1, 0) / (1 - phi * phi)
                                + 2 * phi ** (k + 1) / (1 - phi * phi) ** 2, acf])
        x = np.cos(0.1 * k)
        t_model = best(lambda: mexschur.ts_model(acf, dacf), repeat)
        M = mexschur.ts_model(acf, dacf)
        t_ll = best(lambda: mexschur.ts_loglik(M, x), repeat)
        t_f = best(lambda: mexschur.ts_fisher(M), repeat)
        ll = mexschur.ts_loglik(M, x)[0]
        total = t_model + t_ll + t_f
        if N <= dense_max:
            def dense():
                S = scipy.linalg.toeplitz(acf)
                L = np.linalg.cholesky(S)
                z = scipy.linalg.solve_triangular(L, x, lower=True)
                r = scipy.linalg.solve_triangular(L.T, z)
                value = -(N * np.log(2 * np.pi) + 2 * np.sum(np.log(np.diag(L))) + z @ z) / 2
                W = [scipy.linalg.solve_triangular(L, scipy.linalg.toeplitz(d), lower=True)
                     for d in dacf.T]
                Ms = [scipy.linalg.solve_triangular(L.T, Wi) for Wi in W]
                grad = [(-np.trace(Mi) + r @ scipy.linalg.toeplitz(d) @ r) / 2 for Mi, d in zip(Ms, dacf.T)]
                F = [[np.sum(Mi * Mj.T) / 2 for Mj in Ms] for Mi in Ms]
                return value, grad, F
            reps = 1 if N > 2000 else repeat
            t_dense = best(dense, reps)
            ll_dense = dense()[0]
            cols = f"{t_dense:.3f} | {total / t_dense:.3f} | {abs(ll - ll_dense) / abs(ll_dense):.1e}"
        else:
            cols = "- | - | -"
        report.append(f"| {N} | {t_model:.4f} | {t_ll:.4f} | {t_f:.4f} | {total:.4f} | {cols} |")
        print(report[-1], flush=True)
    report.append("")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dense-max", type=int, default=8000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="small sizes only")
    parser.add_argument("--out", default=os.path.join(HERE, "results", "python.md"))
    parser.add_argument("--sections",
                        default="overhead,peers,threads,model-overhead,layer,likelihood",
                        help="comma-separated: overhead, peers, threads, model-overhead, layer, "
                             "likelihood")
    args = parser.parse_args()
    orders = [1000, 2000] if args.quick else [1000, 2000, 4000, 8000, 16000]

    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    report = ["# mexschur for Python: speed\n",
              f"{cpu}, {os.cpu_count()} logical CPUs, {platform.system()} {platform.release()}, "
              f"load average {load} at start (a shared machine: figures vary by some 10 %). "
              f"Python {platform.python_version()}, numpy {np.__version__}, scipy "
              f"{scipy.__version__}. Written by bench/bench_python.py.\n"]
    sections = args.sections.split(",")
    if "overhead" in sections:
        overhead(report, args.repeat)
    if "peers" in sections:
        against_peers(report, orders, args.dense_max, args.repeat)
    if "threads" in sections:
        threads(report, 1000 if args.quick else 4000, 16, args.repeat)
    if "model-overhead" in sections:
        model_overhead(report, args.repeat)
    if "layer" in sections:
        layer_against_cxx(report, [1000, 4000] if args.quick else
                          [1000, 4000, 16000, 64000, 256000, 1000000], args.repeat)
    if "likelihood" in sections:
        likelihood(report, orders, min(args.dense_max, 4000), args.repeat)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w") as f:
        f.write("\n".join(report) + "\n")
    print(f"written {args.out}")


if __name__ == "__main__":
    main()
