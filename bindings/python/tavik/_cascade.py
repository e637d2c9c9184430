# SPDX-License-Identifier: BSD-3-Clause
"""The road to chaos: period-k gaits by multiple shooting, the cascade of period doublings
followed branch by branch, and the largest Lyapunov exponent of a walk (tavik_walk's
'periodic', 'cascade' and 'lyapunov')."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Dict, List, Sequence

import numpy as np

from . import _core
from ._options import Params, argument, checked
from ._results import Stats, _fields, _Progress

_NAN = float("nan")


@dataclass
class PeriodicGaitResult:
    """A cycle of k steps: ``x`` (k, 3) post-impact states with P(x[i]) = x[i+1],
    ``least_period`` (the smallest d dividing k after which the states repeat: 1 when Newton
    found the period-one gait), ``eigs`` (the multipliers: eigenvalues of ``monodromy``, the
    product of the steps' Jacobians ``J``, found from the ``J`` without forming it, so that the
    small ones are not lost to rounding; the real ones with imaginary part 0), ``eig_errors``
    (3,) (each multiplier's relative error, estimated to first order for Jacobians known to
    RelTol of their size; inf where none could be made), ``step_time``, ``half_angle``,
    ``step_length`` (k,), ``cycle_time``, ``spectral_radius``, ``stable``, ``stability``,
    ``converged``, ``reason``, ``residual``, ``iterations``, ``detail``."""

    converged: bool
    reason: str
    period: int
    least_period: int
    x: np.ndarray
    eigs: np.ndarray
    eig_errors: np.ndarray
    monodromy: np.ndarray
    J: List[np.ndarray]
    step_time: np.ndarray
    half_angle: np.ndarray
    step_length: np.ndarray
    cycle_time: float
    residual: float
    iterations: int
    spectral_radius: float
    stable: bool
    stability: str
    detail: str
    stats: Stats


@dataclass
class CascadeBranch:
    """One branch of period-k gaits: ``period``, ``starts_at`` (the doubling it starts from,
    NaN for the first), ``values`` (n,), ``half_angle`` (n, k), ``eigs`` (n, 3),
    ``spectral_radius``, ``stable`` (n,), ``points`` (the gait at each value), ``reason``,
    ``detail``; ``unresolved``, the sign changes of a stability test not reported as events
    because the crossing multiplier could not be told from rounding, ``unresolved_from`` (the
    parameter at the first, NaN when none) and ``unresolved_why``."""

    period: int
    starts_at: float
    values: np.ndarray
    half_angle: np.ndarray
    eigs: np.ndarray
    spectral_radius: np.ndarray
    stable: np.ndarray
    points: List[PeriodicGaitResult]
    reason: str
    detail: str
    unresolved: int
    unresolved_from: float
    unresolved_why: str


@dataclass
class CascadeBifurcation:
    """A change of stability on a branch: ``period`` of the branch, ``kind`` ('period
    doubling', 'fold' or 'Neimark-Sacker'), ``value`` (to ParamTol), ``direction``, ``gait``."""

    period: int
    kind: str
    value: float
    direction: str
    gait: PeriodicGaitResult


@dataclass
class CascadeResult:
    """The cascade: ``doublings`` (where the period doubles, in order), ``ratios`` (of
    successive spacings; Feigenbaum's 4.669 in the limit), ``gaits`` (the gait at each
    doubling), ``branches``, ``bifurcations`` (every change of stability on every branch),
    ``parameter``, ``reason``, ``detail``, ``evaluations``."""

    parameter: str
    reason: str
    detail: str
    doublings: np.ndarray
    ratios: np.ndarray
    gaits: List[PeriodicGaitResult]
    branches: List[CascadeBranch]
    bifurcations: List[CascadeBifurcation]
    evaluations: int
    stats: Stats


@dataclass
class LyapunovResult:
    """The largest Lyapunov exponent of a walk: ``per_step`` and ``per_second`` with their
    standard errors from ``blocks`` equal blocks of ``steps`` steps (after ``transient``),
    ``time`` walked while measuring, ``x`` the last state, ``reason``, ``detail``."""

    reason: str
    detail: str
    per_step: float
    per_step_error: float
    per_second: float
    per_second_error: float
    transient: int
    steps: int
    blocks: int
    time: float
    x: np.ndarray
    stats: Stats


def _reason(status: str) -> str:
    return "completed" if status == "ok" else status


def _gait(d: Dict[str, Any]) -> PeriodicGaitResult:
    return PeriodicGaitResult(**_fields(d))


def periodic_gait(params: Params, x0: Any, k: int, **opts: Any) -> PeriodicGaitResult:
    """The period-k gait (k = 1 to 256) by Newton's method on all k steps at once (one unknown
    state per step), from x0: the k states as rows (k, 3), or one state (3,) whose step-map
    iterates give the others. Converged or not, see result.converged and result.least_period."""
    _, record, o = checked(params, opts)
    return _gait(_core.run("periodic", record, o.settings, False, [argument(x0), argument(k)]))


def cascade(params: Params, parameter_name: str, range: Sequence[float], x0: Any,
            doublings: int, **opts: Any) -> CascadeResult:
    """The period-doubling cascade along a parameter ('slope' (rad), 'Mp/M', 'L' or 'c') over
    range = (from, to, step): from the gait x0 at from (one state for the period-one gait, or the
    k rows of a period-k gait), each branch is followed to its doubling (located to ParamTol),
    the branch of twice the period starts there along the eigenvector of the multiplier -1, and
    each branch goes on, unstable, to the end of the range; up to ``doublings`` (1 to 12).
    Branches are followed in pseudo-arclength steps (past folds; a step landing on another
    orbit is refused and halved). Progress counts thousandths of the work (each branch's share by
    its period, its tail past the doubling counted as it goes)."""
    _, record, o = checked(params, opts)
    progress = _Progress("cascade", "thousandths of the work", o.progress,
                         o.settings.ProgressInterval)
    d = _core.run("cascade", record, o.settings, False,
                  [argument(parameter_name), argument(range), argument(x0), argument(doublings)],
                  progress.callback())
    fields = _fields(d)
    fields["gaits"] = [_gait(g) for g in fields["gaits"]]
    fields["branches"] = [CascadeBranch(**dict(b, points=[_gait(p) for p in b["points"]]))
                          for b in fields["branches"]]
    fields["bifurcations"] = [
        CascadeBifurcation(b["period"], b["kind"], b["value"], b["direction"], _gait(b["gait"]))
        for b in fields["bifurcations"]]
    return CascadeResult(**fields)


def lyapunov(params: Params, x0: Any, nsteps: int, transient: int = 0,
             **opts: Any) -> LyapunovResult:
    """The largest Lyapunov exponent of the walk from x0: ``transient`` steps first, then
    ``nsteps`` (at least 16) carrying a tangent vector through the step maps' Jacobians; negative
    on a stable gait of period k (log of its spectral radius per k steps), positive on a chaotic
    attractor. Ctrl-C stops it."""
    _, record, o = checked(params, opts)
    progress = _Progress("lyapunov", "steps", o.progress, o.settings.ProgressInterval)
    d = _core.run("lyapunov", record, o.settings, False,
                  [argument(x0), argument(transient), argument(nsteps)], progress.callback())
    return LyapunovResult(**_fields(d))
