"""Log-determinants, traces, solves and prediction terms of structured
symmetric matrices from their displacement generator.

A symmetric matrix T of order N is given by its generator G (N rows, n
columns) through the displacement equation

    T - F T F' = G J G',

where F shifts rows down by one within each block of rows and J is +1 on
the first n//2 columns of G and -1 on the others. Each function runs a fixed
number of steps of the generalized Schur algorithm on G and returns what it
reads from the pivots, without forming T, its factors or an inverse: O(N^2 n)
time and O(N n) memory. These twelve functions, and the two Toeplitz
functions below, are the MATLAB/Octave MEX modules of this project,
compiled from the same sources, and give the same results to the bit.

Conventions of every function:

- Inputs are float64 arrays (or what numpy.asarray turns into one): G with
  two dimensions; vectors of any shape, read in column-major order. Other
  dtypes and complex arrays raise TypeError, wrong sizes ValueError, both
  with the messages of the MEX modules. Arrays that are column-major float64
  already are read in place; others are copied into that layout.
- The results are a tuple: scalars as numpy.float64, columns as 1-D float64
  arrays. nout= asks for the first nout of them (default: all); the others
  are then never made into arrays.
- The interpreter lock is released while the steps run, so calls from
  several threads run in parallel. Do not write into an input from another
  thread during a call.
- Out of memory raises MemoryError; nothing is left allocated.

gen_from_blocks builds the generator of a block matrix from its blocks
(Toeplitz, identity, zero, low-rank corrections) exactly in O(N n), and the
gen_*_inputs helpers the inputs of each function for covariance models from
an autocovariance; gen_from_matrix builds one of any dense matrix (for trying
the functions on small cases).

toeplitz_terms and toeplitz_score are the functions of a symmetric Toeplitz
matrix given by its first column (the MEX modules of the same names): the
results of gen_fastterms and gen_terms without a generator, in O(m log^2 m)
by the superfast Schur algorithm (Levinson-Durbin below m = 64), with the
number of negative pivots and an accuracy record. toeplitz_loglik gives only
what a Gaussian log-likelihood needs (ln|det A|, the quadratic form, the
pivot count and the record), without the trace and the second solve. Their inputs follow the
conventions above, except that the first input is a vector (any shape).

Model, with ts_model and ts_loglik, ts_fisher, ts_hessian, ts_forecast,
ts_solve, is the likelihood layer of stationary Gaussian series: the C++
model of the MATLAB/Octave ts_* functions, held between calls (exact
log-likelihood, gradient, Fisher information, Hessian, forecasts, solves).
"""

from . import _core

__version__ = "1.0.0"
from .covariance import (gen_cross_inputs, gen_curv_inputs, gen_fastterms_inputs, gen_from_blocks,
                         gen_predict_inputs, gen_quad_inputs, gen_terms_inputs)
from .generators import gen_from_matrix
from .likelihood import (Model, TSModel, ts_fisher, ts_forecast, ts_hessian, ts_loglik,
                         ts_model, ts_solve)
from .models import Forecast, StationaryModel, StationaryResults, acf, param_names, simulate
from .structured import GapModel, JointModel

__all__ = [
    "gen_terms", "gen_terms_proper", "gen_curv", "gen_curv_proper", "gen_curv_alt",
    "gen_quad", "gen_quad_proper", "gen_cross", "gen_cross_proper", "gen_fastterms",
    "gen_predict", "gen_predict_proper", "gen_from_matrix", "gen_from_blocks",
    "gen_fastterms_inputs", "gen_terms_inputs", "gen_curv_inputs", "gen_quad_inputs",
    "gen_cross_inputs", "gen_predict_inputs", "toeplitz_terms", "toeplitz_score",
    "toeplitz_loglik",
    "Model", "TSModel", "ts_model", "ts_loglik", "ts_fisher", "ts_hessian", "ts_forecast", "ts_solve",
    "acf", "simulate", "param_names", "StationaryModel", "StationaryResults", "Forecast",
    "GapModel", "JointModel",
]

_index = {name: i for i, name in enumerate(_core.module_names)}
_most = dict(zip(_core.module_names, _core.results_most))


def _run(name, inputs, nout):
    return _core.call(_index[name], inputs, _most[name] if nout is None else nout)


def gen_terms(G, b, *, nout=None):
    """Eight terms of the leading block of a three-block matrix in one pass.

    T = [[A, B', I], [B, *, *], [I, *, *]] of order N = 3*m0 (blocks of
    m0 = N//3 rows, F shifting within each block). With x = -A^-1 b and
    y = B x, the results are

        (-tr(A^-1 B), x'y, y, x, ln|det A|, -tr(A^-1), b'x, x'x).

    b needs at least m0 values.

    >>> import numpy as np, mexschur
    >>> A = np.array([[4.0, 1.0], [1.0, 3.0]]); B = np.array([[1.0, 0.5], [0.5, 2.0]])
    >>> I, Z = np.eye(2), np.zeros((2, 2))
    >>> T = np.block([[A, B.T, I], [B, Z, Z], [I, Z, Z]])
    >>> G = mexschur.gen_from_matrix(T, starts=[0, 2, 4])
    >>> b = np.array([1.0, 2.0])
    >>> r = mexschur.gen_terms(G, b)
    >>> x = -np.linalg.solve(A, b)
    >>> np.allclose(r[3], x), np.allclose(r[2], B @ x)
    (True, True)
    >>> round(float(r[4]), 10) == round(np.log(np.linalg.det(A)), 10)
    True
    >>> ld, = mexschur.gen_terms(G, b, nout=1)
    """
    return _run("gen_terms", (G, b), nout)


def gen_terms_proper(G, b, *, nout=None):
    """gen_terms with the generator brought to proper form in every step.

    Same results in exact arithmetic; the rotation can keep ill-conditioned
    cases more accurate.

    >>> import numpy as np, mexschur
    >>> G = np.array([[2.0, 0.5], [0.3, 0.1], [0.2, 0.4]])
    >>> a, b = mexschur.gen_terms(G, [1.0, 2.0, 3.0])[4], mexschur.gen_terms_proper(G, [1.0, 2.0, 3.0])[4]
    >>> bool(np.isclose(a, b))
    True
    """
    return _run("gen_terms_proper", (G, b), nout)


def gen_curv(G, v, *, nout=None):
    """Curvature terms of a three-block matrix: (-tr(T21 T11^-1), -T21 T11^-1 v).

    T has blocks of m0 = N//3 rows with T31 = I; rows N-2 and N-1 of G do
    not enter (T is the matrix of G with those rows zero, e.g. a third block
    row [I, 0, 0] with Toeplitz blocks). v needs at least m0 values.

    >>> import numpy as np, mexschur
    >>> A = 4 * np.eye(3) + np.eye(3, k=1) + np.eye(3, k=-1)
    >>> B = np.eye(3) + 0.5 * (np.eye(3, k=1) + np.eye(3, k=-1))
    >>> I, Z = np.eye(3), np.zeros((3, 3))
    >>> G = mexschur.gen_from_matrix(np.block([[A, B.T, I], [B, Z, Z], [I, Z, Z]]), starts=[0, 3, 6])
    >>> v = np.array([1.0, 2.0, -1.0])
    >>> t, u = mexschur.gen_curv(G, v)
    >>> bool(np.isclose(t, -np.trace(B @ np.linalg.inv(A))))
    True
    >>> np.allclose(u, -B @ np.linalg.solve(A, v))
    True
    """
    return _run("gen_curv", (G, v), nout)


def gen_curv_proper(G, v, *, nout=None):
    """gen_curv with the generator brought to proper form in every step.

    >>> import numpy as np, mexschur
    >>> G = np.array([[2.0, 0.5], [0.3, 0.1], [0.2, 0.4]])
    >>> np.allclose(mexschur.gen_curv(G, [1.0])[1], mexschur.gen_curv_proper(G, [1.0])[1])
    True
    """
    return _run("gen_curv_proper", (G, v), nout)


def gen_curv_alt(G, v, *, nout=None):
    """Curvature terms for a third block row with one row of displacement.

    (-tr(T21 T11^-1), -T21 T11^-1 v) when T31 = I and the displacement of
    block row 3 is zero below its first row (e.g. T = [[A, B', I], [B, *, 0],
    [I, 0, 0]]); the results are results 1 and 3 of gen_terms, to the bit.

    >>> import numpy as np, mexschur
    >>> G = np.array([[2.0, 0.5], [0.3, 0.1], [0.2, 0.4]])
    >>> t, u = mexschur.gen_curv_alt(G, [1.0])
    >>> r = mexschur.gen_terms(G, [1.0])
    >>> (t == r[0], bool(np.all(u == r[2])))
    (True, True)
    """
    return _run("gen_curv_alt", (G, v), nout)


def gen_quad(G, y, *, nout=None):
    """Trace and solve with a Schur complement: (-tr(C^-1), -C^-1 y).

    T = [[T11, T12, 0], [T21, T22, I], [0, I, 0]] (blocks of m0 = N//3
    rows) and C = T22 - T21 T11^-1 T12. y needs at least m0 values.

    >>> import numpy as np, mexschur
    >>> A = np.array([[4.0, 1.0], [1.0, 3.0]]); B = np.array([[1.0, 0.5], [0.5, 2.0]])
    >>> D = np.array([[5.0, 1.0], [1.0, 6.0]]); I, Z = np.eye(2), np.zeros((2, 2))
    >>> G = mexschur.gen_from_matrix(np.block([[A, B.T, Z], [B, D, I], [Z, I, Z]]), starts=[0, 2, 4])
    >>> C = D - B @ np.linalg.solve(A, B.T)
    >>> t, s = mexschur.gen_quad(G, [1.0, -1.0])
    >>> bool(np.isclose(t, -np.trace(np.linalg.inv(C)))), np.allclose(s, -np.linalg.solve(C, [1.0, -1.0]))
    (True, True)
    """
    return _run("gen_quad", (G, y), nout)


def gen_quad_proper(G, y, *, nout=None):
    """gen_quad with the generator brought to proper form in every step.

    >>> import numpy as np, mexschur
    >>> G = np.array([[2.0, 0.5], [0.3, 0.1], [0.2, 0.4]])
    >>> bool(np.isclose(mexschur.gen_quad(G, [1.0])[0], mexschur.gen_quad_proper(G, [1.0])[0]))
    True
    """
    return _run("gen_quad_proper", (G, y), nout)


def gen_cross(G, y, z, *, nout=None):
    """Cross terms of a four-block matrix: (-tr(H' C^-1)/z, -H' C^-1 y/z, -tr(C^-1)).

    T = [[T11, T12, T13, 0], [T21, T22, T23, I], [T31, T32, T33, 0],
    [0, I, 0, 0]] (blocks of m0 = N//4 rows), with C and H the blocks 22 and
    23 of the Schur complement of T11: C = T22 - T21 T11^-1 T12 and
    H = T23 - T21 T11^-1 T13. y needs at least m0 values; z is a scalar
    (only its first value is read).

    >>> import numpy as np, mexschur
    >>> T = np.array([[4.0, 1.0, 0.5, 0.0], [1.0, 3.0, 0.7, 1.0],
    ...               [0.5, 0.7, 2.0, 0.0], [0.0, 1.0, 0.0, 0.0]])
    >>> G = mexschur.gen_from_matrix(T, starts=[0, 1, 2, 3])
    >>> C = 3.0 - 1.0 / 4.0; H = 0.7 - 0.5 / 4.0
    >>> r1, r2, r3 = mexschur.gen_cross(G, [2.0], 2.5)
    >>> bool(np.isclose(r1, -H / (C * 2.5))), bool(np.isclose(r3, -1.0 / C))
    (True, True)
    """
    return _run("gen_cross", (G, y, z), nout)


def gen_cross_proper(G, y, z, *, nout=None):
    """gen_cross with the generator brought to proper form in every step.

    >>> import numpy as np, mexschur
    >>> G = np.array([[2.0, 0.5], [0.3, 0.1], [0.2, 0.4], [0.1, 0.0]])
    >>> bool(np.isclose(mexschur.gen_cross(G, [1.0], 2.0)[2], mexschur.gen_cross_proper(G, [1.0], 2.0)[2]))
    True
    """
    return _run("gen_cross_proper", (G, y, z), nout)


def gen_fastterms(G, v, *, nout=None):
    """Log-determinant, trace and solve of a leading block in one pass.

    T = [[A, I], [I, *]] of order N = 2m (m = N//2); the results are

        (ln|det A|, -v' A^-1 v, -tr(A^-1), v' A^-2 v, w = -A^-1 v).

    Row N-1 of G does not enter. v needs at least m values.

    >>> import numpy as np, mexschur
    >>> A = np.array([[2.0, 0.5, 0.1], [0.5, 2.0, 0.5], [0.1, 0.5, 2.0]])
    >>> T = np.block([[A, np.eye(3)], [np.eye(3), np.zeros((3, 3))]])
    >>> G = mexschur.gen_from_matrix(T, starts=[0, 3])
    >>> v = np.array([1.0, 0.0, -1.0])
    >>> logdet, q, t, q2, w = mexschur.gen_fastterms(G, v)
    >>> bool(np.isclose(logdet, np.linalg.slogdet(A)[1])), np.allclose(w, -np.linalg.solve(A, v))
    (True, True)
    >>> logdet_only, = mexschur.gen_fastterms(G, v, nout=1)
    """
    return _run("gen_fastterms", (G, v), nout)


def gen_predict(G, first, *, nout=None):
    """Prediction terms after the first K rows: (r1, r2), each of N-K-1 values.

    K is the number of rows of `first` (its first axis; a 0-d array counts
    as one row); its values are not read. With A = T[:K, :K], for the rows
    K+t of the middle block, t = 0 .. N-K-2:

        r2[t] = T[K+t, :K] A^-1 T[:K, K+t]     (drop of the diagonal entry)
        r1[t] = -T[N-1, :K] A^-1 T[:K, K+t]    (term against the last row)

    so T[K+t, K+t] - r2[t] is the conditional variance of variable K+t given
    the first K. G is the generator for the block starts [0, K, N-1].

    >>> import numpy as np, mexschur
    >>> T = 0.6 ** np.abs(np.subtract.outer(np.arange(6), np.arange(6)))
    >>> G = mexschur.gen_from_matrix(T, starts=[0, 2, 5])
    >>> r1, r2 = mexschur.gen_predict(G, np.zeros(2))
    >>> A = T[:2, :2]
    >>> np.allclose(r2, [T[2 + t, :2] @ np.linalg.solve(A, T[:2, 2 + t]) for t in range(3)])
    True
    """
    return _run("gen_predict", (G, first), nout)


def gen_predict_proper(G, first, *, nout=None):
    """gen_predict with the generator brought to proper form in every step.

    >>> import numpy as np, mexschur
    >>> G = np.array([[2.0, 0.5], [0.3, 0.1], [0.2, 0.4], [0.1, 0.0]])
    >>> np.allclose(mexschur.gen_predict(G, [0.0])[1], mexschur.gen_predict_proper(G, [0.0])[1])
    True
    """
    return _run("gen_predict_proper", (G, first), nout)


def toeplitz_terms(a, v, *, nout=None):
    """Log-determinant, quadratic forms, trace of the inverse and a solve of a symmetric Toeplitz matrix.

    For A = toeplitz(a) of order m = a.size (a its first column, a vector
    of any shape) and v (its first m values), the results of gen_fastterms
    without a generator, in O(m log^2 m):

        (ln|det A|, -v' A^-1 v, -tr(A^-1), v' A^-2 v, -A^-1 v (m values),
         negative pivots of A = L D L' (0: positive definite),
         [path, eta_x, eta] (3 values))

    The accuracy record: path 1 superfast factorization, checked (m >=
    64); 2 Levinson-Durbin (m < 64, or the superfast one failed its
    check and m <= 40000); 3 superfast factorization that failed its check
    (m > 40000): the error is not bounded. eta_x is the backward error of
    x = A^-1 e_0, eta that of the refined solve; the results are accurate
    when path < 3 and eta < 16 log2(2m) eps. For a Gaussian vector v with
    covariance A the log-likelihood is -(m ln(2 pi) + r1 - r2)/2. For
    m = 0 the scalars are 0, r5 is empty and r7 = [2, 0, 0].

    >>> import numpy as np, mexschur
    >>> m, H = 2000, 0.8; k = np.arange(m)
    >>> a = 0.5 * (np.abs(k + 1) ** (2 * H) - 2 * k ** (2 * H) + np.abs(k - 1) ** (2 * H))
    >>> v = np.sin(0.37 * k)
    >>> r1, r2, r3, r4, r5, r6, r7 = mexschur.toeplitz_terms(a, v)
    >>> A = a[np.abs(np.subtract.outer(k, k))]
    >>> bool(np.isclose(r1, np.linalg.slogdet(A)[1])), np.allclose(r5, -np.linalg.solve(A, v))
    (True, True)
    >>> int(r6), int(r7[0])              # positive definite; the superfast path, checked
    (0, 1)
    """
    return _run("toeplitz_terms", (a, v), nout)


def toeplitz_score(a, c, b, *, nout=None):
    """Score terms, log-determinant, solves and quadratic forms of symmetric Toeplitz matrices.

    For A = toeplitz(a), B = toeplitz(c) of order m = a.size (first columns;
    c and b: their first m values are read), the results of gen_terms
    without a generator, in O(m log^2 m):

        (-tr(A^-1 B), b' A^-1 B A^-1 b, -B A^-1 b (m values),
         -A^-1 b (m values), ln|det A|, -tr(A^-1), -b' A^-1 b, b' A^-2 b,
         negative pivots of A, [path, eta_x, eta])

    With a = acf(theta), c = d acf / d theta and data b, the Gaussian
    log-likelihood is -(m ln(2 pi) + r5 - r7)/2 and its derivative in
    theta (r1 + r2)/2. r4 .. r9 are toeplitz_terms' results to the bit; the
    record as in toeplitz_terms.

    >>> import numpy as np, mexschur
    >>> m, phi = 300, 0.9; k = np.arange(m)
    >>> a = phi ** k; c = k * phi ** np.maximum(k - 1, 0)
    >>> b = np.cos(0.2 * k)
    >>> r = mexschur.toeplitz_score(a, c, b)
    >>> A, B = a[np.abs(np.subtract.outer(k, k))], c[np.abs(np.subtract.outer(k, k))]
    >>> y = np.linalg.solve(A, b)
    >>> bool(np.isclose((r[0] + r[1]) / 2, (-np.trace(np.linalg.solve(A, B)) + y @ B @ y) / 2))
    True
    """
    return _run("toeplitz_score", (a, c, b), nout)


def toeplitz_loglik(a, v, *, nout=None):
    """Log-determinant and quadratic form of a symmetric Toeplitz matrix, for a Gaussian log-likelihood.

    For A = toeplitz(a) of order m = a.size (a its first column, a vector
    of any shape) and v (its first m values), in O(m log^2 m):

        (ln|det A|, -v' A^-1 v,
         negative pivots of A = L D L' (0: positive definite),
         [path, eta_x, eta] (3 values))

    r1, r3 and the first two values of the record are toeplitz_terms' to the
    bit; r2 comes from one solve y of the Gohberg-Semencul form and its
    residual r = v - A y as -(v'y + y'r) (an error of second order in r), y
    refined only when its backward error eta is above 16 log2(2m) eps. No
    trace and no second solve are computed. The record as in toeplitz_terms
    (eta: the backward error of y). For a Gaussian vector v with covariance A
    the log-likelihood is -(m ln(2 pi) + r1 - r2)/2. For m = 0 the scalars
    are 0 and r4 = [2, 0, 0].

    >>> import numpy as np, mexschur
    >>> m, H = 2000, 0.8; k = np.arange(m)
    >>> a = 0.5 * (np.abs(k + 1) ** (2 * H) - 2 * k ** (2 * H) + np.abs(k - 1) ** (2 * H))
    >>> v = np.sin(0.37 * k)
    >>> r1, r2, r3, r4 = mexschur.toeplitz_loglik(a, v)
    >>> A = a[np.abs(np.subtract.outer(k, k))]
    >>> bool(np.isclose(r1, np.linalg.slogdet(A)[1])), bool(np.isclose(r2, -v @ np.linalg.solve(A, v)))
    (True, True)
    >>> loglik = -(m * np.log(2 * np.pi) + r1 - r2) / 2
    >>> int(r3), int(r4[0])              # positive definite; the superfast path, checked
    (0, 1)
    """
    return _run("toeplitz_loglik", (a, v), nout)
