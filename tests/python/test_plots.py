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
