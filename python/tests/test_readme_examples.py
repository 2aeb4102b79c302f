"""The Python examples of README.md and python/README.md run as written: the
code blocks of each file in order, in one namespace (as a reader types them),
in a scratch folder. A block that raises (an example that no longer fits the
package's arguments) fails the test with the block's text."""

import os
import re

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
READMES = [os.path.join(HERE, "..", "..", "README.md"), os.path.join(HERE, "..", "README.md")]


def python_blocks(path):
    with open(path, encoding="utf-8") as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


@pytest.mark.parametrize("path", READMES, ids=["README.md", "python/README.md"])
def test_every_python_block_runs(path, tmp_path, monkeypatch):
    blocks = python_blocks(path)
    assert blocks, f"{path}: no python block found"
    monkeypatch.chdir(tmp_path)
    namespace = {"print": lambda *args, **kwargs: None}
    for block in blocks:
        try:
            exec(compile(block, path, "exec"), namespace)
        except Exception as e:  # the block's text beside the fault
            pytest.fail(f"{type(e).__name__}: {e}\n{block}")
        if "loglik = " in block:
            # What the example says it computes: the Gaussian log-likelihood
            # of x under toeplitz(acf), here from a dense Cholesky.
            acf, x = namespace["acf"], np.ravel(namespace["x"])
            k = np.arange(acf.size)
            L = np.linalg.cholesky(acf[np.abs(np.subtract.outer(k, k))])
            z = np.linalg.solve(L, x)
            dense = -(acf.size * np.log(2 * np.pi) + 2 * np.log(np.diag(L)).sum() + z @ z) / 2
            assert abs(namespace["loglik"] - dense) <= 1e-10 * abs(dense), block
