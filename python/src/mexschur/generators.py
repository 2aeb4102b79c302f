"""Generators of structured symmetric matrices, in the form the gen_*
functions take (the counterparts of the Octave helpers)."""

import numpy as np


def gen_from_matrix(T, starts=(0,), tol=None, *, full_output=False):
    """Generator of a symmetric matrix T in the form the gen_* functions take.

    Returns G (N rows, n columns) with

        T - F T F' = G J G',   J = diag([1]*(n//2) + [-1]*(n//2)),

    where F is the lower shift cut at the block starts: F[k, k-1] = 1 for
    k = 1 .. N-1 except where row k starts a block. `starts` lists the first
    row of every block, counted from 0 (row 0 always starts one). The
    positive columns come first, each half padded with zero columns to the
    same width, so n is even and at least 2.

    G comes from the eigen-decomposition of the displacement D = T - F T F':
    eigenvalues with abs(lambda) <= tol are dropped (default
    N * eps * max(abs(lambda))). A matrix whose blocks are Toeplitz, zero or
    the identity has a displacement of low rank and gets few columns. With
    full_output=True, returns (G, J, F).

    This is the Octave function gen_from_matrix with 0-based starts.

    >>> import numpy as np
    >>> T = 0.8 ** np.abs(np.subtract.outer(np.arange(6), np.arange(6)))
    >>> G, J, F = gen_from_matrix(T, full_output=True)
    >>> G.shape
    (6, 2)
    >>> bool(np.allclose(T - F @ T @ F.T, G @ J @ G.T))
    True
    """
    T = np.asarray(T)
    if T.dtype.kind not in "fiub":
        raise TypeError("gen_from_matrix: T must be a real square matrix")
    if T.ndim != 2 or T.shape[0] != T.shape[1]:
        raise ValueError("gen_from_matrix: T must be a real square matrix")
    T = np.array(T, dtype=float)
    N = T.shape[0]
    if np.linalg.norm(T - T.T, 1) > 8 * N * np.finfo(float).eps * np.linalg.norm(T, 1):
        raise ValueError("gen_from_matrix: T must be symmetric")
    T = (T + T.T) / 2
    starts = np.atleast_1d(np.asarray(starts))
    if starts.size and starts.dtype.kind not in "fiu":
        raise TypeError(f"gen_from_matrix: starts must be row numbers between 0 and {N - 1}")
    if starts.size and (np.any(starts != np.round(starts)) or np.any(starts < 0)
                        or np.any(starts > max(N - 1, 0))):
        raise ValueError(f"gen_from_matrix: starts must be row numbers between 0 and {N - 1}")

    shifted = np.ones(N, dtype=bool)
    shifted[:1] = False
    shifted[starts.astype(int)] = False
    F = np.zeros((N, N))
    rows = np.flatnonzero(shifted)
    F[rows, rows - 1] = 1.0

    D = T - F @ T @ F.T
    D = (D + D.T) / 2
    lam, V = np.linalg.eigh(D)
    if tol is None:
        tol = N * np.finfo(float).eps * (np.max(np.abs(lam)) if lam.size else 0.0)
    positive = np.flatnonzero(lam > tol)
    negative = np.flatnonzero(lam < -tol)
    width = max(positive.size, negative.size, 1)

    G = np.zeros((N, 2 * width))
    G[:, :positive.size] = V[:, positive] * np.sqrt(lam[positive])
    G[:, width:width + negative.size] = V[:, negative] * np.sqrt(-lam[negative])
    if not full_output:
        return G
    J = np.diag(np.r_[np.ones(width), -np.ones(width)])
    return G, J, F
