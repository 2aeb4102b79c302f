"""Writes covariance.json and likelihood.json: the cases of the generator
helpers (covariance/) and of the likelihood layer (likelihood/), with the
outputs the Octave functions give for them, recorded by running octave-cli
on the functions and modules staged in dist/octave (or
MEXSCHUR_OCTAVE_STAGE_DIR). Run after a change of the cases or of the
functions' arithmetic (the helpers' or the C++ model's):
    /usr/bin/python3 tests/shared_cases/make_cases.py
With --likelihood-from python the likelihood cases are recorded from the
installed Python package instead (run it with that package's interpreter)."""

import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
# The Octave functions and modules as the glnxa64 build stages them.
STAGE = os.environ.get("MEXSCHUR_OCTAVE_STAGE_DIR", os.path.join(REPO, "dist", "octave"))
sys.path.insert(0, HERE)
from shared_values import encode, encode_output, run_case  # noqa: E402


def covariance_cases():
    rng = np.random.default_rng(2026)
    m = 6
    a = 0.7 ** np.arange(m)
    u = np.arange(1, m + 1) / m
    ar = lambda rho, k: rho ** np.arange(k) / (1 - rho * rho)
    yield "fastterms layout", "gen_from_blocks", [[[a, None], ["I", 0]], [m, m]], 1
    yield "Toeplitz + low rank", "gen_from_blocks", [
        [[{"toeplitz": a, "G": np.column_stack([u, np.r_[0, u[:-1]]])}, None], ["I", 0]],
        [m, m]], 1
    c, r = rng.standard_normal(4), rng.standard_normal(3)
    r[0] = c[0]
    yield "rectangular Toeplitz and identity", "gen_from_blocks", [
        [[ar(0.5, 3), None, None], [(c, r), ar(-0.3, 4), None], ["I", 0, np.array([2.0, 0.5])]],
        [3, 4, 2]], 1
    yield "scales 1e-8 and 1e6", "gen_from_blocks", [
        [[1e-8 * ar(0.9, 5), None], [(1e6 * ar(0.2, 5), 1e6 * ar(0.2, 5)), 1e6 * ar(0.4, 5)]],
        [5, 5]], 1
    X, Y = rng.standard_normal((3, 2)), rng.standard_normal((4, 2))
    yield "off-diagonal displacement X Y'", "gen_from_blocks", [
        [[ar(0.6, 3), None], [{"X": Y, "Y": X}, ar(0.1, 4)]], [3, 4]], 1
    yield "start-row entries alone, unbalanced inertia", "gen_from_blocks", [
        [[np.array([2.0]), None, None], [0, np.array([-3.0]), None], [0, 0, np.array([-5.0])]],
        [1, 1, 1]], 1
    yield "start-row pair", "gen_from_blocks", [
        [[np.array([2.0]), None], [np.array([[0.5]]).ravel(), np.array([1.0])]], [1, 1]], 1
    yield "all zero", "gen_from_blocks", [[[0, None], [0, 0]], [2, 3]], 1

    acf = ar(0.8, 40)
    x = rng.standard_normal(40)
    yield "fastterms inputs", "gen_fastterms_inputs", [acf[:12], x[:12]], 2
    yield "fastterms inputs, default v", "gen_fastterms_inputs", [acf[:7]], 2
    yield "fastterms inputs, white noise", "gen_fastterms_inputs", [np.r_[2.0, np.zeros(4)]], 2
    yield "quadratic-trace inputs, one value per window", "gen_quad_inputs", [acf[:2]], 2
    dacf = np.arange(8) * 0.8 ** np.maximum(np.arange(8) - 1, 0)
    yield "terms inputs, symmetric B", "gen_terms_inputs", [acf[:8], dacf, x[:8]], 2
    yield "terms inputs, B = (c, r)", "gen_terms_inputs", [acf[:5], (acf[5:10], acf[5:0:-1])], 2
    yield "terms inputs, balanced", "gen_terms_inputs", [acf[:8], 1e-5 * dacf, x[:8], "balanced"], 3
    yield "curvature inputs, balanced", "gen_curv_inputs", [
        acf[:6], (3e4 * acf[6:12], 3e4 * acf[6:0:-1]), x[:6], "balanced"], 3
    yield "curvature inputs", "gen_curv_inputs", [acf[:6], (acf[6:12], acf[6:0:-1]), x[:6]], 2
    yield "quadratic-trace inputs", "gen_quad_inputs", [acf[:20], x[:9]], 2
    yield "quadratic-trace inputs, default y", "gen_quad_inputs", [acf[:15]], 2
    yield "cross-trace inputs", "gen_cross_inputs", [acf[:30], x[:7], 2.5], 3
    yield "cross-trace inputs, defaults", "gen_cross_inputs", [acf[:13]], 3
    yield "prediction inputs", "gen_predict_inputs", [acf, x[:9], 4.0], 2
    yield "prediction inputs, one value", "gen_predict_inputs", [acf[:3], x[:1], 2.0], 2


def toeplitz(c):
    c = np.asarray(c, dtype=float)
    return c[np.abs(np.subtract.outer(np.arange(c.size), np.arange(c.size)))]


def likelihood_cases():
    """(name, model arguments, call, arguments, outputs).
    Model arguments may end in name, value pairs (Octave's options, the
    Python keywords)."""
    rng = np.random.default_rng(77)
    N = 60
    k = np.arange(N + 5, dtype=float)
    for phi in (0.5, 0.95):
        acf = phi ** k / (1 - phi ** 2)
        dphi = k * phi ** np.maximum(k - 1, 0) / (1 - phi ** 2) + 2 * phi ** (k + 1) / (1 - phi ** 2) ** 2
        d2 = np.zeros((N + 5, 2, 2))
        d2[:, 0, 1] = d2[:, 1, 0] = dphi
        model_args = [acf[:N], np.column_stack([2 * dphi, acf])[:N], d2[:N]]
        x = np.linalg.cholesky(toeplitz(acf[:N])) @ rng.standard_normal((N, 2))
        name = f"AR(1) phi={phi}, sigma^2 = 2"
        yield name + ": loglik", model_args, "ts_loglik", [x[:, :1].ravel()], 2
        yield name + ": loglik of two series, scalar mean", model_args, "ts_loglik", [x, 0.3], 2
        yield name + ": Fisher information", model_args, "ts_fisher", [], 1
        yield name + ": Fisher information, direct convolution", model_args + ["direct"], \
            "ts_fisher", [], 1
        yield name + ": Hessian", model_args, "ts_hessian", [x[:, 1].ravel()], 1
        yield name + ": forecast", model_args[:1], "ts_forecast", [x[:, 0].ravel(), acf[N:N + 5]], 2
        yield name + ": solve", model_args[:1], "ts_solve", [x], 1
    for acf in (np.array([2.0]), np.array([2.0, 0.5])):
        yield f"{acf.size} value(s): loglik", [acf, np.ones((acf.size, 1))], "ts_loglik", [
            np.r_[1.0, -1.0][:acf.size]], 2
    nugget_acf = np.exp(-0.5 * (k[:N] / 3) ** 2)
    nugget_acf[0] += 1e-6
    yield "Gaussian kernel + 1e-6 nugget: loglik", [nugget_acf, nugget_acf[:, None]], "ts_loglik", [
        np.sin(k[:N])], 2
    # The superfast route (N above the crossover of 512; fGn H = 0.8 in
    # (H, sigma^2)), and the routes chosen by the options.
    n = 1100
    j = np.arange(n, dtype=float)
    lag = lambda s: np.abs(j + s)
    part = lambda m, s: lag(s) ** 1.6 * (2 * np.log(np.maximum(lag(s), 1))) ** m
    fgn = [(part(m, 1) - 2 * part(m, 0) + part(m, -1)) / 2 for m in (0, 1)]
    x = np.sin(0.37 * j) + 0.1 * (j % 7)
    fgn_model = [fgn[0], np.column_stack([fgn[1], fgn[0]])]
    yield "fGn H=0.8, N=1100 (superfast): loglik", fgn_model, "ts_loglik", [x], 2
    yield "fGn H=0.8, N=1100 (superfast): Fisher information", fgn_model, "ts_fisher", [], 1
    yield "fGn H=0.8, N=1100 (superfast): solve", fgn_model[:1], "ts_solve", [x], 1
    yield "fGn H=0.8, N=1100, path schur: loglik", fgn_model + [None, "path", "schur"], \
        "ts_loglik", [x], 2
    for n, route in ((300, ""), (50, " (Levinson-Durbin)")):
        yield f"fGn H=0.8, N={n}, path superfast{route}: loglik", \
            [fgn_model[0][:n], fgn_model[1][:n], None, "path", "superfast"], "ts_loglik", \
            [x[:n]], 2
    yield "fGn H=0.8, N=300, crossover 100: forecast", [fgn_model[0][:300], "crossover", 100.0], \
        "ts_forecast", [x[:300], fgn[0][300:305]], 2


OCTAVE_RECORD = r"""
function c = listed (v)
  if (iscell (v)) c = v(:)'; elseif (isempty (v)) c = {}; else c = num2cell (v(:)'); endif
endfunction
cases = listed (jsondecode (fileread (getenv ("CASES_IN"))));
out = cell (size (cases));
for k = 1:numel (cases)
  c = cases{k};
  args = cellfun (@shared_case_value, listed (c.args), "UniformOutput", false);
  if (isfield (c, "model"))
    model = cellfun (@shared_case_value, listed (c.model), "UniformOutput", false);
    args = [{ts_model(model{:})}, args];
  endif
  res = cell (1, c.nout);
  [res{:}] = feval (c.call, args{:});
  out{k} = cellfun (@shared_case_hex, res, "UniformOutput", false);
endfor
fid = fopen (getenv ("CASES_OUT"), "w");
fputs (fid, jsonencode (out));
fclose (fid);
"""


def run_in_python(listed):
    """The outputs of the cases' calls of the Python package, encoded."""
    import mexschur
    return [[encode_output(x) for x in run_case(case, mexschur)][:case["nout"]]
            for case in listed]


def run_in_octave(listed):
    """The outputs of the cases' calls of the staged Octave functions."""
    with tempfile.TemporaryDirectory() as folder:
        cases_in = os.path.join(folder, "in.json")
        cases_out = os.path.join(folder, "out.json")
        with open(cases_in, "w") as f:
            json.dump(listed, f)
        # The functions as staged beside the modules (what a user runs).
        path = os.pathsep.join([STAGE, os.path.join(REPO, "tests", "octave")])
        script = os.path.join(folder, "record_cases.m")
        with open(script, "w") as f:
            f.write("1;\n" + OCTAVE_RECORD)
        subprocess.run(["octave-cli", "-q", "-H", "--no-init-file", "--path", path, script],
                       check=True, env=dict(os.environ, CASES_IN=cases_in, CASES_OUT=cases_out))
        with open(cases_out) as f:
            return json.load(f)


def record(listed, file_name, run):
    """Runs the cases (run_in_octave, run_in_python) and writes them with
    what they returned."""
    for case, outputs in zip(listed, run(listed)):
        case["expected"] = outputs if isinstance(outputs, list) else [outputs]
        del case["nout"]
    with open(os.path.join(HERE, file_name), "w") as f:
        json.dump(listed, f, indent=1)
        f.write("\n")
    print(f"{file_name}: {len(listed)} cases")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--likelihood-from", choices=("octave", "python"), default="octave",
                        help="the layer whose outputs likelihood.json records (python: the "
                             "installed package, for a C++ model the staged Octave functions "
                             "do not have yet; the Octave test then compares with them)")
    args = parser.parse_args()
    record([{"name": name, "call": fn, "args": [encode(x) for x in args], "nout": nout}
            for name, fn, args, nout in covariance_cases()], "covariance.json", run_in_octave)
    # Both layers call the same C++ model (stationary/): the same bits.
    record([{"name": name, "model": [encode(x) for x in model], "call": fn,
             "args": [encode(x) for x in args], "nout": nout}
            for name, model, fn, args, nout in likelihood_cases()], "likelihood.json",
           run_in_python if args.likelihood_from == "python" else run_in_octave)


if __name__ == "__main__":
    main()
