# SPDX-License-Identifier: BSD-3-Clause
"""The engine's results as dataclasses, and what the commands of both walkers share: the
records' conversion, the gait that was not found, progress reports. Imports nothing of the
package's face (tavik/__init__.py), which re-exports from here."""

from __future__ import annotations

import sys
import time
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, List, Optional, Tuple, Union

import numpy as np

from . import _core
from ._options import ProgressFunction, argument

OUTCOMES = ("falls", "reaches the gait", "another attractor", "undecided")


# --- results ------------------------------------------------------------------------------------


@dataclass
class Stats:
    """What the integration cost: accepted integrator steps, evaluations of the swing dynamics,
    guard evaluations spent locating heel strike, and the tolerances used."""

    solver_steps: int
    evaluations: int
    event_iterations: int
    RelTol: float
    AbsTol: float


@dataclass
class StepResult:
    """One step: ``ok`` (heel strike) and ``reason`` ('heel strike', 'fell', 'rolled over', 'no
    contact', 'budget exhausted', 'solver failed'); at heel strike the contact ``period``,
    ``qminus``, ``qplus`` (legs exchanged), ``guard``, ``ahead`` (step length), ``half_angle``,
    the energies ``Tminus``, ``Vminus``, ``Tplus``, ``Vplus`` and ``lost`` (NaN unless ok);
    ``tend``, ``qend`` where the integration stopped; ``w`` the spatial walker's hip width for
    the next step (NaN for the planar walker); ``grazing``: the swing foot went below the ground
    at least MinAhead ahead of the stance foot, or touched down and would leave again (see
    docs/engine.md, Grazing contacts)."""

    ok: bool
    reason: str
    period: float
    qminus: np.ndarray
    qplus: np.ndarray
    guard: float
    ahead: float
    half_angle: float
    Tminus: float
    Vminus: float
    Tplus: float
    Vplus: float
    lost: float
    tend: float
    qend: np.ndarray
    w: float
    stats: Stats
    grazing: bool = False


@dataclass
class WalkResult:
    """A walk: ``reason`` ('completed' or why it stopped), ``steps`` (heel strikes), ``q`` (the
    final post-impact state), ``w`` (final hip width); per heel strike, one row or element
    each: ``period``, ``qminus``, ``qplus``, ``guard``, ``ahead``, ``half_angle``, ``Tminus``,
    ``Vminus``, ``Tplus``, ``Vplus``, ``lost``, ``w_next``, ``grazing`` (as StepResult's);
    ``tend``, ``qend`` of the step that ended the walk; ``grazed``, the swings that grazed,
    the one that ended the walk included."""

    reason: str
    steps: int
    q: np.ndarray
    w: float
    period: np.ndarray
    qminus: np.ndarray
    qplus: np.ndarray
    guard: np.ndarray
    ahead: np.ndarray
    half_angle: np.ndarray
    Tminus: np.ndarray
    Vminus: np.ndarray
    Tplus: np.ndarray
    Vplus: np.ndarray
    lost: np.ndarray
    w_next: np.ndarray
    tend: float
    qend: np.ndarray
    stats: Stats
    grazing: np.ndarray = field(default_factory=lambda: np.zeros(0, dtype=bool))
    grazed: int = 0


@dataclass
class StepMapResult:
    """The planar step map at x: ``ok``, ``reason``, ``x``, ``P`` (P(x)), ``J`` (dP/dx, 3x3),
    ``period``, ``half_angle`` (NaN unless ok)."""

    ok: bool
    reason: str
    x: np.ndarray
    P: np.ndarray
    J: np.ndarray
    period: float
    half_angle: float
    stats: Stats


@dataclass
class FixedPointResult:
    """The period-one gait: ``converged``, ``reason``, ``x`` (reduced post-impact state), ``q``
    (full state), ``residual`` (max|P(x) - x|), ``iterations``, ``J``, ``eigs`` (complex, by
    ascending real part), ``period``, ``step_length``, ``speed``, ``half_angle``,
    ``spectral_radius`` (max |eig|), ``stable`` (converged and spectral_radius < 1),
    ``stability`` ('stable', 'unstable (|λ| = 3.88)' or 'not converged'), ``branch`` ('long
    step' or 'short step': of the walker's two gaits on a ramp, the short step has a real
    eigenvalue above +1, the long step none; '' for neither or not converged), ``detail`` (the
    engine's words when not converged)."""

    converged: bool
    reason: str
    x: np.ndarray
    q: np.ndarray
    residual: float
    iterations: int
    J: np.ndarray
    eigs: np.ndarray
    period: float
    step_length: float
    speed: float
    half_angle: float
    spectral_radius: float
    stable: bool
    stability: str
    branch: str
    detail: str
    stats: Stats


@dataclass
class Doubling:
    """Where an eigenvalue of the gait passes -1: ``found``, ``reason`` ('eigenvalue -1' or why
    not, in the engine's words), ``value`` (NaN if not found), ``gait`` there (NaN numbers if
    not found), ``direction`` ('loses stability' or 'gains stability' in the direction of
    travel, '' if not found), ``detail``."""

    found: bool
    reason: str
    value: float
    gait: FixedPointResult
    direction: str
    detail: str


@dataclass
class Bifurcation:
    """A change of the gait's stability along a continuation: ``kind`` ('period doubling',
    'fold' or 'Neimark-Sacker'), ``value`` (located to ParamTol), ``direction`` ('loses
    stability' or 'gains stability' in the direction of travel), ``gait`` there, ``eigs``."""

    kind: str
    value: float
    direction: str
    gait: FixedPointResult
    eigs: np.ndarray


@dataclass
class ContinuationResult:
    """The gait along a parameter: ``parameter``, ``reason``, ``detail`` (the engine's words
    when the branch ended early), ``values`` (n,), ``x`` (n, 3), ``eigs`` (n, 3), ``period``,
    ``half_angle``, ``residual``, ``converged``, ``spectral_radius``, ``stable`` (n,),
    ``points`` (the gait at each value), ``doubling`` (the first period doubling),
    ``bifurcations`` (every change of stability, in the order of travel)."""

    parameter: str
    reason: str
    detail: str
    values: np.ndarray
    x: np.ndarray
    eigs: np.ndarray
    period: np.ndarray
    half_angle: np.ndarray
    residual: np.ndarray
    converged: np.ndarray
    spectral_radius: np.ndarray
    stable: np.ndarray
    points: List[FixedPointResult]
    doubling: Doubling
    bifurcations: List[Bifurcation]
    stats: Stats


@dataclass
class BoundaryResult:
    """A curve of bifurcations in two parameters (``boundary``, ``bifurcation_curve``):
    ``first``, ``second`` (their names), ``kind`` ('fold', 'period doubling' or
    'Neimark-Sacker'), ``reason``, ``detail``, and per point along the curve, in its order:
    ``values`` (n,: the second parameter's values), ``at`` (n,: the first's, NaN where the first
    point was not found), ``found`` (n,), ``x`` (n, 3), ``eigs`` (n, 3), ``period`` (n,),
    ``gaits`` (the gait at each point, NaN numbers if not found)."""

    first: str
    second: str
    kind: str
    reason: str
    detail: str
    values: np.ndarray
    at: np.ndarray
    found: np.ndarray
    x: np.ndarray
    eigs: np.ndarray
    period: np.ndarray
    gaits: List[FixedPointResult]
    stats: Stats


@dataclass
class SweepResult:
    """The attractor at each value: ``parameter``, ``values`` (n,), ``angles`` (n, Block: half
    inter-leg angles at heel strike of the last block, NaN after a fall), ``steps``,
    ``settled``, ``period`` (distinct angles, Inf above 16, NaN after a fall),
    ``spectral_radius`` (of the cycle settled on, NaN when none), ``perturbed`` (times the walk
    sat on an unstable cycle and was nudged off it), ``reasons`` (per value), ``reason`` of the
    batch ('completed' or 'cancelled')."""

    parameter: str
    values: np.ndarray
    angles: np.ndarray
    steps: np.ndarray
    settled: np.ndarray
    period: np.ndarray
    spectral_radius: np.ndarray
    perturbed: np.ndarray
    reasons: List[str]
    reason: str
    stats: Stats
    # with LyapunovSteps: the largest Lyapunov exponent per step of each value's attractor, its
    # standard error, and per second (NaN without)
    lyapunov: np.ndarray = field(default_factory=lambda: np.zeros(0))
    lyapunov_error: np.ndarray = field(default_factory=lambda: np.zeros(0))
    lyapunov_per_second: np.ndarray = field(default_factory=lambda: np.zeros(0))


@dataclass
class BasinResult:
    """The outcome of every start, shaped like the starts without their last axis: ``outcome``
    (0 falls, 1 reaches the period-one gait, 2 another attractor, 3 undecided within MaxSteps),
    ``steps`` (the step at which it fell, or the steps taken to settle), ``period`` (of the
    attractor reached, NaN if none), ``gait`` (the fixed point the starts were judged
    against), ``reason`` of the batch ('completed' or 'cancelled'); ``starts`` as given;
    ``grazing`` (some swing of the start's walk grazed, as StepResult's) and ``grazed`` (how many
    starts did)."""

    outcome: np.ndarray
    steps: np.ndarray
    period: np.ndarray
    gait: np.ndarray
    reason: str
    starts: np.ndarray
    stats: Stats
    axes: Optional[Tuple[np.ndarray, np.ndarray]] = field(default=None)
    grazing: np.ndarray = field(default_factory=lambda: np.zeros(0, dtype=bool))
    grazed: int = 0


def _stats(d: Dict[str, Any]) -> Stats:
    return Stats(**d)


def _reason(status: str) -> str:
    """The engine's status in this module's words: a success is 'completed'."""
    return "completed" if status == "ok" else status


_NAN = float("nan")


def _step_result(d: Dict[str, Any]) -> StepResult:
    """A StepResult from a step's record (engine/records.h: what a failed step does not define
    is NaN there)."""
    return StepResult(**_fields(d))


def _fields(d: Dict[str, Any]) -> Dict[str, Any]:
    """A result's fields as the engine names them (engine/records.h), stats as Stats; the
    engine's status, which the layer reads first, is no field."""
    fields = {k: v for k, v in d.items() if k != "status"}
    fields["stats"] = _stats(fields["stats"])
    return fields


def _gait(d: Dict[str, Any]) -> FixedPointResult:
    return FixedPointResult(**_fields(d))


# --- progress -----------------------------------------------------------------------------------


class _Progress:
    """Reports a batch's progress about every ProgressInterval seconds: a whole line on stderr
    (progress=True) or the caller's function, whose False cancels the batch. Nothing is printed
    for a batch that ends before its first report, and its end is reported once (the engine may
    report it twice: at the end of its batch and once more as it returns). The line is the
    engine's (_core.progress_line): "tavik sweep: 120 of 501 values, 12.0 s, about 38.0 s left".
    A run of several phases names the unit of each in turn; each phase's end starts the clock of
    the next one."""

    def __init__(self, what: str, units: Union[str, Tuple[str, ...]],
                 progress: Union[bool, ProgressFunction, None], interval: float) -> None:
        self.what = what
        self.units = (units,) if isinstance(units, str) else tuple(units)
        self.phase = 0
        self.progress = progress
        self.interval = interval
        self.start = time.monotonic()
        self.last = self.start
        self.printed = False
        self.ended = False

    def __call__(self, done: int, total: int) -> bool:
        now = time.monotonic()
        final = done >= total
        if final and self.ended:
            return True
        self.ended = final
        if not final and now - self.last < self.interval:
            return True
        self.last = now
        answer = True
        if callable(self.progress):
            answer = self.progress(done, total) is not False
        elif self.progress and (self.printed or not final):
            line = _core.progress_line(self.what, done, total, self.units[self.phase],
                                       now - self.start)
            print(f"tavik {line}", file=sys.stderr, flush=True)
            self.printed = True
        if final and self.phase + 1 < len(self.units):
            self.phase += 1
            self.start = self.last = now
            self.printed = False
            self.ended = False
        return answer

    def callback(self) -> Optional[Callable[[int, int], bool]]:
        return self if self.progress else None


def _core_stats_sum(a: Dict[str, Any], b: Dict[str, Any]) -> Stats:
    s = {k: a[k] + b[k] for k in ("solver_steps", "evaluations", "event_iterations")}
    s["RelTol"], s["AbsTol"] = b["RelTol"], b["AbsTol"]  # the later run's, as engine accumulate
    return Stats(**s)


def planar_fixed_point(record: Any, x0: Any, settings: Any) -> FixedPointResult:
    """The planar walker's period-one gait from the guess x0, for a record already checked: the
    engine's runner reads x0, finds the gait and writes its record in one call; x0 None (or
    empty): the walker's own gait, followed from the default walker's."""
    given = [] if x0 is None else x0
    return _gait(_core.run("fixedpoint", record, settings, False, [argument(given)]))
