"""Inputs in every layout numpy has give the results of the column-major
float64 call, to the bit; the caller's arrays are left as they were, and
arrays already in the kernels' layout are read in place, not copied."""

import tracemalloc

import numpy as np
import pytest

import mexschur
from cases import NAMES, function, random_case


def same(a, b):
    return all(np.array_equal(x, y, equal_nan=True) for x, y in zip(a, b))


def strided(a):
    """The same values, every other element of a larger array."""
    big = np.empty((a.shape[0] * 2,) + a.shape[1:])
    big[::2] = a
    return big[::2]


def _read_only(a):
    """A column-major copy that cannot be written."""
    b = np.array(a, order="F")
    b.flags.writeable = False
    return b


# Each turns an input into another layout of the same values.
LAYOUTS = {
    "row-major": np.ascontiguousarray,
    "strided rows": strided,
    "big-endian": lambda a: a.astype(">f8"),
    "read-only": lambda a: _read_only(a),
    "nested lists": lambda a: a.tolist(),
}


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_layout_gives_the_same_bits(name, layout):
    rng = np.random.default_rng(5)
    inputs = random_case(name, 31, 4, rng)
    inputs[0] = np.asfortranarray(inputs[0])
    reference = function(name)(*inputs)
    other = [LAYOUTS[layout](a) for a in inputs]
    kept = [np.array(a, copy=True) for a in other]
    assert same(function(name)(*other), reference)
    for a, b in zip(other, kept):
        assert np.array_equal(np.asarray(a), b), "an input was changed"


def test_vectors_of_any_shape_are_read_in_column_major_order():
    rng = np.random.default_rng(6)
    G, v = random_case("gen_fastterms", 24, 4, rng)
    reference = mexschur.gen_fastterms(G, v)
    # 12 values needed: a 3 x 4 matrix read down its columns, and a 0-d scale.
    V = v[:12].reshape(3, 4, order="F")
    assert same(mexschur.gen_fastterms(G, V), reference)
    assert same(mexschur.gen_fastterms(G, np.ascontiguousarray(V)), reference)
    Gc, y, z = random_case("gen_cross", 24, 4, rng)
    assert same(mexschur.gen_cross(Gc, y, float(z[0])), mexschur.gen_cross(Gc, y, z))
    assert same(mexschur.gen_cross(Gc, y, np.float64(z[0])), mexschur.gen_cross(Gc, y, z))


def test_prediction_reads_only_the_row_count_of_its_second_input():
    rng = np.random.default_rng(7)
    G = random_case("gen_predict", 20, 4, rng)[0]
    reference = mexschur.gen_predict(G, np.zeros(6))
    for first in (np.zeros((6, 3), dtype=np.int8), np.full(6, np.nan), ["a"] * 6,
                  np.broadcast_to(0.0, (6, 2))):
        assert same(mexschur.gen_predict(G, first), reference)
    # A 0-d array is one row, as a MATLAB scalar is.
    assert same(mexschur.gen_predict(G, 0.0), mexschur.gen_predict(G, np.zeros(1)))


def peak_traced_bytes(call):
    tracemalloc.start()
    try:
        call()
        return tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()


def test_column_major_inputs_are_not_copied():
    N, n = 20000, 8  # a 1.28 MB generator; the results are N/2 doubles
    G = np.asfortranarray(np.random.default_rng(8).standard_normal((N, n)))
    v = np.ones(N // 2)
    in_place = peak_traced_bytes(lambda: mexschur.gen_predict(G, np.zeros(N - 2)))
    copied = peak_traced_bytes(lambda: mexschur.gen_predict(np.ascontiguousarray(G), np.zeros(N - 2)))
    assert in_place < G.nbytes // 2 <= copied
    strided_v = np.repeat(v, 2)[::2]
    assert peak_traced_bytes(lambda: mexschur.gen_fastterms(G, v, nout=1)) < v.nbytes // 2
    assert peak_traced_bytes(lambda: mexschur.gen_fastterms(G, strided_v, nout=1)) >= v.nbytes
