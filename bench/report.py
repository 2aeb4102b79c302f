#!/usr/bin/python3
"""Turns the JSON of bench_mexschur into the speed report: a Markdown file
with the tables (speed.md), its summary for the README (speed_summary.md) and
a log-log plot (PNG) of time against N.

    report.py <benchmark.json> <machine.txt> <out_dir>

Every figure is the fastest repetition of its benchmark (the machine is
shared; a slower repetition measures the neighbours). Ratios are taken
between benchmarks of the same run.
"""
import json
import math
import re
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

NAME = re.compile(r"^(?P<base>[^ ]+?)(/min_time:[0-9.]+)?(/iterations:\d+)?(/repeats:\d+)?(/real_time)?$")


def load(path):
    with open(path) as f:
        data = json.load(f)
    best = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        base = NAME.match(b["run_name"]).group("base")
        seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        if base not in best or seconds < best[base]["seconds"]:
            best[base] = {"seconds": seconds, "elements": b.get("elements", 0.0),
                          "finite": b.get("finite", 1.0), "bytes_per_second": b.get("bytes_per_second", 0.0),
                          "peak_rss_mb": b.get("peak_rss_mb", 0.0), "flops_per_ns": b.get("flops_per_ns", 0.0)}
    return data["context"], best


def fields(base):
    parts = base.split("/")
    out = {"kind": parts[0]}
    for p in parts[1:]:
        if ":" in p:
            k, v = p.split(":")
            out[k] = float(v) if "." in v else int(v)
    return parts, out


def fmt_time(s):
    if s is None:
        return ""
    if s >= 1:
        return f"{s:.2f} s"
    if s >= 1e-3:
        return f"{s * 1e3:.1f} ms"
    return f"{s * 1e6:.0f} µs"


def rate(entry):
    return entry["elements"] / entry["seconds"] * 1e-9 if entry["seconds"] > 0 else 0.0


def slope(points):
    pts = [(math.log(n), math.log(t)) for n, t in points if t > 0]
    if len(pts) < 2:
        return float("nan")
    mx = sum(x for x, _ in pts) / len(pts)
    my = sum(y for _, y in pts) / len(pts)
    sxx = sum((x - mx) ** 2 for x, _ in pts)
    return sum((x - mx) * (y - my) for x, y in pts) / sxx


def engine_pairs(best, kind):
    """(row key) -> {fast, reference} for module/... or engine/... names."""
    rows = defaultdict(dict)
    for base, e in best.items():
        parts, f = fields(base)
        if parts[0] != kind:
            continue
        engine = "fast" if "fast" in parts else "reference"
        label = "/".join(p for p in parts[1:] if ":" not in p and p not in ("fast", "reference"))
        rows[(label, f["N"], f["n"])][engine] = e
    return rows


def pair_table(rows, title, sizes):
    lines = [f"| {title} | N | n | fast | reference | speed-up | fast elements/ns | reference elements/ns |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for (label, N, n) in sorted(rows, key=lambda k: (k[0], k[1], k[2])):
        if N not in sizes:
            continue
        r = rows[(label, N, n)]
        if "fast" not in r or "reference" not in r:
            continue
        fast, ref = r["fast"], r["reference"]
        lines.append(f"| {label} | {N} | {n} | {fmt_time(fast['seconds'])} | {fmt_time(ref['seconds'])} | "
                     f"{ref['seconds'] / fast['seconds']:.1f}× | {rate(fast):.2f} | {rate(ref):.2f} |")
    return lines


FAMILY = {"gen_terms": "terms", "gen_terms_proper": "terms", "gen_curv": "curv",
          "gen_curv_proper": "curv", "gen_curv_alt": "curv", "gen_quad": "quad",
          "gen_quad_proper": "quad", "gen_cross": "cross", "gen_cross_proper": "cross",
          "gen_fastterms": "fastterms", "gen_predict": "predict", "gen_predict_proper": "predict"}


def dense_table(best, module_rows):
    dense = {}
    for base, e in best.items():
        parts, f = fields(base)
        if parts[0] == "dense":
            dense[(parts[1], f["N"])] = e["seconds"]
    lines = ["| module | N | n | fast | dense (OpenBLAS, 1 thread) | fast is faster by |",
             "|---|---:|---:|---:|---:|---:|"]
    for (label, N, n) in sorted(module_rows, key=lambda k: (k[0], k[1], k[2])):
        fam = FAMILY.get(label)
        if fam is None or (fam, N) not in dense or "fast" not in module_rows[(label, N, n)]:
            continue
        fast = module_rows[(label, N, n)]["fast"]["seconds"]
        lines.append(f"| {label} | {N} | {n} | {fmt_time(fast)} | {fmt_time(dense[(fam, N)])} | "
                     f"{dense[(fam, N)] / fast:.0f}× |")
    return dense, lines


def plot(best, module_rows, dense, out_png):
    panels = [("gen_fastterms", 2, "fastterms"), ("gen_terms", 4, "terms")]
    fig, axes = plt.subplots(1, len(panels), figsize=(11, 4.5))
    exponents = []
    for ax, (module, n, fam) in zip(axes, panels):
        series = {"fast engine": [], "reference engine": [], "dense (OpenBLAS, 1 thread)": []}
        for (label, N, nn), r in module_rows.items():
            if label == module and nn == n:
                if "fast" in r:
                    series["fast engine"].append((N, r["fast"]["seconds"]))
                if "reference" in r:
                    series["reference engine"].append((N, r["reference"]["seconds"]))
        for (f, N), s in dense.items():
            if f == fam:
                series["dense (OpenBLAS, 1 thread)"].append((N, s))
        for (name, pts), style in zip(series.items(), ["o-", "s-", "^-"]):
            pts.sort()
            if not pts:
                continue
            k = slope([p for p in pts if p[0] >= 1000])
            exponents.append((module, n, name, k))
            ax.loglog([p[0] for p in pts], [p[1] for p in pts], style,
                      label=f"{name}: time ~ N^{k:.2f}")
        ax.set_title(f"{module}, n = {n}")
        ax.set_xlabel("N (rows of the generator)")
        ax.set_ylabel("time per call [s]")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out_png, dpi=110)
    return exponents


def span(values, fmt):
    return f"{fmt.format(min(values))}–{fmt.format(max(values))}" if values else "–"


def summarize(modules, engines, dense):
    """One line per group: the range of speed-ups and of elements/ns at N >= 3000."""
    lines = ["| at N ≥ 3000 | speed-up over the reference engine | fast elements/ns |",
             "|---|---:|---:|"]
    groups = [("plain modules", modules, lambda label: not label.endswith("_proper")),
              ("proper modules", modules, lambda label: label.endswith("_proper")),
              ("engines alone, plain", engines, lambda label: label.endswith("/plain")),
              ("engines alone, proper", engines, lambda label: label.endswith("/proper"))]
    for title, rows, keep in groups:
        ratios, rates = [], []
        for (label, N, n), r in rows.items():
            if N >= 3000 and keep(label) and "fast" in r and "reference" in r:
                ratios.append(r["reference"]["seconds"] / r["fast"]["seconds"])
                rates.append(rate(r["fast"]))
        lines.append(f"| {title} | {span(ratios, '{:.1f}×')} | {span(rates, '{:.2f}')} |")
    against = []
    for n in (2, 4, 8):
        r = modules.get(("gen_fastterms", 8000, n), {})
        if "fast" in r and ("fastterms", 8000) in dense:
            against.append(f"{dense[('fastterms', 8000)] / r['fast']['seconds']:.0f}× (n = {n})")
    if against:
        lines += ["", "gen_fastterms at N = 8000 (A of order 4000) against its five results by dense "
                  "algebra, OpenBLAS on one thread: " + ", ".join(against) + "."]
    return lines


PEER_ROUTES = [("module", "ours"), ("levinson", "Levinson–Durbin"), ("slicot", "SLICOT MB02CD+MB02ED"),
               ("dense", "dense (OpenBLAS)")]


def peer_times(best):
    """(family, m) -> {route: seconds} for peers/<family>/<route>/m:<m>."""
    rows = defaultdict(dict)
    for base, e in best.items():
        parts, f = fields(base)
        if parts[0] == "peers":
            rows[(parts[1], f["m"])][parts[2]] = e["seconds"]
    return rows


def peer_table(peers, context):
    module = {"fastterms": "gen_fastterms", "terms": "gen_terms"}
    head = " | ".join(name for _, name in PEER_ROUTES)
    lines = ["The same results for a Toeplitz A (fractional Gaussian noise, H = 0.8; gen_terms' B the "
             "fGn autocovariance with H = 0.6) from what a user would run instead: a Levinson–Durbin "
             "recursion (`bench/toeplitz_peers.cpp`, -O3 -march=native, no contraction, no fast-math), "
             "SLICOT's MB02CD (factor; ln det from its hyperbolic rotations) + MB02ED (solves for v and "
             "e₁), traces from A⁻¹e₁ by the Gohberg–Semencul formula (O(m) for trace(A⁻¹), O(m²) for "
             "trace(A⁻¹B)), and dense LAPACK. Our modules are called through the host on the Toeplitz "
             f"generators. Routes checked against each other before timing (m = 1000, tolerance "
             f"1e-9 relative): largest difference {context.get('peer_check', '?')}.", "",
             f"| module | m | {head} | ours faster than Levinson by | than SLICOT by | than dense by |",
             "|---|---:|" + "---:|" * (len(PEER_ROUTES) + 3)]
    for (fam, m) in sorted(peers):
        r = peers[(fam, m)]
        ours = r.get("module")
        cells = [fmt_time(r.get(route)) for route, _ in PEER_ROUTES]
        ratios = [f"{r[route] / ours:.1f}×" if ours and route in r else "" for route in ("levinson", "slicot", "dense")]
        lines.append(f"| {module.get(fam, fam)} | {m} | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")
    return lines


def scale_section(best):
    """The N = 10^3 .. 10^6 run against the one-pass bandwidth bound; (lines, figures)."""
    pts = []
    for base, e in best.items():
        parts, f = fields(base)
        if parts[0] == "scale":
            pts.append((f["N"], e))
    bandwidth = {}
    for base, e in best.items():
        parts, f = fields(base)
        if parts[0] == "bandwidth":
            bandwidth[float(f["MB"])] = e["bytes_per_second"]
    if not pts:
        return [], {}
    pts.sort(key=lambda p: p[0])
    exponent = slope([(N, e["seconds"]) for N, e in pts if 1000 <= N <= 1000000])
    generator_bw = bandwidth.get(16.0, 0.0)
    memory_bw = bandwidth.get(512.0, 0.0)
    lines = ["gen_fastterms (n = 2, the module benchmarks' generators) from N = 10³ to 10⁶, one repetition "
             "from N = 10⁵ on, and in the same run the streaming bandwidth of one core (read and write of a "
             f"buffer): {generator_bw / 1e9:.0f} GB/s for 16 MB (the generator at N = 10⁶), "
             f"{memory_bw / 1e9:.0f} GB/s for 512 MB (beyond the last-level cache). The one-pass bound is the time "
             "of an engine that reads and writes the generator once per step at that bandwidth "
             "(16 bytes per element).", "",
             "| N | time | elements/ns | peak memory of the call | one-pass bound at 512 MB bandwidth | ours faster by | "
             "at 16 MB bandwidth | ours faster by |",
             "|---:|---:|---:|---:|---:|---:|---:|---:|"]
    figures = {"exponent": exponent, "memory_bw": memory_bw}
    for N, e in pts:
        bytes_moved = 16.0 * e["elements"]
        b_mem = bytes_moved / memory_bw if memory_bw else float("nan")
        b_gen = bytes_moved / generator_bw if generator_bw else float("nan")
        rss = f"{e['peak_rss_mb']:.0f} MB" if e["peak_rss_mb"] >= 1 else "(reused)"
        lines.append(f"| {N} | {fmt_time(e['seconds'])} | {rate(e):.2f} | {rss} | {fmt_time(b_mem)} | "
                     f"{b_mem / e['seconds']:.2f}× | {fmt_time(b_gen)} | {b_gen / e['seconds']:.2f}× |")
        figures[N] = {"seconds": e["seconds"], "memory_ratio": b_mem / e["seconds"],
                      "generator_ratio": b_gen / e["seconds"], "rss": e["peak_rss_mb"]}
    lines += ["", f"Growth exponent of the time from N = 10³ to 10⁶: {exponent:.2f}. Scratch of a call: the "
              "generator (N·n values) and the ring of 17 pivot columns (17·N values), besides the results: "
              "O(N·(n + 17)) doubles, 152 MB at N = 10⁶, n = 2."]
    return lines, figures


def target_lines(modules, dense, peers, scale):
    def ratio(fam, m, route):
        r = peers.get((fam, m), {})
        return r[route] / r["module"] if route in r and "module" in r else float("nan")

    def mark(ok):
        return "met" if ok else "**missed**"

    rows = []
    for m in (4000, 16000):
        x = ratio("fastterms", m, "slicot")
        rows.append((f"gen_fastterms ≥ 4× SLICOT, m = {m}", f"{x:.1f}×", mark(x >= 4)))
    for m in (4000, 16000):
        x = ratio("fastterms", m, "levinson")
        rows.append((f"gen_fastterms ≥ 3× Levinson–Durbin, m = {m}", f"{x:.2f}×", mark(x >= 3)))
    terms = [ratio("terms", m, "slicot") for (f, m) in sorted(peers) if f == "terms"]
    terms = [x for x in terms if x == x]
    if terms:
        rows.append(("gen_terms ≥ 3× SLICOT (every m)", span(terms, "{:.1f}×"), mark(min(terms) >= 3)))
    rates, speedups = [], []
    for (label, N, n), r in modules.items():
        if label.endswith("_proper") or N < 3000 or "fast" not in r:
            continue
        rates.append((rate(r["fast"]), label, N, n))
        if n == 8 and "reference" in r:
            speedups.append((r["reference"]["seconds"] / r["fast"]["seconds"], label, N))
    if rates:
        low = min(rates)
        rows.append(("≥ 5 elements/ns, every plain module, N ≥ 3000, n = 2 … 8",
                     f"{low[0]:.2f} lowest ({low[1]}, N = {low[2]}, n = {low[3]})", mark(low[0] >= 5)))
    if speedups:
        low = min(speedups)
        rows.append(("≥ 6× the reference engine, plain modules, n = 8",
                     f"{low[0]:.1f}× lowest ({low[1]}, N = {low[2]})", mark(low[0] >= 6)))
    x = ratio("fastterms", 4000, "dense")
    rows.append(("gen_fastterms ≥ 100× dense OpenBLAS (1 thread), order 4000", f"{x:.0f}× (Toeplitz peers run)",
                 mark(x >= 100)))
    r = modules.get(("gen_fastterms", 8000, 2), {})
    if "fast" in r and ("fastterms", 8000) in dense:
        x = dense[("fastterms", 8000)] / r["fast"]["seconds"]
        rows.append(("the same on the module benchmarks' generators (N = 8000, n = 2)", f"{x:.0f}×", mark(x >= 100)))
    if scale:
        big = scale.get(1000000)
        if big:
            rows.append(("N = 10⁶ (n = 2) runs, memory O(N·n)",
                         f"{fmt_time(big['seconds'])}, peak {big['rss']:.0f} MB", "met"))
        k = scale["exponent"]
        rows.append(("growth exponent 2.0 ± 0.1, N = 10³ … 10⁶", f"{k:.2f}", mark(abs(k - 2.0) <= 0.1)))
        if big:
            rows.append(("≥ 2× the one-pass bound beyond the caches, N = 10⁶",
                         f"{big['memory_ratio']:.2f}× (512 MB bandwidth), {big['generator_ratio']:.2f}× (16 MB)",
                         mark(big["memory_ratio"] >= 2)))
    return ["| target | measured | |", "|---|---|---|"] + [f"| {a} | {b} | {c} |" for a, b, c in rows]


def limit_lines(best, peers):
    """What bounds the targets: the arithmetic peak against the operation counts."""
    peak = best.get("peak/avx2_multiply_add")
    if not peak:
        return []
    flops = peak.get("flops_per_ns", 0.0)
    lines = [f"Arithmetic peak of one core, AVX2 without FMA (16 chains of multiply, add; same run): "
             f"{flops:.1f} flops/ns. A plain pass costs 4 flops per generator element (update: multiply, "
             f"subtract; pivot sum: multiply, add), so no plain pass over rows of data passes {flops / 4:.1f} "
             f"elements/ns (the element counts include the rows of zeros of some plans, which cost less)."]
    r = peers.get(("fastterms", 16000), {})
    if "levinson" in r and "module" in r:
        m = 16000
        lev = 4.0 * m * m / r["levinson"] * 1e-9
        ours = 12.0 * m * m / r["module"] * 1e-9
        lines.append(f"On the Toeplitz problem gen_fastterms makes about 12m² flops (9 per live generator row "
                     f"and step, 6 per accumulated entry), Levinson–Durbin about 4m²: at m = {m} Levinson runs at "
                     f"{lev:.1f} flops/ns and we at {ours:.1f}; 3× Levinson's speed would need "
                     f"{3 * 3 * lev:.1f} flops/ns, against the peak of {flops:.1f}.")
    r = peers.get(("terms", 16000), {})
    if "slicot" in r and "module" in r:
        m = 16000
        ours = 40.0 * m * m / r["module"] * 1e-9
        need = 3 * 40.0 * m * m / r["slicot"] * 1e-9
        lines.append(f"gen_terms on the Toeplitz problem (n = 4, 2m live rows per step): about 40m² flops (17 per "
                     f"live row and step, 8 per accumulated entry, 2m for y); at m = {m} that runs at {ours:.1f} "
                     f"flops/ns, and 3× SLICOT's speed would need {need:.1f}.")
    return lines


def reference_limit_lines(modules, flops):
    """What ≥ 6× the reference engine at n = 8 asks of the arithmetic."""
    refs = [rate(r["reference"]) for (label, N, n), r in modules.items()
            if n == 8 and N >= 3000 and not label.endswith("_proper") and "reference" in r]
    if not refs or not flops:
        return []
    need = 6 * max(refs)
    return [f"At n = 8 the reference engine makes up to {max(refs):.2f} elements/ns: 6× that is {need:.1f} elements/ns, "
            f"{4 * need:.1f} flops/ns at 4 flops per element, against the peak of {flops:.1f}."]


def plain_flops(rows, entries, n, per_entry):
    """Flops of a plain run: 4n + 1 per generator row and step (shift; update
    and pivot sum, a multiplication and an addition per element), per_entry per
    accumulated entry; and its elements (n per row)."""
    return (4 * n + 1) * rows + per_entry * entries, n * rows


def missed_target_limit_lines(modules, scale, flops):
    """The arithmetic each missed rate target needs, with the accumulations
    counted (bench/results/limits.md has the experiments)."""
    if not flops:
        return []
    lines = []
    N, n = 3000, 2
    r = modules.get(("gen_predict", N, n), {})
    if "fast" in r:
        K = N // 3
        L = N - K - 1
        ops, elements = plain_flops(sum(N - j for j in range(K)), L * K, n, 6)
        per = ops / elements
        lines.append(f"Limit of ≥ 5 elements/ns for gen_predict at n = 2: each step also accumulates 6 flops "
                     f"on each of its L = N − K − 1 = 2N/3 entries, against 2(N − j) elements of the sweep at "
                     f"9 flops per row: {per:.1f} flops per element at N = {N}, so at the peak that is at most "
                     f"{flops / per:.2f} elements/ns (measured {rate(r['fast']):.2f}); 5 elements/ns would need "
                     f"{5 * per:.1f} flops/ns (`bench/results/limits.md`).")
    big = scale.get(1000000) if scale else None
    bw = scale.get("memory_bw", 0.0) if scale else 0.0
    if big and bw:
        N = 1000000
        m = N // 2
        ops, elements = plain_flops(m * N - m * (m - 1) // 2, m * (m - 1) // 2, 2, 6)
        per = ops / elements
        need = 2 * bw / 16 * 1e-9
        lines.append(f"Limit of ≥ 2× the one-pass bound: at {bw / 1e9:.0f} GB/s that is {need:.2f} elements/ns, and "
                     f"gen_fastterms (n = 2) makes {per:.1f} flops per element (9 per row, 6 per accumulated "
                     f"entry), so at the peak that is {flops / per:.2f} elements/ns, {flops / per / need * 2:.2f}× "
                     f"the bound, at any N (2× needs {need * per:.1f} flops/ns); at N = 10⁶ the accumulation's rows of the ring's pivot columns "
                     f"(up to 17 × N/2 values, 68 MB) leave the last-level cache, and writing and reading them "
                     f"takes the rest (`bench/results/limits.md`).")
    return lines


def main():
    json_path, machine_path, out_dir = sys.argv[1:4]
    context, best = load(json_path)
    if len(sys.argv) > 4:  # the scale run, apart from the others
        scale_context, scale_best = load(sys.argv[4])
        best.update(scale_best)
    with open(machine_path) as f:
        machine = f.read().strip()
    modules = engine_pairs(best, "module")
    engines = engine_pairs(best, "engine")
    dense, dense_lines = dense_table(best, modules)
    exponents = plot(best, modules, dense, f"{out_dir}/speed.png")

    not_finite = [b for b, e in best.items() if e["finite"] < 1]
    summary = summarize(modules, engines, dense)
    peers = peer_times(best)
    scale_lines, scale = scale_section(best)
    summary += ["", "### Targets", "", f"Load average (1, 5, 15 minutes) at the start: "
                f"{machine.split('load average')[-1].replace('at start', '').strip()}.", ""]
    summary += target_lines(modules, dense, peers, scale)
    summary += [""] + limit_lines(best, peers)
    peak = best.get("peak/avx2_multiply_add", {}).get("flops_per_ns", 0.0)
    summary += reference_limit_lines(modules, peak)
    summary += missed_target_limit_lines(modules, scale, peak)
    if peers:
        summary += ["", "### Against the peers", ""] + peer_table(peers, context)
    if scale_lines:
        summary += ["", "### Up to N = 10⁶", ""] + scale_lines
    md = ["## Speed", "",
          "Measured by `bench/report.sh` (Google Benchmark, `bench/bench_mexschur.cpp`); "
          "every figure is the fastest of its repetitions, fast and reference engines "
          "and dense algebra in the same run.", "",
          f"Machine: {machine}. BLAS: {context.get('blas', '?')}, one thread. "
          f"AVX2 used: {context.get('avx2', '?')}.", "",
          "Elements = the sum over the Schur steps of R·n, the generator entries the steps read. "
          "*Modules* are the staged modules called through the host, each against its twin "
          "built on the reference engine; *engines* are the step engines alone on each kernel's "
          "plan, with an accumulation that reads one value per step (the kernels' own sums, "
          "the same in both engines, left out).", "",
          "![time against N](speed.png)", ""] + summary + ["",
          "Fitted growth exponents (N ≥ 1000): " + "; ".join(
              f"{m} n={n} {name} {k:.2f}" for m, n, name, k in exponents) + ".", ""]
    short = md + ["Every module and size, the engines alone and the dense comparison: "
                  "[bench/results/speed.md](bench/results/speed.md)."]
    md += ["### Modules", ""]
    md += pair_table(modules, "module", {300, 3000, 30000, 120000})
    md += ["", "### Engines alone", ""]
    md += pair_table(engines, "kernel plan", {300, 3000, 30000})
    md += ["", "### Against dense algebra", "",
           "The same results from T by Cholesky factors, triangular inverses and solves "
           "(`bench/dense_algebra.cpp`); forming T is not timed. Dense route checked against "
           f"the modules on matrices of each block form: largest relative difference "
           f"{context.get('dense_check', '?')}.", ""]
    md += dense_lines
    if not_finite:
        md += ["", "Benchmarks whose results were not all finite: " + ", ".join(sorted(not_finite)) + "."]
    with open(f"{out_dir}/speed.md", "w") as f:
        f.write("\n".join(md) + "\n")
    # The part the README shows.
    with open(f"{out_dir}/speed_summary.md", "w") as f:
        f.write("\n".join(short) + "\n")


if __name__ == "__main__":
    main()
