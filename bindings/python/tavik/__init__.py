# SPDX-License-Identifier: BSD-3-Clause
"""tavik: passive compass-gait walkers, the native walking engine and the walkers' equations.

The same compiled engine and model functions as the Octave plug-ins (tavik2, tavik3,
tavik_walk), with numpy arrays::

    import tavik
    p = tavik.PlanarParams(slope=3 * 3.141592653589793 / 180)
    gait = tavik.fixed_point(p, [-0.27, 1.09, 0.38])
    gait.x, abs(gait.eigs)
    walk = tavik.walk(p, gait.q + [0.01, 0, 0, 0, 0], 20)

Walkers: ``PlanarParams`` (the tavik2 walker, five states), ``SpatialParams`` (the tavik3
walker, six states) and ``PlanarABParams`` (the planar walker with its legs' mass at any point
and their inertia, four states), or a dict with the globals' names. Model functions:
``tavik.planar``, ``tavik.spatial`` and ``tavik.planar_ab`` (``dynamics``, ``impact``,
``guard``). Engine: ``step``, ``walk``,
``step_map``, ``fixed_point``, ``continue_gait`` (also ``continuation``), ``boundary``,
``bifurcation_curve``, ``sweep``, ``basin``, ``basin_grid``, ``swing``, ``terrain`` (rough terrain) and ``terrain_chain``, ``periodic_gait``,
``cascade``, ``lyapunov`` (the road to chaos); the spatial walker on a ramp: ``spatial_gait`` (its
gait, as ``fixed_point`` with SpatialParams finds it, from no guess), ``lqr`` (foot placement on
the step width), ``controlled_walk``, ``roll_basin``. Pictures: ``tavik.plots`` (matplotlib).
Reference: docs/python.md.

Options are keywords named like tavik_walk's (``RelTol=1e-9``, ``MaxSteps=60``,
``Threads=4``; see ``help(tavik.options)``), or the same in snake_case (``rel_tol``). Bad input
raises TypeError or ValueError with tavik_walk's text. Every engine run releases the GIL;
batches run on every core, and Ctrl-C stops long runs with KeyboardInterrupt.
"""

from __future__ import annotations

# the package's face: every name comes from the submodules, none of which imports this one
from . import _core, planar, planar_ab, spatial  # noqa: F401 (tavik._core: the compiled module)
from ._cascade import (
    CascadeBifurcation,
    CascadeBranch,
    CascadeResult,
    LyapunovResult,
    PeriodicGaitResult,
    cascade,
    lyapunov,
    periodic_gait,
)
from ._engine import (
    basin,
    basin_grid,
    bifurcation_curve,
    boundary,
    continuation,
    continue_gait,
    fixed_point,
    options,
    step,
    step_map,
    sweep,
    swing,
    terrain,
    terrain_chain,
    walk,
)
from ._options import PlanarABParams, PlanarParams, SpatialParams
from ._results import (
    OUTCOMES,  # noqa: F401
    BasinResult,
    Bifurcation,
    BoundaryResult,
    ContinuationResult,
    Doubling,
    FixedPointResult,
    Stats,
    StepMapResult,
    StepResult,
    SweepResult,
    WalkResult,
)
from ._spatial import (
    ControlledWalkResult,
    SpatialBasinResult,
    SpatialBifurcation,
    SpatialContinuationResult,
    SpatialGaitResult,
    SpatialLqrResult,
    SpatialStepMapResult,
    controlled_walk,
    lqr,
    roll_basin,
    spatial_gait,
)
from ._terrain import (
    ChainResult,
    LargestStepResult,
    SensitivityResult,
    TerrainWalkersResult,
    TerrainWalkResult,
)

__all__ = [
    "PlanarParams",
    "SpatialParams",
    "PlanarABParams",
    "Stats",
    "StepResult",
    "WalkResult",
    "StepMapResult",
    "FixedPointResult",
    "ContinuationResult",
    "Doubling",
    "Bifurcation",
    "BoundaryResult",
    "SweepResult",
    "PeriodicGaitResult",
    "CascadeBranch",
    "CascadeBifurcation",
    "CascadeResult",
    "LyapunovResult",
    "BasinResult",
    "step",
    "walk",
    "swing",
    "step_map",
    "fixed_point",
    "continue_gait",
    "continuation",
    "boundary",
    "bifurcation_curve",
    "sweep",
    "basin",
    "basin_grid",
    "periodic_gait",
    "cascade",
    "lyapunov",
    "terrain",
    "terrain_chain",
    "spatial_gait",
    "lqr",
    "controlled_walk",
    "roll_basin",
    "SpatialStepMapResult",
    "SpatialGaitResult",
    "SpatialContinuationResult",
    "SpatialBifurcation",
    "SpatialLqrResult",
    "ControlledWalkResult",
    "SpatialBasinResult",
    "TerrainWalkersResult",
    "TerrainWalkResult",
    "LargestStepResult",
    "SensitivityResult",
    "ChainResult",
    "options",
    "planar",
    "planar_ab",
    "spatial",
]

try:
    # written by the build from package/DESCRIPTION, which holds the toolbox's one version
    from ._version import __version__
except ImportError:  # pragma: no cover - an install that did not run the build's step
    from importlib.metadata import version as _installed_version

    __version__ = _installed_version("tavik")
