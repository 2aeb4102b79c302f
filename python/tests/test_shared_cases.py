"""The Python helpers and likelihood layer on the cases shared with the
Octave suite (tests/shared_cases, recorded from the Octave functions; the
Octave test tests/octave/shared_cases_test.m checks the Octave side against
the same files): the generator helpers give the Octave outputs to the bit;
the likelihood layer, whose FFTs round differently, within each case's
tolerance (10 N eps cond(Sigma), relative, per output)."""

import json
import os
import sys

import numpy as np
import pytest

import mexschur
from mex_host import REPO

SHARED = os.path.join(REPO, "tests", "shared_cases")
sys.path.insert(0, SHARED)
from shared_values import decode  # noqa: E402


def load(name):
    with open(os.path.join(SHARED, name)) as f:
        return json.load(f)


CASES = [(name, case) for name in ("covariance.json", "likelihood.json") for case in load(name)]


# Octave's trailing text options, as the Python functions' keywords.
OPTIONS = {"balanced": {"balanced": True}}


def run(case):
    args = [decode(a) for a in case["args"]]
    keywords = OPTIONS[args.pop()] if args and isinstance(args[-1], str) and args[-1] in OPTIONS else {}
    if "model" in case:
        args = [mexschur.ts_model(*[decode(a) for a in case["model"]])] + args
    out = getattr(mexschur, case["call"])(*args, **keywords)
    return out if isinstance(out, tuple) else (out,)


@pytest.mark.parametrize("file,case", CASES, ids=[f"{f}: {c['name']}" for f, c in CASES])
def test_the_octave_outputs(file, case):
    out = run(case)
    expected = [decode(e) for e in case["expected"]]
    assert len(out) == len(expected)
    for i, (got, want) in enumerate(zip(out, expected)):
        got = np.asarray(got, dtype=float)
        got = got.reshape(want.shape) if got.size == want.size and got.ndim <= 1 else got
        assert got.shape == want.shape, f"output {i + 1}: {got.shape} vs {want.shape}"
        if "tolerance" in case:
            error = np.linalg.norm(got - want) / max(np.linalg.norm(want), 1e-300)
            assert error <= case["tolerance"], f"output {i + 1}: {error:.1e}"
        else:
            assert np.array_equal(got.view(np.uint64), want.view(np.uint64)), f"output {i + 1}"
