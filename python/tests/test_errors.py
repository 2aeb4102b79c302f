"""Calls the modules refuse: the exception type, and the message of the MEX
module for the same fault where MATLAB can make it (through mexcall, whose
text form marks other classes and sparse arrays)."""

import os
import subprocess
import tempfile

import numpy as np
import pytest
import scipy.sparse

import mexschur
from mexschur import _core
from cases import NAMES, fixed_case, function
from mex_host import MEXCALL, STAGE, require_mexcall, write_matrix

PY_HINT = "(convert it with numpy.asarray(x, dtype=float))"
MEX_HINT = "(convert it with double())"

G12 = np.ones((12, 2))


def mex_message(module, files, nlhs=1):
    """The message of the MEX module for inputs in text form (strings)."""
    require_mexcall()
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, text in enumerate(files):
            paths.append(os.path.join(folder, f"in{i}.txt"))
            with open(paths[-1], "w") as f:
                f.write(text)
        run = subprocess.run([MEXCALL, "--nlhs", str(nlhs), os.path.join(STAGE, module + ".mexa64")]
                             + paths, capture_output=True, text=True)
    assert run.returncode == 1, run.stdout
    return run.stderr.strip().split(f"error: {module}: ", 1)[1]


def text_of(a, words=""):
    with tempfile.NamedTemporaryFile("r", suffix=".txt") as f:
        write_matrix(f.name, a)
        text = open(f.name).read()
    if words:
        head, _, rest = text.partition("\n")
        text = f"{head} {words}\n{rest}"
    return text


# Faults both hosts can make: (what, module, Python inputs, text inputs for
# mexcall, nlhs/nout, exception type).
SHARED = [
    ("vector too short", "gen_terms", (G12, np.ones(3)), (text_of(G12), text_of(np.ones(3))),
     None, ValueError),
    ("scale missing", "gen_cross", (G12, np.ones(3), np.ones(0)),
     (text_of(G12), text_of(np.ones(3)), "0 1\n"), None, ValueError),
    ("first block as long as the generator", "gen_predict", (G12, np.zeros(12)),
     (text_of(G12), text_of(np.zeros(12))), None, ValueError),
    ("too many results", "gen_fastterms", (G12, np.ones(6)),
     (text_of(G12), text_of(np.ones(6))), 6, ValueError),
    ("too many results before bad inputs", "gen_curv", (G12.astype(np.int32), np.ones(1)),
     (text_of(G12, "int32"), text_of(np.ones(1))), 3, ValueError),
    ("generator of another class", "gen_quad", (G12.astype(np.float32), np.ones(4)),
     (text_of(G12, "single"), text_of(np.ones(4))), None, TypeError),
    ("vector of another class", "gen_terms_proper", (G12, np.ones(4, dtype=bool)),
     (text_of(G12), text_of(np.ones(4), "logical")), None, TypeError),
    ("sparse generator", "gen_curv_alt", (scipy.sparse.csr_matrix(G12), np.ones(4)),
     (text_of(G12, "sparse"), text_of(np.ones(4))), None, TypeError),
]


@pytest.mark.parametrize("what,module,inputs,texts,nout,error", SHARED, ids=[c[0] for c in SHARED])
def test_same_message_as_the_mex_module(what, module, inputs, texts, nout, error):
    with pytest.raises(error) as raised:
        function(module)(*inputs, nout=nout)
    expected = mex_message(module, texts, nlhs=nout or 1).replace(MEX_HINT, PY_HINT)
    assert str(raised.value) == expected


# Faults of Python callers only, with the messages they get.
G = np.ones((9, 2))
OWN = [
    ("complex generator", "gen_terms", (G + 0j, np.ones(3)), {}, TypeError,
     "Input 1 must be real, not complex."),
    ("complex vector", "gen_fastterms", (G, np.ones(4, dtype=complex)), {}, TypeError,
     "Input 2 must be real, not complex."),
    ("integer vector", "gen_curv", (G, np.arange(3)), {}, TypeError,
     "Input 2 must be a double array " + PY_HINT + "."),
    ("object input", "gen_quad", (None, np.ones(3)), {}, TypeError,
     "Input 1 must be a double array " + PY_HINT + "."),
    ("string scale", "gen_cross_proper", (G, np.ones(2), "2.5"), {}, TypeError,
     "Input 3 must be a double array " + PY_HINT + "."),
    ("generator of one dimension", "gen_curv_proper", (np.ones(9), np.ones(3)), {}, ValueError,
     "Input 1 must be a 2-D array (N rows, n columns); it has 1 dimension."),
    ("generator of three dimensions", "gen_predict_proper", (np.ones((9, 2, 1)), np.ones(3)), {},
     ValueError, "Input 1 must be a 2-D array (N rows, n columns); it has 3 dimensions."),
    ("generator of 2^32 rows", "gen_terms", (np.empty((2**32, 0)), np.ones(3)), {}, ValueError,
     "Input 1 must have fewer than 4294967296 rows and columns."),
    ("no result asked for", "gen_predict", (G, np.ones(3)), {"nout": 0}, ValueError,
     "nout must be at least 1."),
]


@pytest.mark.parametrize("what,module,inputs,kw,error,message", OWN, ids=[c[0] for c in OWN])
def test_python_only_faults(what, module, inputs, kw, error, message):
    with pytest.raises(error) as raised:
        function(module)(*inputs, **kw)
    assert str(raised.value) == message


@pytest.mark.parametrize("name", NAMES)
def test_wrong_number_of_inputs(name):
    inputs = fixed_case(name)
    with pytest.raises(TypeError):
        function(name)(*inputs[:-1])
    with pytest.raises(TypeError):
        function(name)(*inputs, inputs[-1])
    # The kernel entry takes a tuple: it gives the modules' message.
    required = "Three inputs required." if len(inputs) == 3 else "Two inputs required."
    with pytest.raises(TypeError, match=required):
        _core.call(_core.module_names.index(name), tuple(inputs[:1]), 1)


def test_a_refused_call_leaves_the_next_one_alone():
    inputs = fixed_case("gen_terms")
    before = mexschur.gen_terms(*inputs)
    with pytest.raises(ValueError):
        mexschur.gen_terms(inputs[0], inputs[1][:2])
    after = mexschur.gen_terms(*inputs)
    assert all(np.array_equal(a, b) for a, b in zip(before, after))
