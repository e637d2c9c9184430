# SPDX-License-Identifier: BSD-3-Clause
"""Continuation that keeps its branch, seen from the module: pseudo-arclength steps in the leg
length where the gait scales exactly, a fold passed and located, and multipliers that converge as
the integration tightens."""
import numpy as np
import pytest

import tavik

DEG = np.pi / 180
GUESS = (-0.27, 1.09, 0.38)


def test_leg_length_in_one_call_stays_on_the_scaled_gait():
    # the passive walker's gait scales with L: its angles stay, its rates go as 1/sqrt(L)
    walker = tavik.PlanarParams(L=1.2, slope=3 * DEG)
    start = tavik.fixed_point(walker, GUESS)
    c = tavik.continue_gait(walker, "L", [1.2, 0.3, 0.2], start.x)
    assert c.reason == "completed" and c.converged.all() and c.values[-1] == 0.3
    scaled = np.column_stack([np.full(len(c.values), start.x[0]),
                              np.outer(np.sqrt(1.2 / c.values), start.x[1:])])
    assert np.abs(c.x - scaled).max() < 1e-10


def test_the_spatial_gait_passes_its_fold_in_the_hip_width():
    # on 3 degrees the branch in w turns back where a pitch multiplier reaches +1, and goes on
    ramp = tavik.SpatialParams(slope=3 * DEG)
    g = tavik.spatial_gait(ramp)
    c = tavik.continue_gait(ramp, "w", [0.1, 0.45, 0.01], g.x)
    [fold] = [b for b in c.bifurcations if b.kind.startswith("fold")]
    assert fold.value == pytest.approx(0.434897765, abs=1e-8)
    assert np.abs(fold.gait.eigs - 1).min() < 1e-6
    turn = int(np.argmax(c.values))
    assert 0 < turn < len(c.values) - 1 and c.values[-1] < fold.value - 0.01
    assert np.all(np.diff(c.values[:turn + 1]) > 0) and np.all(np.diff(c.values[turn:]) < 0)


@pytest.mark.parametrize("params", [tavik.PlanarParams(slope=3 * DEG),
                                    tavik.SpatialParams(slope=3 * DEG)],
                         ids=["planar", "spatial"])
def test_multipliers_converge_as_the_integration_tightens(params):
    guess = GUESS if isinstance(params, tavik.PlanarParams) else tavik.spatial_gait(params).x
    eigs = [np.sort_complex(tavik.fixed_point(params, guess, RelTol=tol, AbsTol=tol / 10).eigs)
            for tol in (1e-12, 1e-13)]
    assert np.abs(eigs[0] - eigs[1]).max() < 1e-12
