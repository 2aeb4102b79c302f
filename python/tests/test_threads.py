"""Calls from several threads at once (the interpreter lock is released
while the steps run) give the results of the same calls one at a time, to
the bit. Threads share input arrays, as callers do. And the lock is indeed
released during a call (shown without timing: by the order of events)."""

import sys
import threading

import numpy as np

from cases import NAMES, function, random_case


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
    # With a switch interval of 1000 s no thread is made to give up the lock:
    # the main thread, woken by the worker just before its call, can run only
    # if the call releases the lock; then it sees the call unfinished. A call
    # that kept the lock would let it run only after the worker ended. The
    # call is long (about 0.1 s: 20000 steps) so that a loaded machine that
    # is slow to wake the main thread cannot let the call end first.
    N = 40000
    G = np.column_stack([np.r_[2.0, np.zeros(N - 1)], np.r_[0.0, 0.3 * np.ones(N - 1)]])
    v = np.ones(N // 2)
    calling = threading.Event()
    state = {"done": False}

    def worker():
        calling.set()
        function("gen_fastterms")(G, v)
        state["done"] = True

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        t = threading.Thread(target=worker)
        t.start()
        calling.wait()
        seen_during_call = not state["done"]
        t.join()
    finally:
        sys.setswitchinterval(interval)
    assert seen_during_call
    assert state["done"]
