"""The modules and the inputs of the cases the tests share."""

import os

import numpy as np

import mexschur
from mex_host import CROSS_TARGET_DATA, read_matrix_file

# name, most results, kind of the inputs after the generator
MODULES = [
    ("gen_terms", 8, "v"), ("gen_terms_proper", 8, "v"),
    ("gen_curv", 2, "v"), ("gen_curv_proper", 2, "v"), ("gen_curv_alt", 2, "v"),
    ("gen_quad", 2, "v"), ("gen_quad_proper", 2, "v"),
    ("gen_cross", 3, "vz"), ("gen_cross_proper", 3, "vz"),
    ("gen_fastterms", 5, "v"),
    ("gen_predict", 2, "k"), ("gen_predict_proper", 2, "k"),
]
NAMES = [m[0] for m in MODULES]
MOST = {m[0]: m[1] for m in MODULES}
KINDS = {m[0]: m[2] for m in MODULES}


def function(name):
    return getattr(mexschur, name)


def fixed_case(name):
    """The inputs of the cross-target fixed case (tests/cross_target/data)."""
    files = {"v": "v", "z": "z", "k": "k"}
    G = read_matrix_file(os.path.join(CROSS_TARGET_DATA, "G.txt"))
    rest = [read_matrix_file(os.path.join(CROSS_TARGET_DATA, files[k] + ".txt"))
            for k in KINDS[name]]
    return [G] + [r.ravel(order="F") for r in rest]


def random_case(name, N, n, rng):
    """A random generator of a diagonally dominant leading part, and the
    vectors; K = N // 3 for the prediction modules."""
    G = rng.standard_normal((N, n)) * 0.3
    if n:
        G[:, 0] += 2.0  # positive part dominates: pivots away from zero
    inputs = [G]
    for kind in KINDS[name]:
        if kind == "v":
            inputs.append(rng.standard_normal(N))
        elif kind == "z":
            inputs.append(np.array([1.0 + rng.random()]))
        else:
            inputs.append(np.zeros(N // 3))
    return inputs
