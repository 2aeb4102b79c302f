"""Fitting thousands of series independently on a Dask cluster.

Each fit is one call of StationaryModel(y, covname).fit(): the model and its
results pickle, so the series go to the workers and the results come back.
This example simulates `count` fGn series, fits them serially and on a local
cluster of `workers` processes (Debian: python3-dask, python3-distributed),
checks that both give the same estimates bit for bit, and prints the speed-up.

    /usr/bin/python3 python/examples/dask_fit.py [count] [N] [workers]
"""
import sys
import time

import numpy as np

import mexschur


def fit_one(y, covname="fgn"):
    res = mexschur.StationaryModel(y, covname).fit()
    return res.params, res.bse, res.status


def main(count=64, N=4000, workers=4):
    from dask.distributed import Client, LocalCluster
    Y = mexschur.simulate("fgn", [0.75, 1.0], N, K=count, seed=2026)
    t0 = time.perf_counter()
    serial = [fit_one(Y[:, c]) for c in range(count)]
    t_serial = time.perf_counter() - t0
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.run(lambda: None)  # workers up before the clock starts
        t0 = time.perf_counter()
        futures = client.map(fit_one, [Y[:, c] for c in range(count)], pure=False)
        parallel = client.gather(futures)
        t_parallel = time.perf_counter() - t0
    same = all(np.array_equal(a[0], b[0]) and np.array_equal(a[1], b[1]) and a[2] == b[2]
               for a, b in zip(serial, parallel))
    H = np.array([p[0][0] for p in serial])
    print("%d fGn fits of N = %d: serial %.2f s, %d workers %.2f s, speed-up %.2f; same results: %s; "
          "mean H %.4f (sd %.4f)" % (count, N, t_serial, workers, t_parallel, t_serial / t_parallel, same,
                                      H.mean(), H.std()))
    return same, t_serial / t_parallel


if __name__ == "__main__":
    args = [int(a) for a in sys.argv[1:]]
    main(*args)
