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


HEAVY_HIPS = dict(M=3, Mp=15, L=0.8)


def test_the_doubling_boundary_in_leg_length_is_flat():
    # the angles of the passive walker's gaits do not depend on L: nor does its doubling
    walker = tavik.PlanarParams(slope=3 * DEG, **HEAVY_HIPS)
    start = tavik.fixed_point(walker, GUESS)
    b = tavik.boundary(walker, "slope", (3 * DEG, 5 * DEG, 0.1 * DEG), "L", (0.8, 2, 0.2),
                       start.x)
    assert b.reason == "completed" and b.found.all() and b.values[-1] == 2
    assert np.abs(b.at - b.at[0]).max() < 1e-9
    assert b.at[0] / DEG == pytest.approx(3.88944186, abs=1e-8)


def test_the_cascades_tails_keep_their_orbits():
    # past the period-32 doubling the multiplier through -1 passes 1e15: the tails reach 6 degrees
    # with no event but the six doublings, and their small multipliers are the factors', far
    # below the rounding of an explicit product
    walker = tavik.PlanarParams(slope=3 * DEG, **HEAVY_HIPS)
    start = tavik.fixed_point(walker, GUESS)
    c = tavik.cascade(walker, "slope", (3 * DEG, 6 * DEG, 0.1 * DEG), start.x, 6)
    assert c.reason == "completed" and len(c.doublings) == 6
    assert np.abs(c.doublings / DEG - [3.8894, 4.3921, 4.4932, 4.5148, 4.5194, 4.5204]).max() < 1e-4
    assert [b.kind for b in c.bifurcations] == ["period doubling"] * 6
    assert all(b.values[-1] == 6 * DEG and b.unresolved == 0 for b in c.branches)
    last = c.branches[5].points[-1]
    assert np.prod([np.linalg.det(j) for j in last.J]) == pytest.approx(
        np.prod(last.eigs).real, rel=1e-9)
