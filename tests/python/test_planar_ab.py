# SPDX-License-Identifier: BSD-3-Clause
"""The planar walker with its legs' mass at any point (tavik.PlanarABParams) from Python: the
planar walker at mid-leg without inertia, heel strike taking what the descent gives, its records
and its refusals."""
import math

import numpy as np
import pytest

import tavik
from conftest import DEG, GUESS

SLOPES = np.array([3, 6, 0.25]) * DEG


def test_at_mid_leg_without_inertia_it_is_the_planar_walker():
    # the same gait, multipliers and first doubling along the slope, to the engine unit test's
    # tolerances (the damping of the planar walker's aux rate touches none of them)
    ab = tavik.fixed_point(tavik.PlanarABParams(a=0.5, I=0), GUESS)
    planar = tavik.fixed_point(tavik.PlanarParams(), GUESS)
    assert np.max(np.abs(ab.x - planar.x)) < 1e-12
    assert abs(ab.period - planar.period) < 1e-12
    assert abs(ab.step_length - planar.step_length) < 1e-12
    assert np.max(np.abs(np.sort(np.abs(ab.eigs)) - np.sort(np.abs(planar.eigs)))) < 1e-9
    mine = tavik.continuation(tavik.PlanarABParams(a=0.5, I=0), "slope", SLOPES, ab.x).doubling
    theirs = tavik.continuation(tavik.PlanarParams(), "slope", SLOPES, planar.x).doubling
    assert mine.found and theirs.found
    assert abs(mine.value - theirs.value) < 1e-10
    # and the state the walk carries is the planar walker's without the aux rate
    assert len(ab.q) == 4 and np.max(np.abs(ab.q - planar.q[:4])) < 1e-12


@pytest.mark.parametrize("a, inertia", [(0.3, 0.01), (0.5, 0.0), (0.7, 0.02), (0.5, 0.05)])
def test_on_a_gait_heel_strike_takes_the_descent_of_one_step(a, inertia):
    # stable gaits and unstable ones alike: the swing conserves energy, the impact loses kinetic
    # energy only, and over one step the hip goes on by one step length along the slope, which
    # in the slope's gravity is a drop of s sin(slope)
    p = tavik.PlanarABParams(a=a, I=inertia)
    gait = tavik.fixed_point(p, GUESS)
    assert gait.converged
    w = tavik.walk(p, gait.q, 3)
    assert w.steps == 3
    descent = (2 * p.M + p.Mp) * p.g * w.ahead * math.sin(p.slope)
    assert np.all(w.lost > 0)
    assert np.allclose(w.lost, descent, rtol=1e-9, atol=0)
    assert np.allclose(w.Tplus[:-1] + w.Vplus[:-1], w.Tminus[1:] + w.Vminus[1:], rtol=0,
                       atol=1e-9)


def test_its_parameters_and_refusals():
    assert tavik._options.walker_kind({"M": 5, "a": 0.3}) == "planar_ab"
    assert vars(tavik.PlanarABParams()) == {"M": 5.0, "Mp": 10.0, "g": 9.81, "L": 1.0, "a": 0.5,
                                            "I": 0.0, "slope": 3 * math.pi / 180}
    cases = [
        (lambda: tavik.terrain(tavik.PlanarABParams(), "walkers", {"gait": GUESS}),
         "terrain.sigma is missing (standard deviation of the footfall heights, a length like L)"),
        (lambda: tavik.continuation(tavik.PlanarABParams(), "c", [0, 0.1, 0.01], GUESS),
         "the parameter of the planar_ab walker to vary must be 'slope', 'Mp/M', 'L' or 'a/L', "
         "not 'c'"),
        (lambda: tavik.step(tavik.PlanarABParams(), [0.0] * 5), "q must be …"),
        (lambda: tavik.fixed_point(tavik.PlanarABParams(a=1), GUESS),
         "bad parameters or options: a leg mass at the hip (a = L) needs I > 0"),
        (lambda: tavik.lqr(tavik.PlanarABParams(), [0.0] * 5),
         "the command 'lqr' is for the spatial walker only"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as e:
            call()
        head, _, _ = message.partition("…")
        assert str(e.value).startswith(head) and (head != message or str(e.value) == message)
