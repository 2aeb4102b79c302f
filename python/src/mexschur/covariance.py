"""Inputs of the gen_* functions for covariance models: the generator of
each function's block form built from its blocks (Toeplitz, identity, zero,
or given by their own displacement), exactly and in O(N n), never forming
the matrix. The counterparts of the Octave helpers in covariance/, with
numpy conventions: blocks and rows indexed from 0, vectors as 1-D arrays.
Errors: TypeError for an input that is not a real numeric array (complex,
sparse, text, objects), ValueError for wrong sizes and values; the messages
are the Octave helpers', with the function's name in front and blocks
numbered from 1 as there ("block (2,1)" is blocks[1][0])."""

import numpy as np

__all__ = ["gen_from_blocks", "gen_fastterms_inputs", "gen_terms_inputs", "gen_curv_inputs",
           "gen_quad_inputs", "gen_cross_inputs", "gen_predict_inputs"]


def _round(x):
    """Round half away from zero (as MATLAB's and Octave's round)."""
    return np.sign(x) * np.floor(np.abs(x) + 0.5)


def _pow2_scale(x):
    """A power of two near sqrt(x): 2^round(log2(x)/2)."""
    with np.errstate(divide="ignore"):
        return np.ldexp(1.0, _round(np.log2(x) / 2).astype(int))


_BLOCKS = "gen_from_blocks"


def _real_vector(x, what, wanted, kinds):
    """x as a 1-D float64 array: TypeError unless a full array of a dtype
    kind in `kinds`, ValueError unless a non-empty vector of finite values
    (what: the message's subject, with the function's name; wanted: what
    the message says it must be)."""
    a = None if _is_sparse(x) else np.asarray(x)
    if a is None or a.dtype.kind not in kinds:
        raise TypeError(f"{what} {wanted}")
    if a.size == 0 or (a.ndim > 1 and max(a.shape) != a.size):
        raise ValueError(f"{what} {wanted}")
    a = a.astype(float).ravel()
    if not np.all(np.isfinite(a)):
        raise ValueError(f"{what} must not contain NaN or Inf")
    return a


def _vector(x, what):
    """A block's vector (gen_from_blocks' messages; booleans are numbers there)."""
    return _real_vector(x, what, "must be a real, non-empty, full vector", "fiub")


def _matrix(x, what):
    a = None if _is_sparse(x) else np.asarray(x)
    if a is None or a.dtype.kind not in "fiub":
        raise TypeError(f"{what} must be a real, full matrix")
    if a.ndim != 2:
        raise ValueError(f"{what} must be a real, full matrix")
    a = a.astype(float)
    if not np.all(np.isfinite(a)):
        raise ValueError(f"{what} must not contain NaN or Inf")
    return a


def _is_sparse(x):
    return not isinstance(x, np.ndarray) and hasattr(x, "tocsr") and hasattr(x, "nnz")


def _is_zero(given):
    if given is None:
        return True
    if isinstance(given, (int, float, np.number)) and not isinstance(given, bool):
        return given == 0
    return isinstance(given, np.ndarray) and given.size == 0 or (
        isinstance(given, list) and len(given) == 0)


def _read_block(given, i, j, mi, mj):
    """(c, r, X, Y): first column and first row of the Toeplitz part of block
    (i, j) (0-based), and its displacement part (X, or X and Y off the
    diagonal)."""
    where = f"{_BLOCKS}: block ({i + 1},{j + 1})"
    if isinstance(given, dict):
        unknown = sorted(set(given) - {"toeplitz", "G", "X", "Y"})
        if unknown:
            raise ValueError(f"{where} has an unknown key '{unknown[0]}' (keys: "
                             "toeplitz, G, X, Y)")
        part = given.get("toeplitz")
        if isinstance(part, dict):
            raise ValueError(f"{where}: toeplitz must be None, 0, 'I', a vector or "
                             "(c, r)")
        c, r, _, _ = _read_block(part, i, j, mi, mj)
        X = Y = None
        if i == j:
            if "X" in given or "Y" in given:
                raise ValueError(f"{where} is on the diagonal: give its displacement as G, not "
                                 "X and Y")
            if "G" in given:
                X = _matrix(given["G"], f"{where}: G")
                if X.shape[0] != mi:
                    raise ValueError(f"{where}: G must have {mi} rows (the block order), not "
                                     f"{X.shape[0]}")
        else:
            if "G" in given:
                raise ValueError(f"{where} is off the diagonal: give its displacement as X "
                                 "and Y (X @ Y.T), not G")
            if ("X" in given) != ("Y" in given):
                raise ValueError(f"{where}: give both X and Y (the displacement is X @ Y.T)")
            if "X" in given:
                X = _matrix(given["X"], f"{where}: X")
                Y = _matrix(given["Y"], f"{where}: Y")
                if X.shape[0] != mi or Y.shape[0] != mj or X.shape[1] != Y.shape[1]:
                    raise ValueError(
                        f"{where}: X must be {mi}-by-k and Y {mj}-by-k (the same k), not "
                        f"{X.shape[0]}-by-{X.shape[1]} and {Y.shape[0]}-by-{Y.shape[1]}")
        return c, r, X, Y
    if _is_zero(given):
        return np.zeros(mi), np.zeros(mj), None, None
    if isinstance(given, str):
        if given != "I":
            raise ValueError(f"{where}: the only text form is 'I' (the identity), "
                             f"not '{given}'")
        c, r = np.zeros(mi), np.zeros(mj)
        c[0] = r[0] = 1.0
        return c, r, None, None
    if isinstance(given, tuple):
        if len(given) != 2:
            raise ValueError(f"{where}: a tuple must be (c, r): the first column and "
                             "the first row")
        c = _vector(given[0], f"{where}: c")
        r = _vector(given[1], f"{where}: r")
        if c.size != mi or r.size != mj:
            raise ValueError(f"{where} is {mi}-by-{mj}: c needs {mi} values and r {mj}, "
                             f"not {c.size} and {r.size}")
        if c[0] != r[0]:
            raise ValueError(f"{where}: c[0] and r[0] are the same entry and must be equal "
                             f"({c[0]:g} != {r[0]:g})")
        if i == j and not np.array_equal(c, r):
            raise ValueError(f"{where} is a diagonal block and must be symmetric (c = r)")
        return c, r, None, None
    if not (isinstance(given, (list, np.ndarray, np.number, int, float)) or _is_sparse(given)):
        raise TypeError(f"{where} must be None, 0, 'I', a vector, (c, r) or a dict, "
                        f"not a {type(given).__name__}")
    c = _vector(given, where)
    if mi != mj or c.size != mi:
        raise ValueError(f"{where} is {mi}-by-{mj}: a vector c gives the "
                         f"{c.size}-by-{c.size} block toeplitz(c); use (c, r) otherwise")
    return c, c, None, None


def _embed(part, rows, N):
    X = np.zeros((N, part.shape[1]))
    X[rows, :] = part
    return X


def _pairs_of(X, Y):
    """X Y' + Y X' as P P' - Q Q', column by column, with power-of-two scales."""
    keep = np.any(X != 0, axis=0) & np.any(Y != 0, axis=0)
    X, Y = X[:, keep], Y[:, keep]
    nx = np.max(np.abs(X), axis=0) if X.size else np.zeros(0)
    ny = np.max(np.abs(Y), axis=0) if Y.size else np.zeros(0)
    s = _pow2_scale(ny / (2 * nx))
    return X * s + Y / (2 * s), X * s - Y / (2 * s)


def gen_from_blocks(blocks, sizes):
    """Generator of a symmetric block matrix from its blocks, never forming it.

    Returns the N-by-n generator G that the gen_* functions take for the
    symmetric matrix T with diagonal blocks of the orders in `sizes`
    (N = sum(sizes); F the lower shift cut at the block starts):

        T - F T F' = G J G',  J = diag([1]*(n//2) + [-1]*(n - n//2)).

    `blocks` is a b-by-b list of lists; block [i][j], i >= j, of size
    sizes[i]-by-sizes[j], is one of

      None or 0      the zero block
      'I'            the identity (ones on the main diagonal)
      c              a vector: the symmetric Toeplitz block toeplitz(c)
      (c, r)         a tuple: toeplitz(c, r), first column c, first row r
      a dict         {'toeplitz': any of the above (optional), and 'G': an
                     m_i-by-g generator of the rest R of a diagonal block
                     (R - Z R Z' = G J G'), or 'X', 'Y' for an off-diagonal
                     block (R - Z_i R Z_j' = X Y')}

    Blocks above the diagonal must be None (block [j][i] is block [i][j]').
    G is exact up to one rounding per start row: every column pair is
    (s e + w/(2s), s e - w/(2s)) with s a power of two. This is the Octave
    function gen_from_blocks; G has the same columns, to the bit.

    >>> import numpy as np
    >>> m = 4; a = 0.7 ** np.arange(m)
    >>> G = gen_from_blocks([[a, None], ["I", 0]], [m, m])
    >>> G.shape
    (8, 2)
    >>> import mexschur
    >>> logdet = mexschur.gen_fastterms(G, np.ones(m))[0]
    >>> A = a[np.abs(np.subtract.outer(np.arange(m), np.arange(m)))]
    >>> bool(np.isclose(logdet, np.linalg.slogdet(A)[1]))
    True
    """
    sizes_a = np.asarray(sizes)
    wanted = f"{_BLOCKS}: sizes must be a vector of positive integers (the block orders)"
    if sizes_a.dtype.kind not in "fiu" or _is_sparse(sizes):
        raise TypeError(wanted)
    if (sizes_a.ndim > 1 or sizes_a.size == 0 or not np.all(np.isfinite(sizes_a))
            or np.any(sizes_a != np.round(sizes_a)) or np.any(sizes_a < 1)):
        raise ValueError(wanted)
    sizes = [int(s) for s in np.atleast_1d(sizes_a)]
    b = len(sizes)
    if (not isinstance(blocks, (list, tuple)) or len(blocks) != b
            or any(not isinstance(row, (list, tuple)) or len(row) != b for row in blocks)):
        raise ValueError(f"{_BLOCKS}: blocks must be a {b}-by-{b} list of lists (one entry per "
                         "block)")
    N = sum(sizes)
    first = np.r_[0, np.cumsum(sizes[:-1])].astype(int)

    C = np.zeros((N, b))
    extra_pos, extra_neg = [], []
    for i in range(b):
        for j in range(b):
            if j > i:
                if not (blocks[i][j] is None or (isinstance(blocks[i][j], list) and not blocks[i][j])):
                    raise ValueError(f"{_BLOCKS}: block ({i + 1},{j + 1}) is above the diagonal "
                                     f"and must be None (it is block ({j + 1},{i + 1}) transposed)")
                continue
            c, r, X, Y = _read_block(blocks[i][j], i, j, sizes[i], sizes[j])
            rows_i = slice(first[i], first[i] + sizes[i])
            rows_j = slice(first[j], first[j] + sizes[j])
            C[rows_i, j] = c
            if i != j:
                C[rows_j, i] = r
                if X is not None:
                    P, Q = _pairs_of(_embed(X, rows_i, N), _embed(Y, rows_j, N))
                    extra_pos.append(P)
                    extra_neg.append(Q)
            elif X is not None:
                h = X.shape[1] // 2
                extra_pos.append(_embed(X[:, :h], rows_i, N))
                extra_neg.append(_embed(X[:, h:], rows_i, N))

    # Columns outside the start rows, and the start-row entries folded into them.
    starts = first
    M = C[starts, :]
    W = C.copy()
    W[starts, :] = 0
    active = np.any(W != 0, axis=0)
    rest = np.zeros((b, b))
    for j in range(b):
        for i in range(j, b):
            value = M[i, j]
            if value == 0:
                continue
            if i == j:
                if active[j]:
                    W[starts[j], j] = value / 2  # the pair gives it twice
                else:
                    rest[j, j] = value
            elif active[j]:
                W[starts[i], j] = value
            elif active[i]:
                W[starts[j], i] = value
            else:
                rest[i, j] = value
    singles_pos, singles_neg = [], []
    for j in np.flatnonzero(np.any(rest != 0, axis=0)):
        if np.any(rest[j + 1:, j] != 0):
            w = np.zeros(N)
            w[starts[j]] = rest[j, j] / 2
            w[starts[j + 1:]] = rest[j + 1:, j]
            W[:, j] = w
            active[j] = True
        else:
            column = np.zeros((N, 1))
            column[starts[j], 0] = np.sqrt(abs(rest[j, j]))
            (singles_pos if rest[j, j] > 0 else singles_neg).append(column)

    # Each active start: (s e + w/(2s), s e - w/(2s)), s a power of two.
    k = np.flatnonzero(active)
    W = W[:, k]
    at = (starts[k], np.arange(k.size))
    pivot = W[at]
    scale = np.abs(pivot)
    no_pivot = scale == 0
    if np.any(no_pivot):
        scale[no_pivot] = np.max(np.abs(W[:, no_pivot]), axis=0)
    s = _pow2_scale(scale / 2)
    Hs = W / (2 * s)
    P, Q = Hs.copy(), -Hs
    P[at] = s + Hs[at]
    Q[at] = s - Hs[at]

    positive = np.hstack([P] + extra_pos + singles_pos)
    negative = np.hstack([Q] + extra_neg + singles_neg)
    positive = positive[:, np.any(positive != 0, axis=0)]
    negative = negative[:, np.any(negative != 0, axis=0)]
    p, q = positive.shape[1], negative.shape[1]
    if p == 0 and q == 0:
        return np.zeros((N, 2))
    width_pos, width_neg = (q - 1, q) if q > p else (p, p)
    return np.hstack([positive, np.zeros((N, width_pos - p)), negative,
                      np.zeros((N, width_neg - q))])


# Checks of the helpers' inputs (the Octave helpers' private/ functions).

def _check_vector(x, name, caller, count=None):
    """x as a 1-D float64 array: TypeError unless a real numeric (not
    boolean, as in Octave) full array, ValueError unless a finite non-empty
    vector (of `count` values)."""
    a = _real_vector(x, f"{caller}: {name}", "must be a real, full, non-empty numeric vector",
                     "fiu")
    if count is not None and a.size != count:
        raise ValueError(f"{caller}: {name} must have {count} values, not {a.size}")
    return a


def _check_acf(acf, name, caller, count=None):
    acf = _check_vector(acf, name, caller)
    if count is not None and acf.size < count:
        raise ValueError(f"{caller}: {name} needs at least {count} values (lags 0 .. "
                         f"{count - 1}), not {acf.size}")
    if not acf[0] > 0:
        raise ValueError(f"{caller}: {name}[0] is a variance and must be positive, not {acf[0]:g}")
    return acf


def _unit(m):
    e = np.zeros(m)
    e[0] = 1.0
    return e


def _stationary_blocks(acf, sizes):
    """Blocks of toeplitz(acf) cut into consecutive windows (lower triangle)."""
    b = len(sizes)
    first = np.r_[0, np.cumsum(sizes)]
    blocks = [[None] * b for _ in range(b)]
    for i in range(b):
        blocks[i][i] = acf[:sizes[i]]
        for j in range(i):
            lag = first[i] - first[j]
            blocks[i][j] = (acf[lag:lag + sizes[i]], acf[lag - sizes[j] + 1:lag + 1][::-1])
    return blocks


def _three_block_inputs(caller, acfA, B, b, balanced):
    acfA = _check_acf(acfA, "acfA", caller)
    m = acfA.size
    if isinstance(B, tuple):
        if len(B) != 2:
            raise ValueError(f"{caller}: B as a tuple must be (c, r): first column and first "
                             "row of B")
        c = _check_vector(B[0], "B[0] (first column of B)", caller, m)
        r = _check_vector(B[1], "B[1] (first row of B)", caller, m)
        if c[0] != r[0]:
            raise ValueError(f"{caller}: B[0][0] and B[1][0] are both B[0, 0] and must be "
                             f"equal ({c[0]:g} != {r[0]:g})")
    else:
        c = r = _check_vector(B, "B", caller, m)
    scale = 1.0
    if balanced:
        # B scaled by a power of two to A's scale: the results in B are exact
        # after dividing by it.
        largest = max(np.max(np.abs(c)), np.max(np.abs(r)))
        if largest > 0:
            with np.errstate(over="ignore", divide="ignore", under="ignore"):
                e = _round(np.log2(np.max(np.abs(acfA)) / largest))
                scale = float(np.ldexp(1.0, int(np.clip(e, -3000, 3000)))) if np.isfinite(e) else np.inf
                if not np.isfinite(scale * largest) or scale * largest == 0:
                    scale = 1.0  # out of range: B as it is
            c, r = scale * c, scale * r
    block = (c, r) if isinstance(B, tuple) else c
    b = _unit(m) if b is None else _check_vector(b, "the vector", caller, m)
    G = gen_from_blocks([[acfA, None, None], [block, 0, None], ["I", 0, 0]], [m, m, m])
    return (G, b, scale) if balanced else (G, b)


def _window_and_vector(acf, y, windows, caller):
    acf = _check_acf(acf, "acf", caller)
    if y is None:
        m = acf.size // windows
        if m < 1:
            raise ValueError(f"{caller}: acf needs at least {windows} values for windows of "
                             "one value")
        y = _unit(m)
    else:
        y = _check_vector(y, "y", caller)
        m = y.size
    acf = _check_acf(acf, "acf", caller, windows * m)
    return acf, m, y


def gen_fastterms_inputs(acf, v=None):
    """Inputs (G, v) of gen_fastterms for A = toeplitz(acf), m = len(acf).

    G is the 2m-by-2 generator of T = [[A, I], [I, 0]]; v defaults to e_0.
    gen_fastterms(G, v) then gives (ln|det A|, -v'A^-1 v, -tr(A^-1),
    v'A^-2 v, -A^-1 v); for a zero-mean Gaussian series x with
    autocovariance acf, v = x gives the log-likelihood
    -(m ln(2 pi) + r1 - r2)/2.

    >>> import numpy as np, mexschur
    >>> acf = 0.7 ** np.arange(6) / (1 - 0.49)
    >>> x = np.array([0.5, 0.1, -0.3, 0.8, 1.1, 0.4])
    >>> G, v = gen_fastterms_inputs(acf, x)
    >>> r1, r2 = mexschur.gen_fastterms(G, v, nout=2)
    >>> A = acf[np.abs(np.subtract.outer(np.arange(6), np.arange(6)))]
    >>> bool(np.isclose(r1, np.linalg.slogdet(A)[1])), bool(np.isclose(r2, -x @ np.linalg.solve(A, x)))
    (True, True)
    """
    caller = "gen_fastterms_inputs"
    acf = _check_acf(acf, "acf", caller)
    m = acf.size
    v = _unit(m) if v is None else _check_vector(v, "v", caller, m)
    return gen_from_blocks([[acf, None], ["I", 0]], [m, m]), v


def gen_terms_inputs(acfA, B, b=None, *, balanced=False):
    """Inputs (G, b) of gen_terms for T = [[A, B', I], [B, 0, 0], [I, 0, 0]].

    A = toeplitz(acfA) of order m; B a vector (toeplitz(B), symmetric) or a
    tuple (c, r) (toeplitz(c, r)); b defaults to e_0. G is 3m-by-4 (J =
    diag(1, 1, -1, -1)) for m >= 2 and 3-by-2 for m = 1 (a block of one row
    has no displacement outside its start row); b has m values. For a
    Gaussian series x with covariance A(theta), b = x and B = dA/dtheta,
    results 5 and 7 give the log-likelihood -(m ln(2 pi) + r5 - r7)/2 and
    (r1 + r2)/2 its derivative in theta (r1 is -tr(A^-1 B) already).
    With balanced=True, B is scaled by a power of two `scale` to A's size
    and (G, b, scale) returned: the results in B divided by scale are those
    of the given B, exactly (Octave's option 'balanced').

    >>> import numpy as np, mexschur
    >>> m, rho = 4, 0.6
    >>> acf = rho ** np.arange(m); dacf = np.arange(m) * rho ** np.maximum(np.arange(m) - 1, 0)
    >>> G, b = gen_terms_inputs(acf, dacf, [0.3, -1.2, 0.4, 0.9])
    >>> r = mexschur.gen_terms(G, b)
    >>> T = lambda c: c[np.abs(np.subtract.outer(np.arange(m), np.arange(m)))]
    >>> bool(np.isclose(r[0], -np.trace(np.linalg.solve(T(acf), T(dacf)))))
    True
    """
    return _three_block_inputs("gen_terms_inputs", acfA, B, b, balanced)


def gen_curv_inputs(acfA, B, v=None, *, balanced=False):
    """Inputs (G, v) of gen_curv, gen_curv_proper and gen_curv_alt.

    The layout of gen_terms_inputs: T = [[A, B', I], [B, 0, 0], [I, 0, 0]]
    (G 3m-by-4, 3-by-2 for m = 1), so that gen_curv(G, v) gives
    (-tr(B A^-1), -B A^-1 v). gen_curv and
    gen_curv_proper need m >= 3; gen_curv_alt works for every m >= 1.
    balanced=True as in gen_terms_inputs.

    >>> import numpy as np, mexschur
    >>> m = 4; acf = 0.6 ** np.arange(2 * m)
    >>> B = (acf[m:2 * m], acf[m:0:-1])
    >>> G, v = gen_curv_inputs(acf[:m], B, [1.0, 0.0, 0.0, 2.0])
    >>> r1, r2 = mexschur.gen_curv(G, v)
    >>> i = np.arange(m); A = acf[np.abs(np.subtract.outer(i, i))]
    >>> Bm = np.where(np.subtract.outer(i, i) >= 0, B[0][np.abs(np.subtract.outer(i, i))],
    ...               B[1][np.abs(np.subtract.outer(i, i))])
    >>> bool(np.isclose(r1, -np.trace(Bm @ np.linalg.inv(A)))), np.allclose(r2, -Bm @ np.linalg.solve(A, v))
    (True, True)
    """
    return _three_block_inputs("gen_curv_inputs", acfA, B, v, balanced)


def gen_quad_inputs(acf, y=None):
    """Inputs (G, y) of gen_quad for two windows of a stationary series.

    T = [[S, [0; I]], [[0, I], 0]], S = toeplitz(acf[:2m]) cut into a past
    and a future window of m values; with C = S22 - S21 S11^-1 S12,
    gen_quad(G, y) gives (-tr(C^-1), -C^-1 y). m = len(y); without y,
    m = len(acf) // 2 and y = e_0.

    >>> import numpy as np, mexschur
    >>> m = 4; acf = 0.9 ** np.arange(2 * m)
    >>> G, y = gen_quad_inputs(acf, np.ones(m))
    >>> r1, r2 = mexschur.gen_quad(G, y)
    >>> i = np.arange(2 * m); S = acf[np.abs(np.subtract.outer(i, i))]
    >>> C = S[m:, m:] - S[m:, :m] @ np.linalg.solve(S[:m, :m], S[:m, m:])
    >>> bool(np.isclose(r1, -np.trace(np.linalg.inv(C)))), np.allclose(r2, -np.linalg.solve(C, y))
    (True, True)
    """
    caller = "gen_quad_inputs"
    acf, m, y = _window_and_vector(acf, y, 2, caller)
    blocks = _stationary_blocks(acf, [m, m])
    blocks = [blocks[0] + [None], blocks[1] + [None], [0, "I", 0]]
    return gen_from_blocks(blocks, [m, m, m]), y


def gen_cross_inputs(acf, y=None, z=None):
    """Inputs (G, y, z) of gen_cross for three windows of a stationary series.

    T = [[S, [0; I; 0]], [[0, I, 0], 0]], S = toeplitz(acf[:3m]); with
    window 0 eliminated, C = S22 - S21 S11^-1 S12 and
    H = S23 - S21 S11^-1 S13, gen_cross(G, y, z) gives
    (-tr(H' C^-1)/z, -H' C^-1 y / z, -tr(C^-1)). z defaults to 1.

    >>> import numpy as np, mexschur
    >>> m = 3; acf = 0.8 ** np.arange(3 * m)
    >>> G, y, z = gen_cross_inputs(acf, [1.0, 2.0, 3.0], 2.0)
    >>> r1, r2, r3 = mexschur.gen_cross(G, y, z)
    >>> i = np.arange(3 * m); S = acf[np.abs(np.subtract.outer(i, i))]
    >>> a, b, c = slice(0, m), slice(m, 2 * m), slice(2 * m, 3 * m)
    >>> C = S[b, b] - S[b, a] @ np.linalg.solve(S[a, a], S[a, b])
    >>> H = S[b, c] - S[b, a] @ np.linalg.solve(S[a, a], S[a, c])
    >>> bool(np.isclose(r3, -np.trace(np.linalg.inv(C)))), np.allclose(r2, -H.T @ np.linalg.solve(C, y) / z)
    (True, True)
    """
    caller = "gen_cross_inputs"
    if z is None:
        z = 1.0
    za = np.asarray(z)
    wanted = f"{caller}: z must be a real, finite, non-zero scalar"
    if za.dtype.kind not in "fiu":
        raise TypeError(wanted)
    if za.size != 1 or not np.isfinite(za).all() or za == 0:
        raise ValueError(wanted)
    z = float(za.ravel()[0])
    acf, m, y = _window_and_vector(acf, y, 3, caller)
    blocks = _stationary_blocks(acf, [m, m, m])
    blocks = [row + [None] for row in blocks] + [[0, "I", 0, 0]]
    return gen_from_blocks(blocks, [m, m, m, m]), y, z


def gen_predict_inputs(acf, y, h):
    """Inputs (G, rows) of gen_predict for forecasting h values after y.

    G is the generator of T = [[S11, S12, y], [S21, S22, 0], [y', 0, 0]]
    (blocks of K = len(y), h and 1 rows; [[S11, S12], [S21, S22]] =
    toeplitz(acf[:K+h])) and rows = zeros((K, 0)) carries K. Then
    gen_predict(G, rows) gives (r1, r2) with, for t = 0 .. h-1, -r1[t] the
    forecast of value K+t and acf[0] - r2[t] its error variance.

    >>> import numpy as np, mexschur
    >>> rho = 0.8; acf = rho ** np.arange(8)
    >>> y = np.array([0.2, -0.4, 0.1, 0.9, 1.3])
    >>> G, rows = gen_predict_inputs(acf, y, 3)
    >>> r1, r2 = mexschur.gen_predict(G, rows)
    >>> np.allclose(-r1, rho ** np.arange(1, 4) * y[-1]), np.allclose(acf[0] - r2, 1 - rho ** (2 * np.arange(1, 4)))
    (True, True)
    """
    caller = "gen_predict_inputs"
    y = _check_vector(y, "y", caller)
    K = y.size
    ha = np.asarray(h)
    wanted = f"{caller}: h must be a positive integer (the number of values to forecast)"
    if ha.dtype.kind not in "fiu":
        raise TypeError(wanted)
    if ha.size != 1 or not np.isfinite(ha).all() or ha != np.round(ha) or ha < 1:
        raise ValueError(wanted)
    h = int(ha.ravel()[0])
    acf = _check_acf(acf, "acf", caller, K + h)
    top = _stationary_blocks(acf, [K, h])
    blocks = [top[0] + [None], top[1] + [None], [(y[:1], y), 0, 0]]
    return gen_from_blocks(blocks, [K, h, 1]), np.zeros((K, 0))
