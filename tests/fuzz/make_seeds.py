#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_gateway into corpus/: for every module a
valid call with every result, one with nlhs = 0, one whose second result
array the host fails to make, one over huge headers, and a few argument
faults. Byte layout (fuzz_gateway.cpp): module, nlhs + 1, nrhs, flags, then
per input: kind, rows, cols and one byte per value ((b - 136) / 8 for
b >= 16)."""
import os

MODULES = ["gen_terms", "gen_terms_proper", "gen_curv", "gen_curv_proper", "gen_curv_alt",
           "gen_quad", "gen_quad_proper", "gen_cross", "gen_cross_proper", "gen_fastterms",
           "gen_predict", "gen_predict_proper"]
RESULTS = [8, 8, 2, 2, 2, 2, 2, 3, 3, 5, 2, 2]
EXACT_DOUBLE = 0x80


def value(x):
    """The byte of the value x (a multiple of 1/8 in [-14.875, 14.875])."""
    return 136 + round(x * 8)


def matrix(rows, cols, first_column=3.0):
    out = [EXACT_DOUBLE, rows, cols]
    for c in range(cols):
        for r in range(rows):
            x = first_column if c == 0 else ((r * 7 + c * 3) % 9 - 4) / 8
            out.append(value(x))
    return out


def call(index, nlhs, flags, huge=False):
    N = 12
    inputs = 3 if "cross" in MODULES[index] else 2
    out = [index, nlhs + 1, inputs, flags]
    if huge:
        out += [0, 0, 1]                 # 2^31-1 rows, 1 column, no data
        out += [0, 4, 1] * (inputs - 1)  # headers of 65536 x 1
        return bytes(out)
    out += matrix(N, 4)
    out += matrix(N // 2 if "predict" not in MODULES[index] else 4, 1, 0.5)
    if inputs == 3:
        out += matrix(1, 1, 0.75)
    return bytes(out)


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(here, exist_ok=True)
    seeds = {}
    for i, name in enumerate(MODULES):
        seeds[f"{name}-all"] = call(i, RESULTS[i], 0)
        seeds[f"{name}-nlhs0"] = call(i, 0, 0)
        seeds[f"{name}-null-result-2"] = call(i, RESULTS[i], 0x01 | (1 << 2))
        seeds[f"{name}-host-jumps"] = call(i, RESULTS[i], 0x02)
        seeds[f"{name}-huge"] = call(i, RESULTS[i], 0xE0, huge=True)
    seeds["gen_terms-too-many-results"] = call(0, 9, 0)
    seeds["gen_cross-two-inputs"] = bytes([7, 2, 2, 0]) + bytes(matrix(8, 2)) + bytes(matrix(2, 1))
    seeds["gen_quad-single-class"] = bytes([5, 2, 2, 0, 0x05, 9, 2] + [value(1)] * 18 +
                                           [0x80, 3, 1] + [value(1)] * 3)
    for name, data in seeds.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
