"""The staged MEX modules called through the project's stand-in host
(dist/<arch>/mexcall), for comparing the Python functions with them, and
the text form of matrices that mexcall reads and prints."""

import os
import subprocess
import tempfile

import numpy as np
import pytest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STAGE = os.environ.get("MEXSCHUR_STAGE_DIR", os.path.join(REPO, "dist", "glnxa64"))
MEXCALL = os.path.join(STAGE, "mexcall")
CROSS_TARGET_DATA = os.path.join(REPO, "tests", "cross_target", "data")


def require_mexcall():
    """Skips a test without the staged modules, unless they are required
    (MEXSCHUR_REQUIRE_MEX=1, as the CTest run sets): then it fails."""
    if os.path.exists(MEXCALL):
        return
    if os.environ.get("MEXSCHUR_REQUIRE_MEX"):
        pytest.fail(f"no staged modules at {STAGE} (build the glnxa64 preset first)")
    pytest.skip(f"no staged modules at {STAGE}")


def read_matrices(text):
    """The matrices of mexcall's text form, column-major data as 2-D arrays."""
    tokens = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            tokens.append(line.split())
    matrices, i = [], 0
    while i < len(tokens):
        rows, cols = int(tokens[i][0]), int(tokens[i][1])
        body = [[float(x) for x in tokens[i + 1 + r]] for r in range(rows)]
        matrices.append(np.array(body, dtype=float).reshape(rows, cols))
        i += 1 + rows
    return matrices


def read_matrix_file(path):
    with open(path) as f:
        return read_matrices(f.read())[0]


def write_matrix(path, a):
    """Writes a as rows x cols in hexadecimal floats (read back to the bit)."""
    a = np.asarray(a, dtype=float)
    a = a.reshape(1, 1) if a.ndim == 0 else a.reshape(a.shape[0], 1) if a.ndim == 1 else a
    with open(path, "w") as f:
        f.write(f"{a.shape[0]} {a.shape[1]}\n")
        for row in a:
            f.write(" ".join(float(x).hex() for x in row) + "\n")


def mexcall(module, inputs, nlhs):
    """Calls the staged MEX module; returns (results as 1-D arrays, error text)."""
    require_mexcall()
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for i, a in enumerate(inputs):
            files.append(os.path.join(folder, f"in{i}.txt"))
            write_matrix(files[-1], a)
        run = subprocess.run([MEXCALL, "--nlhs", str(nlhs), os.path.join(STAGE, module + ".mexa64")]
                             + files, capture_output=True, text=True)
    if run.returncode == 1:
        prefix = f"error: {module}: "
        message = run.stderr.strip()
        assert message.startswith(prefix), message
        return None, message[len(prefix):]
    assert run.returncode == 0, run.stderr
    return [m.ravel(order="F") for m in read_matrices(run.stdout)], None
