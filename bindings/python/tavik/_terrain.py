# SPDX-License-Identifier: BSD-3-Clause
"""The planar walker on rough terrain: tavik.terrain, as tavik_walk('terrain', ...).

The ground is the ramp of ``slope`` with every footfall moved along the ramp's normal: the
footfall of step k lies ``dh[k]`` above the stance foot (positive up, units of L), drawn for
every step from a normal distribution of mean 0 and standard deviation ``sigma`` (or given as
a fixed sequence). Heel strike is the first downward crossing of L (cos q0 - cos q1) = dh with
the swing foot at least MinAhead ahead; a fall is the hip reaching the ground or no heel strike
within MaxTime. The terrain fields are read and checked as tavik_walk reads them, with its
messages.
"""

from __future__ import annotations

import math
import warnings
from dataclasses import dataclass
from typing import Any, Callable, Dict, Mapping, Tuple

import numpy as np

from . import _core
from ._options import _number

_NAN = float("nan")
_LARGEST_INDEX = 9007199254740992.0  # 2^53: every whole number below it is a double

# The analyses and the terrain fields each reads (gait always among them), as tavik_walk.
_ANALYSES: Dict[str, Tuple[str, ...]] = {
    "walkers": ("gait", "sigma", "walkers", "seed", "first"),
    "replay": ("gait", "sigma", "seed", "walker"),
    "heights": ("gait", "dh"),
    "largest": ("gait", "tol", "scan"),
    "sensitivity": ("gait", "steps"),
    "markov": ("gait", "sigma", "nodes", "heights", "explorers", "explore_steps", "seed"),
}
_ANALYSIS_NAMES = "'walkers', 'replay', 'heights', 'largest', 'sensitivity' or 'markov'"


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
    (post-impact state) they start from."""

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
    stats: Any


@dataclass
class TerrainWalkResult:
    """One walk over given footfalls ('heights') or over one Monte Carlo walker's ('replay'):
    ``steps`` completed heel strikes, the footfalls ``dh`` met (and the one it fell before
    reaching), per step ``period``, ``ahead``, ``half_angle``, ``lost``, states as rows
    ``qminus`` / ``qplus`` (steps, 5); where the walk stopped (``tend``, ``qend``)."""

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
    stats: Any


@dataclass
class LargestStepResult:
    """The survival set of single steps from the gait (analysis 'largest'): one footfall dh,
    then the ramp, survived when the walker does not fall within MaxSteps steps. ``survived``:
    the intervals (rows [low, high], units of L) of the steps survived, found on the grid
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
    cells or more from every node, outside the visited states; ``adequate`` when that is at
    most a quarter of the fall per step (1 - lambda2): otherwise the chain's numbers cannot be
    trusted, ``note`` says so and a RuntimeWarning is issued (compare the Monte Carlo, or raise
    explorers and nodes). A fall rarer than the chain resolves (1 - lambda2 below 1e-9), a negative
    or non-finite mean or a solve that did not converge gives NaN and a ``reason`` saying so."""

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
    gait: np.ndarray


class _Reader:
    """The terrain fields as tavik_walk reads them, with its messages."""

    def __init__(self, terrain: Any, analysis: str) -> None:
        self.analysis = analysis
        self.fields = " ".join(_ANALYSES[analysis])
        if not isinstance(terrain, Mapping):
            raise TypeError(f"the terrain must be a 1-by-1 struct; for '{analysis}' its fields "
                            f"are: {self.fields}")
        for name in terrain:
            if name not in _ANALYSES[analysis]:
                raise ValueError(f"unknown terrain field '{name}' for '{analysis}': use "
                                 f"{self.fields}")
        self.terrain = terrain

    def number(self, name: str, lo: float, hi: float, default: float, meaning: str) -> float:
        what = f"terrain.{name}"
        if name not in self.terrain:
            if math.isnan(default):
                raise ValueError(f"{what} is missing ({meaning})")
            return default
        value = self.terrain[name]
        if not _number(value):
            raise TypeError(f"{what} must be a real number ({meaning})")
        v = float(value)
        if not (math.isfinite(v) and lo <= v <= hi):
            raise ValueError(f"{what} must lie between {lo:g} and {hi:g} ({meaning})")
        return v

    def whole(self, name: str, lo: float, hi: float, default: float, meaning: str) -> float:
        v = self.number(name, lo, hi, default, meaning)
        if v != math.floor(v):
            raise ValueError(f"terrain.{name} must be a whole number")
        return v

    def vector(self, name: str, lo: int, hi: int, meaning: str) -> np.ndarray:
        what = f"terrain.{name}"
        if name not in self.terrain:
            raise ValueError(f"{what} is missing ({meaning})")
        a = np.asarray(self.terrain[name])
        shape = f"{what} must be a vector of {lo} to {hi} real doubles ({meaning})"
        if a.dtype.kind not in "iuf" or a.dtype.kind == "b":
            raise TypeError(shape)
        if not (a.ndim <= 1 or (a.ndim == 2 and 1 in a.shape)) or not lo <= a.size <= hi:
            raise ValueError(shape)
        a = a.astype(np.float64).reshape(a.size)
        if not np.all(np.isfinite(a)):
            raise ValueError(f"{what} must be finite (it holds a NaN or an infinity)")
        return a

    def sigma(self, L: float) -> float:
        return self.number("sigma", 0, L, _NAN,
                           "standard deviation of the footfall heights, a length like L")

    def seed(self) -> int:
        return int(self.whole("seed", 0, _LARGEST_INDEX, 1, "terrain seed"))


def _reason(status: str) -> str:
    return "completed" if status == "ok" else status


def _bad(what: str, d: Dict[str, Any]) -> None:
    if d["status"] == "bad input":
        raise ValueError(f"bad input to the {what}: {d['detail']}")


def terrain(params: Any, analysis: str, terrain: Mapping[str, Any], *,
            stats: Callable[[Dict[str, Any]], Any], progress: Any, settings: Any,
            record: Any, fixed_point: Callable[..., Dict[str, Any]]) -> Any:
    """The body of tavik.terrain, after the walker and the options have been checked."""
    if not isinstance(analysis, str) or analysis not in _ANALYSES:
        shown = f"'{analysis}'" if isinstance(analysis, str) and analysis else "(not a name)"
        raise ValueError(f"unknown terrain analysis {shown}: use {_ANALYSIS_NAMES}")
    t = _Reader(terrain, analysis)
    guess = t.vector("gait", 3, 3, "a guess [stance angle; stance rate; swing rate] of the gait")
    g = fixed_point(record, list(guess), settings)
    if not g["converged"]:
        raise ValueError(f"the period-one gait was not found from the given guess ({g['status']})")
    q0 = g["q"]
    L = record.L

    if analysis == "walkers":
        sigma = t.sigma(L)
        seed = t.seed()
        count = int(t.whole("walkers", 1, 1e7, _NAN, "number of walkers"))
        first = int(t.whole("first", 1, _LARGEST_INDEX, 1, "index of the first walker"))
        d = _core.terrain_walkers(record, q0, sigma, seed, first, count, settings,
                                  progress("terrain walkers", "walkers"))
        _bad("walkers", d)
        steps = d["steps"]
        finished = steps[np.isfinite(steps)].astype(int)
        counts = np.bincount(finished, minlength=settings.MaxSteps + 1).astype(float)
        # survival[k]: fraction of the finished walkers with at least k steps
        at_least = counts[::-1].cumsum()[::-1]
        survival = at_least / finished.size if finished.size else np.full(counts.size, _NAN)
        if d["note"]:
            warnings.warn(d["note"], RuntimeWarning, stacklevel=3)
        return TerrainWalkersResult(_reason(d["status"]), sigma, seed, first, count, steps,
                                    d["fell"], d["mean"], d["stderr"], d["ci"], d["estimate"],
                                    d["note"], d["falls"], d["censored"], d["steps_walked"],
                                    survival, settings.MaxSteps, q0, stats(d["stats"]))

    if analysis in ("replay", "heights"):
        if analysis == "replay":
            sigma = t.sigma(L)
            seed = t.seed()
            walker = int(t.whole("walker", 1, _LARGEST_INDEX, _NAN, "index of the walker"))
            dh = _core.terrain_heights(seed, walker, sigma, settings.MaxSteps)
        else:
            dh = t.vector("dh", 1, settings.MaxSteps,
                          "footfall heights above the stance foot, one per step")
        if np.any(np.abs(dh) > L):
            raise ValueError("terrain.dh must be at most L in size (footfall heights, units of L)")
        d = _core.terrain_walk(record, q0, list(dh), settings,
                               progress("terrain " + analysis, "steps"))
        _bad("terrain walk", d)
        n = d["strikes"]
        stopped = d["status"] not in ("ok", "budget exhausted", "cancelled")
        used = min(len(dh), n + (1 if stopped else 0))
        reason = "completed" if d["status"] == "budget exhausted" else _reason(d["status"])
        return TerrainWalkResult(reason, n, np.asarray(dh[:used], dtype=float), d["period"],
                                 d["ahead"], d["half_angle"], d["qminus"], d["qplus"],
                                 d["lost"], d["tend"], d["last_qend"] if stopped else d["q"],
                                 q0, stats(d["stats"]))

    if analysis == "largest":
        tol = t.number("tol", 1e-12, 0.1, 1e-6, "bisection tolerance, units of L")
        scan = (list(t.vector("scan", 3, 3, "[from to step] of the single steps tried, units of L"))
                if "scan" in terrain else [])
        d = _core.largest_step(record, q0, tol, scan, settings, progress("terrain largest", "walks"))
        _bad("largest step", d)
        cancelled = d["status"] == "cancelled"

        def found(v: float) -> float:
            return _NAN if cancelled else float(v)

        reason = d["detail"] if d["status"] == "not found" else _reason(d["status"])
        return LargestStepResult(reason, found(d["down"]), found(d["up"]), d["survived"],
                                 found(d["farthest_down"]), found(d["farthest_up"]), d["scan"],
                                 found(d["down_return_steps"]), found(d["up_return_steps"]),
                                 found(d["small_return_steps"]), d["return_tol"], tol,
                                 d["evaluations"], q0, stats(d["stats"]))

    if analysis == "sensitivity":
        steps = int(t.whole("steps", 1, 100000, 200, "steps of the response summed"))
        d = _core.gait_sensitivity(record, q0, steps, settings)
        _bad("sensitivity", d)
        ok = d["status"] == "ok"
        nan_unless = (lambda v: v if ok else _NAN)
        return SensitivityResult("completed" if ok else d["status"], nan_unless(d["norm"]),
                                 nan_unless(d["norm_after"]), nan_unless(d["period_norm"]), nan_unless(d["length_norm"]),
                                 d["period_response"], d["length_response"],
                                 d["A"] if ok else np.full((4, 4), _NAN), d["B"], g["period"],
                                 g["step_length"], q0)

    sigma = t.number("sigma", 1e-9, 0.1 * L, _NAN,
                     "standard deviation of the footfall heights, a length like L")
    nodes = int(t.whole("nodes", 8, 1e6, 4000, "mesh nodes wanted"))
    heights = int(t.whole("heights", 4, 400, 24, "footfall heights per node"))
    explorers = int(t.whole("explorers", 1, 1e5, 64, "walks that find the visited states"))
    explore_steps = int(t.whole("explore_steps", 10, 1e6, 1000,
                                "steps of each explorer's walk at most"))
    seed = t.seed()
    d = _core.terrain_chain(record, q0, sigma, nodes, heights, explorers, explore_steps, seed,
                            settings, progress("terrain markov", ("explorers", "mesh nodes")))
    _bad("Markov chain", d)
    ok = d["status"] == "ok"
    nan_unless = (lambda v: v if ok else _NAN)
    note = d["note"] if ok else ""
    if note:
        warnings.warn(note, RuntimeWarning, stacklevel=3)
    return ChainResult("completed" if ok else d["detail"], sigma, nan_unless(d["lambda2"]),
                       nan_unless(d["mfpt"]), nan_unless(d["mean_from_gait"]),
                       d["distribution"], d["nodes"], d["visited"], d["nonzeros"],
                       d["transitions"], d["build_seconds"], d["eigen_seconds"],
                       d["solve_seconds"], d["megabytes"], nan_unless(d["off_mesh"]),
                       bool(ok and d["adequate"]), note, q0)
