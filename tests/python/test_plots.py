# SPDX-License-Identifier: BSD-3-Clause
"""tavik.plots: each picture is a Figure that saves in the formats matplotlib writes."""
import matplotlib

matplotlib.use("Agg")

import numpy as np  # noqa: E402
import pytest  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

import tavik  # noqa: E402
from tavik import plots  # noqa: E402

P = tavik.PlanarParams()


@pytest.fixture(scope="module")
def pictures(gait):
    sweep = tavik.sweep(P, "slope", np.linspace(3, 5, 9) * np.pi / 180, gait.x, MaxSteps=128)
    grid = tavik.basin_grid(P, np.linspace(-0.4, -0.18, 12), np.linspace(0.8, 1.6, 10),
                            MaxSteps=30)
    return {
        "limit_cycle": plots.limit_cycle(P, gait, steps=4, samples=30),
        "stick_strip": plots.stick_strip(P, gait.q, frames=5),
        "bifurcation": plots.bifurcation(sweep, doubling=4.39 * np.pi / 180),
        "basin": plots.basin(grid),
    }


@pytest.mark.parametrize("name", ["limit_cycle", "stick_strip", "bifurcation", "basin"])
def test_every_picture_saves(pictures, name, tmp_path):
    fig = pictures[name]
    assert isinstance(fig, Figure) and fig.axes
    for ext in ("png", "svg", "pdf"):
        path = tmp_path / f"{name}.{ext}"
        fig.savefig(path)
        assert path.stat().st_size > 1000


def test_basin_picture_needs_a_grid(gait):
    flat = tavik.basin(P, np.tile(gait.x, (4, 1)), gait.x, MaxSteps=5)
    with pytest.raises(ValueError, match="over a grid"):
        plots.basin(flat)


def test_the_basin_marks_the_starts_whose_walk_grazed():
    # the lighter-legged walker, whose plane near its gait holds starts whose swings graze
    light = tavik.PlanarParams(M=4, Mp=12, L=0.9, slope=2.5 * np.pi / 180)
    a, r = np.linspace(-0.33, -0.21, 21), np.linspace(0.85, 1.25, 21)
    grid = tavik.basin_grid(light, a, r)
    assert 0 < grid.grazed < grid.grazing.size
    i, j = np.nonzero(grid.grazing)
    want = sorted(zip(a[i], r[j]))
    for grazing, drawn in ((None, True), (True, True), (False, False)):
        marks = [line for line in plots.basin(grid, grazing=grazing).axes[0].lines
                 if line.get_gid() == "grazing"]
        assert len(marks) == int(drawn)
        if drawn:
            assert sorted(zip(marks[0].get_xdata(), marks[0].get_ydata())) == want
    grid.grazing[:] = False
    assert not [line for line in plots.basin(grid).axes[0].lines if line.get_gid() == "grazing"]


def test_the_bifurcation_axis_is_the_parameter_in_its_unit(gait):
    # a sweep and a cascade along Mp/M draw Mp/M as the ratio it is, the slope in degrees
    x = tavik.fixed_point(tavik.PlanarParams(slope=4 * np.pi / 180), gait.x).x
    on = tavik.PlanarParams(slope=4 * np.pi / 180)
    sweep = tavik.sweep(on, "Mp/M", np.linspace(2, 3, 5), x, MaxSteps=64)
    c = tavik.cascade(on, "Mp/M", (2, 3, 0.25), [x], 1)
    ax = plots.bifurcation(sweep, cascade=c).axes[0]
    assert ax.get_xlabel() == "Mp/M"
    lines = np.concatenate([np.ravel(line.get_xdata()) for line in ax.get_lines()])
    assert np.nanmin(lines) == pytest.approx(2) and np.nanmax(lines) == pytest.approx(3)
    assert [plots.axis_of(n)[0] for n in ("slope", "L", "w", "a/L")] == [
        "slope (\u00b0)", "L (m)", "w (m)", "a/L"]
    with pytest.raises(ValueError, match="along Mp/M, the cascade along slope"):
        plots.bifurcation(sweep, cascade=tavik.cascade(on, "slope", (0.07, 0.075, 0.005), [x], 1))
