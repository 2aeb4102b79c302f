"""Out of memory: every scratch request of a call refused in turn (the
extension's per-thread switch), and sizes no allocator can meet. Each must
raise MemoryError with the modules' message and leave nothing allocated;
the next call gives the clean results."""

import gc
import re
import tracemalloc

import numpy as np
import pytest

import mexschur
from mexschur import _core
from cases import MOST, NAMES, function, random_case

MESSAGE = re.compile(r"Out of memory: (\d+) bytes (of scratch could not be allocated|"
                     r"for a result could not be allocated)\.")


def run_armed(call, fail_at=0, ceiling=2**64 - 1):
    """(result, MemoryError or None); run_armed.tally = (requests, refused,
    blocks the call left allocated). Blocks held before the call (models
    alive on this thread keep theirs between calls) are not the call's; the
    collector stays off during the call, so that no other model is freed."""
    gc.collect()
    gc.disable()
    held = _core._scratch_outstanding()
    _core._arm_scratch_faults(fail_at, ceiling)
    try:
        return call(), None
    except MemoryError as e:
        return None, e
    finally:
        requests, refused, outstanding = _core._disarm_scratch_faults()
        gc.enable()
        run_armed.tally = (requests, refused, outstanding - held)


# (N, n, nout): every result asked for; one (the others are scratch of the
# call); a generator without columns; more steps.
SIZES = [(12, 4, None), (13, 3, 1), (9, 0, None), (60, 5, None)]


@pytest.mark.parametrize("name", NAMES)
def test_every_refused_request_raises_and_leaks_nothing(name):
    rng = np.random.default_rng(11)
    for N, n, nout in SIZES:
        inputs = random_case(name, N, n, rng)
        call = lambda: function(name)(*inputs, nout=nout)
        clean, error = run_armed(call)
        requests, refused, outstanding = run_armed.tally
        assert error is None and not refused and outstanding == 0
        assert requests >= 3  # generator, pivot column, row buffer at least
        for k in range(1, requests + 1):
            result, error = run_armed(call, fail_at=k)
            _, refused, outstanding = run_armed.tally
            assert refused and result is None, f"request {k} of {requests}"
            assert MESSAGE.fullmatch(str(error)), str(error)
            assert outstanding == 0, f"request {k}: scratch left allocated"
        again, _ = run_armed(call)
        assert run_armed.tally[0] == requests
        assert all(np.array_equal(a, b, equal_nan=True) for a, b in zip(again, clean))


def test_the_message_gives_the_size_asked_for():
    # Two columns of 40 rows: the engine's first request holds the generator.
    G = np.ones((40, 2))
    _, error = run_armed(lambda: mexschur.gen_curv(G, np.ones(13)), fail_at=1)
    assert int(MESSAGE.fullmatch(str(error)).group(1)) >= G.nbytes
    # A column not asked for is scratch of the call, taken before the kernel's.
    _, error = run_armed(lambda: mexschur.gen_terms(G, np.ones(13), nout=2), fail_at=1)
    assert str(error) == "Out of memory: 104 bytes for a result could not be allocated."


def test_huge_sizes():
    # 2^32 - 1 rows without columns take no memory as input; the pivot column
    # alone would be 32 GiB. Above a ceiling the request is refused before
    # any step runs, as an allocator that cannot meet it would.
    N = 2**32 - 1
    G = np.empty((N, 0))
    first = np.broadcast_to(0.0, (N - 1,))  # K = N - 1: no result rows, nothing stored
    _, error = run_armed(lambda: mexschur.gen_predict(G, first), ceiling=2**30)
    match = MESSAGE.fullmatch(str(error))
    assert match.group(2).startswith("of scratch") and int(match.group(1)) >= 8 * N
    assert run_armed.tally[2] == 0


def memory_is_small():
    try:
        with open("/proc/meminfo") as f:
            info = dict(line.split(":", 1) for line in f)
        total = sum(int(info[k].split()[0]) for k in ("MemTotal", "SwapTotal")) * 1024
        with open("/proc/sys/vm/overcommit_memory") as f:
            mode = int(f.read())
    except (OSError, KeyError, ValueError):
        return False
    return mode != 1 and total < 30 * 2**30


@pytest.mark.skipif(not memory_is_small(), reason="needs a machine that refuses 32 GiB at once")
def test_a_result_numpy_cannot_make():
    N = 2**32 - 1
    with pytest.raises(MemoryError) as raised:
        mexschur.gen_predict(np.empty((N, 0)), np.empty(0))
    assert str(raised.value) == (f"Out of memory: a result of {8 * (N - 1)} bytes "
                                 "could not be created.")


def test_failed_calls_hold_no_python_memory():
    inputs = random_case("gen_terms", 60, 4, np.random.default_rng(12))
    call = lambda: mexschur.gen_terms(*inputs)
    run_armed(call, fail_at=3)  # warm up
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(200):
            run_armed(call, fail_at=3)
        grown = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert grown < 20000  # 200 calls that kept their 40 rows of results would hold 64 KB


@pytest.mark.parametrize("m", [300, 1500])
def test_the_toeplitz_functions_refuse_every_request_in_turn(m):
    # Levinson-Durbin (m < 1024) and the superfast engine.
    k = np.arange(m, dtype=float)
    a = 0.5 * (np.abs(k + 1) ** 1.6 - 2 * k ** 1.6 + np.abs(k - 1) ** 1.6)
    v = np.sin(0.37 * k)
    for call in (lambda: mexschur.toeplitz_terms(a, v), lambda: mexschur.toeplitz_score(a, k, v),
                 lambda: mexschur.toeplitz_loglik(a, v)):
        clean, error = run_armed(call)
        requests, refused, outstanding = run_armed.tally
        assert error is None and not refused and outstanding == 0 and requests >= 1
        for j in range(1, requests + 1):
            result, error = run_armed(call, fail_at=j)
            assert result is None and MESSAGE.fullmatch(str(error)), f"request {j}"
            assert run_armed.tally[2] == 0, f"request {j}: scratch left allocated"
        again, _ = run_armed(call)
        assert all(np.array_equal(x, y) for x, y in zip(again, clean))


def test_an_input_copy_that_cannot_be_made():
    # Broadcast views (stride 0) must be copied into the kernels' layout. A
    # generator of 2^32 - 1 by 2^20 doubles (32 PiB) exceeds any address
    # space, so numpy's copy fails on every machine: MemoryError with the
    # size, not the RuntimeError of an error indicator that was cleared.
    G = np.broadcast_to(1.0, (2**32 - 1, 2**20))
    v = np.broadcast_to(0.0, (2**31,))
    with pytest.raises(MemoryError) as raised:
        mexschur.gen_fastterms(G, v)
    assert str(raised.value) == (f"Out of memory: a column-major copy of input 1 "
                                 f"({8 * G.size} bytes) could not be created.")
    with pytest.raises(MemoryError, match="copy of input 2"):
        mexschur.toeplitz_terms(np.ones(4), np.broadcast_to(0.0, (2**52,)))
