# SPDX-License-Identifier: BSD-3-Clause
"""The road to chaos from Python: period-k gaits, the cascade, Lyapunov exponents, the picture."""
import math

import numpy as np
import pytest

import tavik
from conftest import DEG, GUESS

P = tavik.PlanarParams()


def near_gait(degrees):
    """A state near the slope's period-one gait (followed there from 3 degrees), off it a little."""
    c = tavik.continuation(P, "slope", (3 * DEG, degrees * DEG, 0.25 * DEG), GUESS)
    return c.x[-1] + [1e-4, 0, 0]


def on_slope(degrees):
    return tavik.PlanarParams(slope=degrees * DEG)


def test_period_two_gait_is_the_walks_cycle():
    p = on_slope(4.6)
    x = near_gait(4.6)
    w = tavik.walk(p, [x[0], -x[0], x[1], x[2], 0], 500)
    on = w.qplus[-2:, [0, 2, 3]]
    g = tavik.periodic_gait(p, on[0], 2)
    assert g.converged and g.least_period == 2 and g.stable
    assert np.max(np.abs(g.x - on)) < 1e-9
    product = np.eye(3)
    for state in g.x:
        product = tavik.step_map(p, state).J @ product
    assert np.allclose(np.sort_complex(np.linalg.eigvals(product)), np.sort_complex(g.eigs),
                       atol=1e-8)
    # on the period-one gait a period-2 search stays there, and says so
    one = tavik.periodic_gait(P, tavik.fixed_point(P, GUESS).x, 2)
    assert one.converged and one.least_period == 1


def test_cascade_first_doublings():
    c = tavik.cascade(P, "slope", (3 * DEG, 5.1 * DEG, 0.1 * DEG), GUESS, 3)
    assert c.reason == "completed"
    one = tavik.continuation(P, "slope", (3 * DEG, 5 * DEG, 0.25 * DEG), GUESS)
    assert abs(c.doublings[0] - one.doubling.value) <= 1e-9
    assert 4.913 < c.doublings[1] / DEG < 4.9141 and 5.012 < c.doublings[2] / DEG < 5.013
    assert [b.period for b in c.branches] == [1, 2, 4] and len(c.ratios) == 1
    assert 4 < c.ratios[0] < 6
    past = c.branches[0].values > c.doublings[0]
    assert not c.branches[0].stable[past].any() and c.branches[1].stable[:3].all()
    assert c.bifurcations[0].kind == "period doubling" and c.bifurcations[0].period == 1


def test_cascade_progress_counts_the_tails():
    """The work is counted in thousandths to its end, the tails past the doublings included:
    the count only rises, reaches the whole once, and a False from the function stops it."""
    seen = []
    c = tavik.cascade(P, "slope", (3 * DEG, 5.1 * DEG, 0.1 * DEG), GUESS, 3,
                      progress=lambda done, total: seen.append((done, total)) or True,
                      progress_interval=1e-6)
    assert c.reason == "completed"
    done = [d for d, _ in seen]
    assert {t for _, t in seen} == {1000} and done == sorted(done)
    assert done.count(1000) == 1 and done[-1] == 1000
    # the last tail, of period 4, is more than half the work: counted as it goes
    assert len({d for d in done if 500 < d < 1000}) > 3
    stopped = tavik.cascade(P, "slope", (3 * DEG, 5.1 * DEG, 0.1 * DEG), GUESS, 3,
                            progress=lambda done, total: done < 600, progress_interval=1e-6)
    assert stopped.reason == "cancelled"


@pytest.mark.parametrize("degrees, period", [(4.6, 2), (5.045, 0)])
def test_lyapunov_exponent(degrees, period):
    p = on_slope(degrees)
    l = tavik.lyapunov(p, near_gait(degrees), 1024, transient=600)
    assert l.reason == "completed" and l.steps == 1024
    if period:
        g = tavik.periodic_gait(p, l.x, period)
        assert l.per_step < 0
        assert l.per_step == pytest.approx(math.log(g.spectral_radius) / period,
                                           abs=3 * l.per_step_error + 1e-3)
    else:
        assert l.per_step > 3 * l.per_step_error


def test_sweep_lyapunov_and_picture():
    values = np.array([4.6, 5.045]) * DEG
    s = tavik.sweep(P, "slope", values, np.array([near_gait(4.6), near_gait(5.045)]),
                    lyapunov_steps=128)
    assert s.lyapunov[0] < 0 < s.lyapunov[1]
    assert np.isnan(tavik.sweep(P, "slope", values[:1], near_gait(4.6)).lyapunov).all()
    c = tavik.cascade(P, "slope", (4.2 * DEG, 5 * DEG, 0.1 * DEG), near_gait(4.2), 2)
    from tavik import plots
    fig = plots.bifurcation(s, c.doublings[0], cascade=c, lyapunov=True)
    assert len(fig.axes) == 2


@pytest.mark.parametrize("call, message", [
    (lambda: tavik.periodic_gait(P, GUESS, 0), "the period k must be a whole number from 1 to 256"),
    (lambda: tavik.periodic_gait(P, [GUESS, GUESS], 3),
     "the guess X0 must have one column, or k columns (one state per step)"),
    (lambda: tavik.cascade(P, "slope", (0.07, 0.08, 0.001), GUESS, 13),
     "the number of doublings must be a whole number from 1 to 12"),
    (lambda: tavik.cascade(P, "slope", (0.07, 0.07, 0.001), GUESS, 2),
     "the range of the cascade must not be empty"),
    (lambda: tavik.lyapunov(P, GUESS, 8), "the steps must be nsteps or [transient, nsteps], "
     "whole numbers with nsteps from 16 to 1e8 and transient from 0 to 1e8"),
    (lambda: tavik.sweep(P, "slope", [0.08], GUESS, LyapunovSteps=8),
     "bad input to the sweep: LyapunovSteps must be 0 (none) or from 16 to 1e8"),
])
def test_bad_input(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message
