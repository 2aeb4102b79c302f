"""The Python helpers and likelihood layer on the cases shared with the
Octave suite (tests/shared_cases, recorded from the Octave functions; the
Octave test tests/octave/shared_cases_test.m checks the Octave side against
the same files): the generator helpers and the likelihood layer (the same C++
model under both) give the Octave outputs to the bit."""

import json
import os
import sys

import numpy as np
import pytest

import mexschur
from mex_host import REPO

SHARED = os.path.join(REPO, "tests", "shared_cases")
sys.path.insert(0, SHARED)
from shared_values import decode, run_case  # noqa: E402


def load(name):
    with open(os.path.join(SHARED, name)) as f:
        return json.load(f)


CASES = [(name, case) for name in ("covariance.json", "likelihood.json") for case in load(name)]


@pytest.mark.parametrize("file,case", CASES, ids=[f"{f}: {c['name']}" for f, c in CASES])
def test_the_octave_outputs(file, case):
    out = run_case(case, mexschur)
    expected = [decode(e) for e in case["expected"]]
    assert len(out) == len(expected)
    for i, (got, want) in enumerate(zip(out, expected)):
        got = np.asarray(got, dtype=float)
        got = got.reshape(want.shape) if got.size == want.size and got.ndim <= 1 else got
        assert got.shape == want.shape, f"output {i + 1}: {got.shape} vs {want.shape}"
        assert np.array_equal(got.view(np.uint64), want.view(np.uint64)), f"output {i + 1}"
