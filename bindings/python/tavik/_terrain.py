# SPDX-License-Identifier: BSD-3-Clause
"""The planar walker on rough terrain: tavik.terrain, as tavik_walk('terrain', ...).

The ground is the ramp of ``slope`` with every footfall moved along the ramp's normal: the
footfall of step k lies ``dh[k]`` above the stance foot (positive up, a length like L: m when L is in m), drawn for
every step from a normal distribution of mean 0 and standard deviation ``sigma`` (or given as
a fixed sequence). Heel strike is the first downward crossing of L (cos q0 - cos q1) = dh with
the swing foot at least MinAhead ahead; a fall is the hip reaching the ground or no heel strike
within MaxTime. The engine's runner (engine/runner.h) runs the command as tavik_walk runs it:
the analysis and the terrain fields read by the engine's argument reader (engine/arguments.h),
which raises tavik_walk's messages, and the results written by its records (engine/records.h).
"""

from __future__ import annotations

import warnings
from dataclasses import dataclass
from typing import Any, Callable, Dict, Mapping

import numpy as np

from . import _core
from ._options import _value, argument


@dataclass
class TerrainWalkersResult:
    """Monte Carlo of many walkers on independent terrains (analysis 'walkers'): ``steps``
    before the fall of every walker (a censored walk, still walking at MaxSteps, counts
    MaxSteps; NaN for a walker not finished when the run was stopped), ``fell``, the ``mean``
    steps before the fall with its standard error ``stderr`` and 95% interval ``ci``, and which
    ``estimate`` that is: with no walk censored the sample mean, with censored walks the
    estimate of a constant fall rate per step (``steps_walked`` over ``falls``, the exact
    Poisson interval; NaN with the lower bound alone when no walker fell). ``note``: a sentence
    when more than 5% of the walks were censored (it is also issued as a RuntimeWarning).
    ``censored``, ``survival[k]`` (the fraction with at least k steps), and the ``gait``
    (post-impact state) they start from. ``grazing``: per walker, whether some swing of its walk
    grazed (the swing foot below the ground well ahead of the stance foot before heel strike),
    ``grazed`` the walkers that grazed."""

    reason: str
    sigma: float
    seed: int
    first: int
    walkers: int
    steps: np.ndarray
    fell: np.ndarray
    mean: float
    stderr: float
    ci: np.ndarray
    estimate: str
    note: str
    falls: int
    censored: int
    steps_walked: float
    survival: np.ndarray
    MaxSteps: int
    gait: np.ndarray
    grazing: np.ndarray
    grazed: int
    stats: Any


@dataclass
class TerrainWalkResult:
    """One walk over given footfalls ('heights') or over one Monte Carlo walker's ('replay'):
    ``steps`` completed heel strikes, the footfalls ``dh`` met (and the one it fell before
    reaching), per step ``period``, ``ahead``, ``half_angle``, ``lost``, states as rows
    ``qminus`` / ``qplus`` (steps, 5); where the walk stopped (``tend``, ``qend``); per step
    ``grazing``, whether its swing grazed, and ``grazed``, the swings that grazed (the one that
    ended the walk too)."""

    reason: str
    steps: int
    dh: np.ndarray
    period: np.ndarray
    ahead: np.ndarray
    half_angle: np.ndarray
    qminus: np.ndarray
    qplus: np.ndarray
    lost: np.ndarray
    tend: float
    qend: np.ndarray
    gait: np.ndarray
    grazing: np.ndarray
    grazed: int
    stats: Any


@dataclass
class LargestStepResult:
    """The survival set of single steps from the gait (analysis 'largest'): one footfall dh,
    then the ramp, survived when the walker does not fall within MaxSteps steps. ``survived``:
    the intervals (rows [low, high], m like L) of the steps survived, found on the grid
    ``scan`` = [from, to, step] (dh = k step for whole k; a gap narrower than the step can be
    missed), each edge between a survived and a fatal grid point bisected to ``tol``; ``down``
    (negative) and ``up``: the edges of the interval around zero (every smaller step
    survives; the set may go on beyond a gap where the walker falls); ``farthest_down``,
    ``farthest_up``: the largest steps survived anywhere in the scan. The steps back at the gait
    (every number of the post-impact state, both angles in rad and both rates in rad/s, within
    ``return_tol`` = 1e-6 L of the gait's: the max norm) after ``down``, ``up`` and a step of
    1e-3 L down (-1: not back). NaN when the search was stopped."""

    reason: str
    down: float
    up: float
    survived: np.ndarray
    farthest_down: float
    farthest_up: float
    scan: np.ndarray
    down_return_steps: float
    up_return_steps: float
    small_return_steps: float
    return_tol: float
    tol: float
    evaluations: int
    gait: np.ndarray
    stats: Any


@dataclass
class SensitivityResult:
    """The gait sensitivity norm for one footfall disturbance (per unit dh): the responses of
    step time and step length of the disturbed step (onto the footfall) and of the steps after
    it; ``norm_after`` without the disturbed step. Its step-time and step-length parts, the
    responses step by step, and the linearised map (``A`` = dz'/dz, ``B`` = dz'/d dh) at the
    gait."""

    reason: str
    norm: float
    norm_after: float
    period_norm: float
    length_norm: float
    period_response: np.ndarray
    length_response: np.ndarray
    A: np.ndarray
    B: np.ndarray
    period: float
    step_length: float
    gait: np.ndarray


@dataclass
class ChainResult:
    """The Markov chain of the step map on a mesh of mid-swing states: ``lambda2`` (its largest
    eigenvalue without the fall), ``mfpt`` = 1 / (1 - lambda2), ``mean_from_gait`` (mean steps
    before the fall of a walker starting at the gait, the Monte Carlo's ``mean``), the
    metastable ``distribution`` over the ``nodes`` (rows of 3), and the mesh's figures.
    ``off_mesh``: the probability per step that the metastable walker survives onto a state 8
    cells or more from every node, outside the visited states. The chain is solved again on the
    refined mesh (twice the nodes, the same explorers): ``adequate`` only when the two means from
    the gait agree within ChainTol (0.05) of the refined one's (``change``), the refinement holds
    the nodes it wanted and on both meshes off_mesh is at most a quarter of the fall per step (1 -
    lambda2). Otherwise ``to_raise`` names the setting to raise ('nodes', 'explorers' or 'explorers
    and nodes'), ``note`` says why and a RuntimeWarning is issued. With ChainRefine r, a mesh
    that is not adequate is replaced by its refinement up to r times: the figures are the last
    mesh checked (``nodes_wanted``, ``explorers``), with its refinement's (``refined_*``),
    ``refinements`` (meshes solved after the first) and ``chain_seconds`` (all of them). A fall
    rarer than the chain resolves (1 - lambda2 below 1e-9), a negative or non-finite mean or a
    solve that did not converge gives NaN and a ``reason`` saying so."""

    reason: str
    sigma: float
    lambda2: float
    mfpt: float
    mean_from_gait: float
    distribution: np.ndarray
    nodes: np.ndarray
    visited: int
    nonzeros: int
    transitions: int
    build_seconds: float
    eigen_seconds: float
    solve_seconds: float
    megabytes: float
    off_mesh: float
    adequate: bool
    note: str
    to_raise: str
    change: float
    nodes_wanted: int
    explorers: int
    refined_mean_from_gait: float
    refined_mfpt: float
    refined_off_mesh: float
    refined_nodes_wanted: int
    refined_nodes: int
    refined_explorers: int
    refinements: int
    chain_seconds: float
    gait: np.ndarray


# The record of each analysis, by a field only its record has.
_RESULTS = (("survival", TerrainWalkersResult), ("qminus", TerrainWalkResult),
            ("survived", LargestStepResult), ("norm", SensitivityResult), ("lambda2", ChainResult))

# The phases each analysis reports to the progress function (the gait search only looks for
# Ctrl-C).
_UNITS = {"walkers": ("walkers",), "replay": ("steps",), "heights": ("steps",),
          "largest": ("walks",), "sensitivity": (), "markov": ("explorers", "mesh nodes")}


def terrain(params: Any, analysis: str, terrain: Mapping[str, Any], *,
            stats: Callable[[Dict[str, Any]], Any], progress: Any, settings: Any,
            record: Any) -> Any:
    """The body of tavik.terrain, after the walker and the options have been checked: the
    engine's runner reads the analysis and the terrain, finds the gait and runs the analysis."""
    units = _UNITS.get(analysis, ()) if isinstance(analysis, str) else ()
    callback = (progress(f"terrain {analysis}", units if len(units) > 1 else units[0])
                if units else None)
    # only a mapping is a terrain record (a result object is not)
    given = (argument(terrain) if isinstance(terrain, Mapping)
             else (_value(terrain), terrain, None))
    d = _core.run("terrain", record, settings, False, [argument(analysis), given], callback,
                  units=list(units))
    fields = {k: v for k, v in d.items() if k != "status"}
    if "stats" in fields:
        fields["stats"] = stats(fields["stats"])
    result = next(cls for key, cls in _RESULTS if key in fields)(**fields)
    note = getattr(result, "note", "")
    if note:
        warnings.warn(note, RuntimeWarning, stacklevel=3)
    return result
