# SPDX-License-Identifier: BSD-3-Clause
"""The model functions: one state or rows, the physics the equations must keep."""
import math

import numpy as np
import pytest

import tavik
from tavik import planar, spatial

rng = np.random.default_rng(16)
PLANAR_ROWS = rng.uniform(-0.5, 0.5, (50, 5)) * [1, 1, 4, 4, 1]
SPATIAL_ROWS = rng.uniform(-0.4, 0.4, (50, 6)) * [0.5, 1, 1, 1, 3, 3]


@pytest.mark.parametrize("model,rows", [(planar, PLANAR_ROWS), (spatial, SPATIAL_ROWS)])
def test_rows_give_the_values_of_single_states(model, rows):
    for f in (model.dynamics, model.impact, model.guard):
        together = f(rows)
        one_by_one = np.array([f(q) for q in rows])
        assert np.array_equal(together, one_by_one)
    assert model.dynamics(rows).shape == rows.shape
    assert model.guard(rows).shape == (len(rows),)
    assert isinstance(model.guard(rows[0]), float)
    # a Fortran-ordered or integer array is read as the same numbers
    assert np.array_equal(model.dynamics(np.asfortranarray(rows)), model.dynamics(rows))
    assert np.array_equal(model.guard(np.zeros((2, rows.shape[1]), dtype=int)),
                          model.guard(np.zeros((2, rows.shape[1]))))


def test_planar_gravity_scaling():
    # swing with q4 = 0 is conservative: with gravity times k and the rates times sqrt(k), the
    # motion is the same one played sqrt(k) times faster, accelerations times k
    q = PLANAR_ROWS.copy()
    q[:, 4] = 0
    k = 4.0
    fast = q * [1, 1, 2, 2, 1]
    a = planar.dynamics(q, tavik.PlanarParams())
    b = planar.dynamics(fast, tavik.PlanarParams(g=9.81 * k))
    assert np.allclose(b[:, :2], 2 * a[:, :2], rtol=1e-13, atol=1e-13)
    assert np.allclose(b[:, 2:4], k * a[:, 2:4], rtol=1e-12, atol=1e-12)


def test_spatial_mirror_symmetry():
    # the walker with hip width -w, rolled the other way, is the mirror image of the walker
    # with w: roll and roll rate change sign, the pitch motion is the same
    p = tavik.SpatialParams(w=0.1)
    m = tavik.SpatialParams(w=-0.1)
    flip = np.array([-1, 1, 1, -1, 1, 1])
    a = spatial.dynamics(SPATIAL_ROWS, p)
    b = spatial.dynamics(SPATIAL_ROWS * flip, m)
    assert np.allclose(b, a * flip, rtol=1e-12, atol=1e-12)
    assert np.allclose(spatial.guard(SPATIAL_ROWS * flip, m), spatial.guard(SPATIAL_ROWS, p),
                       atol=1e-15)


def test_planar_impact_exchanges_the_legs(gait):
    # at the gait's heel strike the impact returns the gait's post-impact state, whose legs are
    # mirrored: guard 0
    s = tavik.step(tavik.PlanarParams(), gait.q)
    assert np.allclose(planar.impact(s.qminus), gait.q, atol=1e-10)
    assert planar.guard(gait.q) == 0.0


def test_a_dict_with_the_globals_names_is_the_same_walker():
    d = {"M": 5, "Mp": 10, "g": 9.81, "L": 1, "alpha": 0, "slope": 3 * math.pi / 180, "c": 0.5}
    assert np.array_equal(planar.dynamics(PLANAR_ROWS, d), planar.dynamics(PLANAR_ROWS))
    s = {"M": 5, "Mp": 10, "g": 9.81, "l": 1, "slope": 0, "w": 0.1}
    assert np.array_equal(spatial.impact(SPATIAL_ROWS, s), spatial.impact(SPATIAL_ROWS))


def test_non_finite_values_go_through_as_computed():
    q = np.array([np.nan, 0, 0, 0, 0])
    assert np.isnan(planar.dynamics(q)).any()


@pytest.mark.parametrize("call,kind,text", [
    (lambda: planar.dynamics([1, 2, 3]), ValueError, "q must be a state of 5 elements"),
    (lambda: spatial.guard(np.zeros((3, 5))), ValueError, "q must be a state of 6 elements"),
    (lambda: planar.impact(np.zeros((2, 2, 5))), ValueError, "q must be a state of 5"),
    (lambda: planar.dynamics(np.zeros(5, complex)), TypeError, "of real doubles"),
    (lambda: planar.dynamics(["a"] * 5), TypeError, "of real doubles"),
    (lambda: planar.dynamics(np.zeros(5), tavik.SpatialParams()), TypeError,
     "params must be the planar walker's parameters"),
    (lambda: planar.dynamics(np.zeros(5), {"M": 5}), ValueError, "params.Mp is missing"),
])
def test_model_input_errors(call, kind, text):
    with pytest.raises(kind, match=text.replace("(", r"\(").replace(")", r"\)")):
        call()
