"""The tagged values of the shared case files (README.md), to and from
Python values, and a case called in Python."""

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


# Octave's trailing text options, as the Python functions' keywords; and
# ts_model's name, value pairs.
OPTIONS = {"balanced": {"balanced": True}}
MODEL_OPTIONS = ("path", "crossover", "convolution")


def run_case(case, package):
    """The outputs (a tuple) of the case's call of the Python package."""
    args = [decode(a) for a in case["args"]]
    keywords = OPTIONS[args.pop()] if args and isinstance(args[-1], str) and args[-1] in OPTIONS else {}
    if "model" in case:
        model = [decode(a) for a in case["model"]]
        options = {}
        while len(model) > 2 and isinstance(model[-2], str) and model[-2] in MODEL_OPTIONS:
            options[model[-2]] = model[-1]
            model = model[:-2]
        args = [package.ts_model(*model, **options)] + args
    out = getattr(package, case["call"])(*args, **keywords)
    return out if isinstance(out, tuple) else (out,)


def encode_output(x):
    """An output as the Octave side records it (shared_case_hex.m): a vector
    for a column (a scalar, a 1-D array, one column), a matrix otherwise."""
    a = np.asarray(x, dtype=float)
    if a.ndim <= 1 or (a.ndim == 2 and a.shape[1] == 1):
        return {"t": "vector", "v": [_hex(v) for v in a.ravel(order="F")]}
    return encode(a)
