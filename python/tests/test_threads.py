"""Calls from several threads at once (the interpreter lock is released
while the steps run) give the results of the same calls one at a time, to
the bit. Threads share input arrays, as callers do. And the lock is indeed
released during a call (lock_probe: by the order of events)."""

import threading

import numpy as np

from cases import NAMES, function, random_case
from lock_probe import released_during


def test_many_threads_give_the_serial_results():
    rng = np.random.default_rng(21)
    calls = []
    for i, name in enumerate(NAMES * 2):
        N, n = (600 + 37 * i, 2 + i % 7)
        calls.append((name, random_case(name, N, n, rng)))
    serial = [function(name)(*inputs) for name, inputs in calls]

    threads_count = 8
    results = [[None] * len(calls) for _ in range(threads_count)]
    errors = []
    start = threading.Barrier(threads_count)

    def worker(t):
        try:
            start.wait()
            # Every thread makes every call, each in its own order.
            order = np.random.default_rng(t).permutation(len(calls))
            for k in order:
                name, inputs = calls[k]
                results[t][k] = function(name)(*inputs)
        except Exception as e:  # reported below, with the thread
            errors.append((t, e))

    threads = [threading.Thread(target=worker, args=(t,)) for t in range(threads_count)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert not errors
    for t in range(threads_count):
        for k, (name, _) in enumerate(calls):
            for a, b in zip(results[t][k], serial[k]):
                assert np.array_equal(a, b, equal_nan=True), f"thread {t}, {name}"


def test_the_interpreter_lock_is_released_during_the_steps():
    # A call of about 0.1 s: 20000 steps.
    N = 40000
    G = np.column_stack([np.r_[2.0, np.zeros(N - 1)], np.r_[0.0, 0.3 * np.ones(N - 1)]])
    v = np.ones(N // 2)
    assert released_during(lambda: function("gen_fastterms")(G, v))
