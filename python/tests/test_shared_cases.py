"""The Python helpers on the cases shared with the Octave suite
(tests/shared_cases): every output equal, to the bit, to what the Octave
function of the same name returns (recorded in the file; the Octave test
tests/octave/covariance_shared_test.m checks the Octave side against it)."""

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


COVARIANCE = load("covariance.json")


@pytest.mark.parametrize("case", COVARIANCE, ids=[c["name"] for c in COVARIANCE])
def test_covariance_helpers_give_the_octave_outputs(case):
    out = getattr(mexschur, case["call"])(*[decode(a) for a in case["args"]])
    out = out if isinstance(out, tuple) else (out,)
    expected = [decode(e) for e in case["expected"]]
    assert len(out) == len(expected)
    for i, (got, want) in enumerate(zip(out, expected)):
        got = np.asarray(got, dtype=float)
        got = got.reshape(-1) if want.ndim == 1 else got
        assert got.shape == want.shape, f"output {i + 1}: {got.shape} vs {want.shape}"
        assert np.array_equal(got.view(np.uint64), want.view(np.uint64)), f"output {i + 1}"
