# SPDX-License-Identifier: BSD-3-Clause
"""The Python module's costs against the engine alone, a C++ loop and tavik_walk in Octave.

    PYTHONPATH=build/python-bench python3 bench/python_bench.py OUT.md [ROUNDS]

Each pair is measured in interleaved rounds (A, B, A, B, ...) and reported as medians and the
median of the per-round ratios, as the machine is shared and noisy. Writes a Markdown table to
OUT.md and prints it. Expects build/python-bench (make python-bench: the module with the timing
helpers) and build/mex (make plugins).
"""
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import tavik
from tavik import _core

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
OCTAVE = os.environ.get("TAVIK_OCTAVE", "octave-cli --no-history --no-gui --norc --quiet").split()
P = tavik.PlanarParams()
GUESS = [-0.27, 1.09, 0.38]


FASTEST = {}  # measurement -> ratio of the fastest rounds of each side


def interleaved(a, b, rounds, name=None):
    ta, tb, ratio = [], [], []
    for _ in range(rounds):
        x, y = a(), b()
        ta.append(x)
        tb.append(y)
        ratio.append(x / y)
    if name:
        FASTEST[name] = min(ta) / min(tb)
    return statistics.median(ta), statistics.median(tb), statistics.median(ratio)


def python_step(q, repeats):
    start = time.perf_counter()
    for _ in range(repeats):
        tavik.step(P, q)
    return (time.perf_counter() - start) / repeats


def basin_starts(gait, n):
    angles = np.linspace(-0.40, -0.18, n)
    rates = np.linspace(0.80, 1.60, n)
    a, r = np.meshgrid(angles, rates, indexing="ij")
    return np.stack([a, r, gait.x[2] * r / gait.x[1]], axis=-1)


OCTAVE_BASIN = r"""
addpath('%(mex)s');
p = struct('M', 5, 'Mp', 10, 'g', 9.81, 'L', 1, 'alpha', 0, 'slope', 3*pi/180, 'c', 0.5);
fp = tavik_walk('fixedpoint', 'planar', p, [-0.27; 1.09; 0.38]);
[A, R] = meshgrid(linspace(-0.40, -0.18, %(n)d), linspace(0.80, 1.60, %(n)d));
X = [A(:)'; R(:)'; fp.x(3) * R(:)' / fp.x(2)];
opts = struct('MaxSteps', 60, 'Progress', false);
tavik_walk('basin', 'planar', p, X(:, 1:100), fp.x, opts);   %% warm-up
clock = tic; b = tavik_walk('basin', 'planar', p, X, fp.x, opts); printf('%%.6f\n', toc(clock));
"""


def octave_basin(n):
    script = OCTAVE_BASIN % {"mex": os.path.join(ROOT, "build", "mex"), "n": n}
    out = subprocess.run(OCTAVE + ["--eval", script], check=True, capture_output=True, text=True)
    return float(out.stdout.split()[-1])


def python_basin(starts, gait):
    start = time.perf_counter()
    tavik.basin(P, starts, gait.x, MaxSteps=60)
    return time.perf_counter() - start


def main():
    out = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    gait = tavik.fixed_point(P, GUESS)
    q = gait.q
    settings = _core.Settings()
    record = tavik._options.engine_params(P)
    rows = []

    # one planar step at RelTol 1e-11: Python's tavik.step against engine::step timed in C++
    repeats = 200
    python_step(q, 20)
    py_s, eng_s, ratio = interleaved(lambda: python_step(q, repeats),
                                     lambda: _core._bench_step(record, q, settings, repeats),
                                     rounds, "step")
    rows.append(("`tavik.step`, one planar step at RelTol 1e-11 (µs)", py_s * 1e6, eng_s * 1e6,
                 "engine alone", ratio, "≤ 1.2×", ratio <= 1.2))

    # the planar dynamics over 10^6 states: vectorised call against a C++ loop
    states = np.random.default_rng(16).uniform(-0.4, 0.4, (10**6, 5))
    tavik.planar.dynamics(states)

    def vectorised():
        start = time.perf_counter()
        tavik.planar.dynamics(states, P)
        return time.perf_counter() - start

    py_m, cpp_m, ratio = interleaved(vectorised, lambda: _core._bench_planar_rows(states, record),
                                     max(5, rounds // 2))
    rows.append(("`tavik.planar.dynamics` over 10^6 states (ms)", py_m * 1e3, cpp_m * 1e3,
                 "C++ loop", ratio, "≤ 1.2×", ratio <= 1.2))

    # the 201 x 201 basin of make basin, up to 60 steps, every core
    n = 201
    starts = basin_starts(gait, n)
    python_basin(starts[:10, :10], gait)
    basin_rounds = int(os.environ.get("BENCH_PY_BASIN_ROUNDS", 5))
    py_b, oct_b, ratio = interleaved(lambda: python_basin(starts, gait), lambda: octave_basin(n),
                                     basin_rounds)
    rows.append((f"`tavik.basin`, {n} × {n} starts, up to 60 steps, {os.cpu_count()} threads (s)",
                 py_b, oct_b, "`tavik_walk` in Octave", ratio, "≤ 1.1×", ratio <= 1.1))

    lines = [
        "| Measurement | Python | against | what | Python / against | target | met |",
        "|---|---:|---:|---|---:|---|---|",
    ]
    for name, a, b, what, r, target, met in rows:
        lines.append(f"| {name} | {a:.3g} | {b:.3g} | {what} | {r:.3f} | {target} | "
                     f"{'yes' if met else '**no**'} |")
    lines.append("")
    lines.append(f"Medians of {rounds} interleaved rounds (the basin: {basin_rounds}); the ratio is "
                 "the median of the per-round ratios. The step's fastest rounds: ratio "
                 f"{FASTEST['step']:.3f}. Load average at start: "
                 + " ".join(open("/proc/loadavg").read().split()[:3]) + ".")
    text = "\n".join(lines) + "\n"
    with open(out, "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
