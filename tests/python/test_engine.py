# SPDX-License-Identifier: BSD-3-Clause
"""The engine from Python: the physics of a walk, results, options, errors, threads, Ctrl-C."""
import math
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import tavik
from conftest import DEG, GUESS, await_cpu_seconds, same_bits

P = tavik.PlanarParams()


def test_energy_along_a_walk(gait):
    # the swing is conservative (q4 = 0): the energy after one impact is the energy before the
    # next; an impact never gains kinetic energy; on the gait each impact takes what the descent
    # of one step supplies, (2M + Mp) g s sin(slope)
    w = tavik.walk(P, gait.q + [0.02, 0, 0, 0, 0], 30)
    assert w.reason == "completed" and w.steps == 30
    after = w.Tplus[:-1] + w.Vplus[:-1]
    before = w.Tminus[1:] + w.Vminus[1:]
    assert np.allclose(after, before, rtol=0, atol=1e-8)
    assert np.all(w.lost > 0) and np.all(w.Tplus < w.Tminus)
    s = tavik.step(P, gait.q)
    descent = (2 * P.M + P.Mp) * P.g * s.ahead * math.sin(P.slope)
    assert s.lost == pytest.approx(descent, rel=1e-7)
    assert abs(s.guard) <= 1e-13


def test_gait_results(gait):
    assert gait.x.shape == (3,) and gait.q.shape == (5,) and gait.J.shape == (3, 3)
    assert gait.eigs.dtype == complex and np.all(abs(gait.eigs) < 1)
    assert gait.q[1] == -gait.q[0]
    m = tavik.step_map(P, gait.x)
    assert np.allclose(m.P, gait.x, atol=1e-10)
    assert np.allclose(np.sort_complex(np.linalg.eigvals(m.J)), np.sort_complex(gait.eigs),
                       atol=1e-6)
    # a start that falls is a result, not an error
    fell = tavik.step(P, [0.5, -0.5, -3, 0, 0])
    assert not fell.ok and fell.reason in ("fell", "no contact") and np.isnan(fell.qplus).all()


def test_a_changed_walker_is_walked_as_changed(gait):
    # the same record, changed between calls, gives the new walker's step (checked records are
    # remembered by their values, not by the object)
    p = tavik.PlanarParams()
    before = tavik.step(p, gait.q)
    p.slope = 4 * DEG
    after = tavik.step(p, gait.q)
    assert after.period != before.period
    assert after.period == tavik.step(tavik.PlanarParams(slope=4 * DEG), gait.q).period
    p.M = -1.0
    with pytest.raises(ValueError, match="masses M and Mp"):
        tavik.step(p, gait.q)


def test_spatial_walk_negates_the_hip_width():
    p = tavik.SpatialParams(w=0.02)
    w = tavik.walk(p, [0, -0.2, 0.4, -0.04, 0.8, -1.2], 10)
    assert w.steps >= 2
    assert np.array_equal(w.w_next, 0.02 * (-1.0) ** np.arange(1, w.steps + 1))
    assert p.w == 0.02  # the caller's record is never changed
    assert w.reason == "rolled over"


def test_options_by_either_name_and_threads_do_not_change_results(gait):
    starts = gait.x + np.random.default_rng(1).normal(0, 0.03, (64, 3))
    a = tavik.basin(P, starts, GUESS, MaxSteps=40, Threads=1)
    b = tavik.basin(P, starts, GUESS, max_steps=40, threads=0)
    assert same_bits(a.outcome, b.outcome) and same_bits(a.steps, b.steps)
    assert set(np.unique(a.outcome)) <= {0, 1, 2, 3}
    s1 = tavik.step(P, gait.q, RelTol=1e-8)
    s2 = tavik.step(P, gait.q, rel_tol=1e-8)
    assert s1.period == s2.period and s1.stats.RelTol == 1e-8
    # the walking library's ode45-only fields are accepted and ignored
    assert tavik.step(P, gait.q, Loop="ode45", KeepTrajectory=True).period == \
        tavik.step(P, gait.q).period


def test_sweep_and_continuation(gait):
    # continue_gait, the name the library and tavik_walk share; continuation, the earlier one
    assert tavik.continuation is tavik.continue_gait
    # at the steps taken: each at most the range's step, the last on its end to the bit
    steps = tavik.continue_gait(P, "slope", [3 * DEG, 4.5 * DEG, 0.5 * DEG], gait.x)
    assert steps.reason == "completed" and steps.converged.all() and len(steps.values) >= 4
    assert steps.values[-1] == 4.5 * DEG and np.all(np.diff(steps.values) <= 0.5 * DEG * (1 + 1e-12))
    # with on_range, the gaits at the range's own values
    c = tavik.continue_gait(P, "slope", [3 * DEG, 4.5 * DEG, 0.5 * DEG], gait.x, on_range=True)
    assert c.reason == "completed" and c.converged.all() and c.x.shape == (4, 3)
    assert np.allclose(c.values, np.array([3, 3.5, 4, 4.5]) * DEG, rtol=0, atol=1e-15)
    assert np.abs(c.x[-1] - steps.x[-1]).max() < 1e-10
    assert c.doubling.value == pytest.approx(steps.doubling.value, abs=1e-9)
    assert c.doubling.found and 4.3 * DEG < c.doubling.value < 4.45 * DEG
    # the gait is stable up to the doubling and unstable beyond it, where one eigenvalue has
    # left the unit circle through -1
    assert list(c.stable) == [True, True, True, False]
    # the engine's |z| and numpy's may differ in the last bit
    assert np.allclose(c.spectral_radius, abs(c.eigs).max(axis=1), rtol=4e-16, atol=0)
    [b] = c.bifurcations
    assert (b.kind, b.direction) == ("period doubling", "loses stability")
    assert b.value == c.doubling.value and c.doubling.direction == "loses stability"
    assert b.gait.spectral_radius == pytest.approx(1, abs=1e-6)
    assert gait.stable and gait.stability == "stable"
    values = np.array([3.0, 4.0, 4.6]) * DEG
    s = tavik.sweep(P, "slope", values, c.x[[0, 2, 3]])
    assert s.angles.shape == (3, 32) and list(s.period) == [1, 1, 2]
    assert s.reasons == ["completed"] * 3


def test_batches_report_progress_and_cancel(gait, capsys):
    # starts next to the gait, held to a settling tolerance no walk reaches (1e-16 is reached now
    # that the gait is found to rounding with exact Jacobians):
    # every start walks all its steps, about 25 ms on one thread
    starts = np.tile(gait.x, (3000, 1)) + [0.001, 0, 0]
    slow = dict(MaxSteps=512, SettleTol=1e-300, Threads=1)
    calls = []
    r = tavik.basin(P, starts, GUESS, ProgressInterval=0.05, **slow,
                    progress=lambda done, total: calls.append(done) or len(calls) < 2)
    assert r.reason == "cancelled" and len(calls) == 2
    assert np.sum(r.outcome == 3) > 2000  # the starts never walked stay undecided
    tavik.basin(P, starts[:30], GUESS, ProgressInterval=0.01, Progress=True, **slow)
    lines = capsys.readouterr().err.splitlines()
    assert len(lines) >= 2 and all(line.startswith("tavik basin: ") for line in lines)
    assert lines[-1].startswith("tavik basin: 30 of 30 starts")
    assert sum("30 of 30" in line for line in lines) == 1, lines
    # an end reported twice (by the batch, then once more as the engine returns) is one line;
    # the lines before the end estimate the time left
    report = tavik._results._Progress("walk", "steps", True, 0.0)
    for done in (1, 2, 2):
        report(done, 2)
    lines = capsys.readouterr().err.splitlines()
    assert [line.split(",")[0] for line in lines] == ["tavik walk: 1 of 2 steps",
                                                     "tavik walk: 2 of 2 steps"], lines
    assert lines[0].endswith(" s left") and not lines[1].endswith(" s left"), lines
    # a run of two phases: each with its unit and its own clock
    report = tavik._results._Progress("terrain markov", ("explorers", "mesh nodes"), True, 0.0)
    for done, total in ((1, 4), (4, 4), (3, 9), (9, 9)):
        report(done, total)
    lines = capsys.readouterr().err.splitlines()
    assert [line.split(",")[0] for line in lines] == [
        "tavik terrain markov: 1 of 4 explorers", "tavik terrain markov: 4 of 4 explorers",
        "tavik terrain markov: 3 of 9 mesh nodes", "tavik terrain markov: 9 of 9 mesh nodes"], lines


def test_the_gil_is_released_during_a_run(gait):
    # a long basin, cancelled by its progress function after 0.6 s, runs in a thread while this
    # one does Python work: with the GIL held by the run, this thread would stand still
    starts = np.tile(gait.x, (100000, 1)) + [0.05, 0, 0]
    began = time.monotonic()
    worker = threading.Thread(target=tavik.basin, args=(P, starts, GUESS), kwargs=dict(
        MaxSteps=512, SettleTol=1e-14, Threads=1, ProgressInterval=0.05,
        progress=lambda done, total: time.monotonic() - began < 0.6))
    stamps = []
    worker.start()
    while worker.is_alive():
        stamps.append(time.monotonic())
        sum(range(1000))  # Python work, which needs the GIL
    took = time.monotonic() - began
    assert took >= 0.6
    assert max(np.diff(stamps)) < 0.15


LONG_RUNS = {
    # each would run for minutes
    "basin": "tavik.basin(p, np.tile([-0.22, 1.09, 0.38], (10**6, 1)), [-0.27, 1.09, 0.38], "
             "MaxSteps=10**6, SettleTol=1e-300)",
    "walk": "tavik.walk(p, [-0.271, 0.271, 1.092, 0.377, 0], 10**6, MaxSteps=10**6)",
    "continuation": "tavik.continuation(p, 'slope', [0.01, 0.06, 5e-6], [-0.27, 1.09, 0.38])",
}


@pytest.mark.slow
@pytest.mark.parametrize("run", sorted(LONG_RUNS))
def test_ctrl_c_stops_a_long_run(run):
    script = (
        "import numpy as np, signal, tavik\n"
        # Ctrl-C as at a prompt: Python leaves SIGINT ignored when it starts so, as in a job
        # that a shell without job control (a script, CI) put in the background
        "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
        "p = tavik.PlanarParams()\n"
        "print('started', flush=True)\n"
        f"{LONG_RUNS[run]}\n"
        "print('finished', flush=True)\n"
    )
    proc = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    assert proc.stdout.readline().strip() == "started"
    await_cpu_seconds(proc, 0.5)  # inside the engine by now: all else since "started" takes ms
    sent = time.monotonic()
    proc.send_signal(signal.SIGINT)
    try:
        out, err = proc.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        pytest.fail(f"Ctrl-C did not stop the {run} within 10 s")
    assert "KeyboardInterrupt" in err and "finished" not in out
    assert proc.returncode != 0
    print(f"{run} stopped {time.monotonic() - sent:.2f} s after SIGINT")


def test_swing_samples_the_step(gait):
    t, q = tavik.swing(P, gait.q, np.linspace(0, 1, 41))
    assert t[0] == 0 and np.array_equal(q[0], gait.q)
    assert t[-1] == tavik.step(P, gait.q).period  # ends at the contact
    assert np.all(np.diff(t) > 0) and q.shape == (len(t), 5)


BAD = [
    # (call, exception, the text tavik_walk gives for the same input)
    (lambda: tavik.step(P, [0, 0, 0]), ValueError,
     "q must be a vector of 5 elements (stance angle, swing angle, their rates, aux rate)"),
    (lambda: tavik.step(P, [0, 0, 0, np.nan, 0]), ValueError,
     "q must be finite (it holds a NaN or an infinity)"),
    (lambda: tavik.step(tavik.SpatialParams(), [0] * 5), ValueError,
     "q must be a vector of 6 elements (roll, stance angle, inter-leg angle, their rates)"),
    (lambda: tavik.step({"M": 5}, [0] * 5), ValueError, "params.Mp is missing"),
    (lambda: tavik.step(tavik.PlanarParams(g=math.inf), [0] * 5), ValueError,
     "params.g must be finite"),
    (lambda: tavik.step(tavik.PlanarParams(M=-1), [0] * 5), ValueError,
     "bad parameters or options: the masses M and Mp must not be negative, nor both zero"),
    (lambda: tavik.step(P, [0] * 5, RelTol=1), ValueError,
     "bad parameters or options: RelTol must lie between 1e-15 and 0.1"),
    (lambda: tavik.step(P, [0] * 5, RelTl=1e-9), TypeError, "unknown option 'RelTl'"),
    (lambda: tavik.step(P, [0] * 5, MaxSteps=2.5), ValueError,
     "option MaxSteps must be a whole number from 0 to 100000000"),
    (lambda: tavik.step(P, [0] * 5, RelTol="x"), TypeError, "option RelTol must be a real number"),
    (lambda: tavik.walk(P, [0] * 5, 0), ValueError,
     "nsteps must be a whole number from 1 to MaxSteps (100000000)"),
    (lambda: tavik.sweep(tavik.SpatialParams(), "slope", [0.05], GUESS), ValueError,
     "the command 'sweep' is for the planar walker only (the spatial walker has no gait "
     "on level ground)"),
    (lambda: tavik.fixed_point(P, [1, 2]), ValueError,
     "x0 must be a vector of 3 elements [stance angle; stance rate; swing rate] just after heel "
     "strike"),
    (lambda: tavik.sweep(P, "mass", [0.05], GUESS), ValueError,
     "the parameter to vary must be 'slope', 'Mp/M', 'L' or 'c', not 'mass'"),
    (lambda: tavik.sweep(P, "slope", [0.05, 0.06, 0.07], np.zeros((2, 3))), ValueError,
     "the starts X0 must have one column, or one column per value"),
    (lambda: tavik.continuation(P, "slope", [0.05, 0.06], GUESS), ValueError,
     "the range must be [from, to, step]"),
    (lambda: tavik.continuation(P, "slope", [0.05, np.inf, 0.01], GUESS), ValueError,
     "the range must be finite (it holds a NaN or an infinity)"),
    (lambda: tavik.continuation(P, "slope", [0.05, 0.06, 0], GUESS), ValueError,
     "the range's step must not be zero, and the range at most 10000 steps"),
    (lambda: tavik.basin(P, np.zeros((4, 2)), GUESS), ValueError, "the starts X must be"),
    (lambda: tavik.boundary(P, "slope", [0.07, 0.08, 0.001], "slope", [0.07, 0.08, 0.001], GUESS),
     ValueError, "the two parameters of the boundary must differ"),
    (lambda: tavik.bifurcation_curve(P, "flip", "slope", [0.07, 0.08, 0.001], "L",
                                     [1, 2, 0.1], GUESS),
     ValueError,
     "the kind of curve must be 'period doubling', 'fold' or 'Neimark-Sacker', not 'flip'"),
    (lambda: tavik.basin(P, [GUESS], [0, 0, 0]), ValueError,
     "the period-one gait was not found from the given guess ("),
]


@pytest.mark.parametrize("call,kind,text", BAD)
def test_bad_input_raises_with_tavik_walks_text(call, kind, text):
    with pytest.raises(kind) as e:
        call()
    assert str(e.value).startswith(text)


def test_a_basin_with_no_gait_given_is_judged_against_the_walkers_own():
    # M 6, Mp 4 on 1 m legs: Newton from make walk's guess misses this walker's gait
    w = tavik.PlanarParams(M=6, Mp=4)
    assert not tavik.fixed_point(w, [-0.27, 1.09, 0.38]).converged
    own = tavik.fixed_point(w, None)
    assert own.converged and own.branch == "long step"
    a, r = own.x[0], own.x[1]
    b = tavik.basin_grid(w, [a - 0.01, a, a + 0.01], [r - 0.02, r, r + 0.02])
    assert np.array_equal(b.gait, own.x)
    assert b.outcome[1, 1] == 1  # the gait itself reaches the gait
