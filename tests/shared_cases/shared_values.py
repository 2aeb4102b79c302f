"""The tagged values of the shared case files (README.md), to and from
Python values."""

import struct

import numpy as np


def _hex(x):
    return struct.pack(">d", float(x)).hex()


def _unhex(h):
    return struct.unpack(">d", bytes.fromhex(h))[0]


def encode(x):
    if x is None:
        return {"t": "empty"}
    if isinstance(x, str):
        return {"t": "text", "v": x}
    if isinstance(x, tuple):
        return {"t": "pair", "c": encode(x[0]), "r": encode(x[1])}
    if isinstance(x, dict):
        return {"t": "struct", "fields": {k: encode(v) for k, v in x.items()}}
    if isinstance(x, list) and x and isinstance(x[0], list):
        b = len(x)
        return {"t": "blocks", "b": b, "v": [encode(x[i][j]) for i in range(b) for j in range(b)]}
    if isinstance(x, int) and x == 0:
        return {"t": "zero"}
    a = np.asarray(x, dtype=float)
    if a.ndim == 0:
        return {"t": "scalar", "v": _hex(a)}
    if a.ndim == 1:
        return {"t": "vector", "v": [_hex(v) for v in a]}
    if a.ndim == 2:
        return {"t": "matrix", "rows": a.shape[0], "cols": a.shape[1],
                "v": [_hex(v) for v in a.ravel(order="F")]}
    return {"t": "array", "shape": list(a.shape), "v": [_hex(v) for v in a.ravel(order="F")]}


def decode(e):
    t = e["t"]
    if t == "empty":
        return None
    if t == "text":
        return e["v"]
    if t == "zero":
        return 0
    if t == "pair":
        return (decode(e["c"]), decode(e["r"]))
    if t == "struct":
        return {k: decode(v) for k, v in e["fields"].items()}
    if t == "blocks":
        b = e["b"]
        items = [decode(v) for v in e["v"]]
        return [items[i * b:(i + 1) * b] for i in range(b)]
    if t == "scalar":
        return _unhex(e["v"])
    values = np.array([_unhex(h) for h in e["v"]], dtype=float)
    if t == "vector":
        return values
    if t == "array":
        return values.reshape(e["shape"], order="F")
    return values.reshape(e["rows"], e["cols"], order="F")
