# SPDX-License-Identifier: BSD-3-Clause
"""The spatial walker on a ramp: its step map and its symmetric gait, with the Floquet
multipliers by mode (tavik_walk's 'map' and 'fixedpoint' with kind 'spatial').

Each heel strike hands the state to the laterally mirrored walker (hip width negated), so the
gait of the walker as it stands is symmetric: the next post-impact state is the mirror image of
the last, P(x) = S x, S negating the roll and its rate. Two steps make the cycle. The reduced
post-impact state is x = [roll, stance angle, roll rate, stance rate, inter-leg rate]; the
inter-leg angle follows from the new swing foot being on the ground.
"""

from __future__ import annotations

import dataclasses
import math
from dataclasses import dataclass, field
from typing import Any, List, Mapping, Optional, Tuple

import numpy as np

from . import _core
from ._options import Params, argument, arguments, bad_input, checked
from ._results import Stats, _fields, _Progress

_NAN = float("nan")
N = 5


@dataclass
class SpatialStepMapResult:
    """The spatial step map at x: ``ok``, ``reason`` ('heel strike' or why the step did not
    end in one), ``x``, ``P`` (P(x): the state after the next heel strike, of the mirrored
    walker, whose hip width is ``w_next`` = -``w``), ``J`` (dP/dx, 5x5, from the variational
    equations), ``period``, ``half_angle`` (NaN unless ok), ``detail``, ``Jw`` (dP/dw)."""

    ok: bool
    reason: str
    x: np.ndarray
    P: np.ndarray
    J: np.ndarray
    period: float
    half_angle: float
    w: float
    w_next: float
    detail: str
    stats: Stats
    # dP/dw (5,): the step map's column in the hip width (NaN unless ok, and without jacobian)
    Jw: np.ndarray = field(default_factory=lambda: np.full(N, _NAN))


@dataclass
class SpatialGaitResult:
    """The spatial walker's symmetric gait, P(x) = S x: ``converged``, ``reason``, ``x``
    (reduced post-impact state), ``q`` (full state), ``w`` (the hip width it belongs to),
    ``residual`` (max|S P(x) - x|), ``iterations``, ``J`` (dP/dx at x), ``eigs`` (the Floquet
    multipliers of S dP, complex, by ascending real part), ``modes`` ('pitch', 'roll' or
    'mixed': from a guess by ``roll_weight``, the eigenvector's share in roll and roll rate,
    roll above 2/3, pitch below 1/3, mixed between; without a guess carried along w from w = 0,
    where roll and pitch decouple, each multiplier keeping the mode of the one it continues, a
    complex pair of a roll and a pitch one mixed), ``eigs_two_step`` (of the two-step cycle: the
    multipliers squared), ``period`` (one step; the cycle takes two), ``step_length``,
    ``speed``, ``half_angle``, ``spectral_radius``, ``roll_radius``, ``pitch_radius`` (the
    largest |multiplier| of all, of the roll modes, of the pitch modes; a mixed mode counts in
    both), ``stable``, ``stability`` ('stable', 'unstable (|λ| = 11.8)' or 'not converged'),
    ``branch`` ('from the guess', or e.g. 'the long-step planar gait (period 0.7253 s) followed
    out in w'), ``planar_period`` (that planar gait's period, NaN from a guess), ``detail`` (the
    engine's words when not converged)."""

    converged: bool
    reason: str
    x: np.ndarray
    q: np.ndarray
    w: float
    residual: float
    iterations: int
    J: np.ndarray
    eigs: np.ndarray
    modes: List[str]
    roll_weight: np.ndarray
    eigs_two_step: np.ndarray
    period: float
    step_length: float
    speed: float
    half_angle: float
    spectral_radius: float
    roll_radius: float
    pitch_radius: float
    stable: bool
    stability: str
    branch: str
    planar_period: float
    detail: str
    stats: Stats


def step_map(record: Any, x: Any, settings: Any, jacobian: bool) -> SpatialStepMapResult:
    """tavik.step_map for a SpatialParams record (already checked)."""
    d = _core.run("map", record, settings, False, [argument(x)], jacobian=bool(jacobian))
    return SpatialStepMapResult(**_fields(d))


def gait(record: Any, x0: Any, settings: Any) -> SpatialGaitResult:
    """tavik.fixed_point for a SpatialParams record (already checked); x0 None: from the planar
    gait of the same legs, followed out in w (as spatial_gait)."""
    given = [] if x0 is None else x0
    return SpatialGaitResult(**_fields(_core.run("fixedpoint", record, settings, False,
                                                 [argument(given)])))


def spatial_gait(params: Params, x0: Any = None, **opts: Any) -> SpatialGaitResult:
    """The spatial walker's symmetric gait on its ramp, from x0 or from the planar gait.

    x0: the reduced post-impact guess [roll, stance angle, roll rate, stance rate, inter-leg
    rate]. Without it the engine starts from the long-step planar gait of the same legs on the
    same ramp (no roll, the hip width 0) and follows the width out from 0 to the walker's own
    in steps of 0.01 m; ``branch`` says which planar gait it started from. As
    toolbox/gaits/spatial_gait.m does, to the same bits. Options: see tavik.options(). Raises
    ValueError on level ground (no gait there) and where no planar gait is found to start
    from."""
    kind, record, o = checked(params, opts)
    if kind != "spatial":
        raise ValueError("spatial_gait is for the spatial walker (SpatialParams)")
    if record.slope == 0:
        raise ValueError("the spatial walker has no gait on level ground: give it a slope (rad)")
    g = gait(record, x0, o.settings)
    if x0 is None and not g.converged and math.isnan(g.planar_period):
        raise ValueError(f"{g.detail} ({g.reason}): give x0")
    return g


# --- along a parameter, foot placement, the roll basin -------------------------------------------


@dataclass
class SpatialBifurcation:
    """A change of the spatial gait's stability along a continuation: ``kind`` ('period
    doubling', 'fold' or 'Neimark-Sacker'), ``mode`` ('roll', 'pitch' or 'mixed': of the
    multiplier that crosses the unit circle), ``name`` (e.g. 'period doubling of the roll
    mode'), ``value`` (located to ParamTol), ``direction`` ('loses stability' or 'gains
    stability' in the direction of travel; where the gait is unstable on both sides what
    crosses and what keeps it unstable, e.g. 'a pitch multiplier passes -1 (the gait stays
    unstable: roll |λ| 12.7)'), ``gait`` there and its multipliers ``eigs``."""

    kind: str
    mode: str
    name: str
    value: float
    direction: str
    gait: SpatialGaitResult
    eigs: np.ndarray


@dataclass
class SpatialContinuationResult:
    """The spatial gait along ``parameter`` ('w', 'slope' or 'Mp/M'): ``reason``, ``detail``,
    ``values`` (n,), ``x`` (n, 5), ``eigs`` (n, 5) multipliers with ``modes`` (n lists of 5,
    each point's carried from the point before)
    and ``roll_weight`` (n, 5), ``period``, ``half_angle``, ``residual``, ``converged``,
    ``spectral_radius``, ``roll_radius``, ``pitch_radius``, ``stable`` (n,), ``points`` (the
    gait at each value), ``bifurcations`` (every change of stability, in the order of
    travel)."""

    parameter: str
    reason: str
    detail: str
    values: np.ndarray
    x: np.ndarray
    eigs: np.ndarray
    modes: List[List[str]]
    roll_weight: np.ndarray
    period: np.ndarray
    half_angle: np.ndarray
    residual: np.ndarray
    converged: np.ndarray
    spectral_radius: np.ndarray
    roll_radius: np.ndarray
    pitch_radius: np.ndarray
    stable: np.ndarray
    points: List[SpatialGaitResult]
    bifurcations: List[SpatialBifurcation]
    stats: Stats


@dataclass
class SpatialLqrResult:
    """The foot-placement controller: the step map linearised at the gait in the state and in
    the step width, on the state mirrored onto the gait's side (A = S J, B = S Jw), and the
    discrete-time LQR gain K; the width of step k is sigma_k (w + K (z_k - x)), sigma_k the
    sign of the gait's width on that step. ``converged`` (the gait was found), ``designed``
    (and a stabilising gain), ``reason``, ``detail``, ``x``, ``q``, ``w``, ``period`` (the
    gait), ``J``, ``Jw``, ``A``, ``B``, ``Q``, ``R``, ``K`` (5,), ``X`` (the Riccati solution),
    ``riccati_residual``, ``riccati_iterations``, ``eigs_open`` and ``modes`` (the gait's
    multipliers), ``eigs_closed`` (of A + B K), ``closed_radius``, ``stable_closed``,
    ``controllable`` (every multiplier with |λ| >= 1 reachable through B), ``uncontrollable``
    (those that are not). Pass it to controlled_walk and roll_basin as it is."""

    converged: bool
    designed: bool
    reason: str
    detail: str
    x: np.ndarray
    q: np.ndarray
    w: float
    period: float
    J: np.ndarray
    Jw: np.ndarray
    A: np.ndarray
    B: np.ndarray
    Q: np.ndarray
    R: float
    K: np.ndarray
    X: np.ndarray
    riccati_residual: float
    riccati_iterations: int
    eigs_open: np.ndarray
    modes: List[str]
    eigs_closed: np.ndarray
    closed_radius: float
    stable_closed: bool
    controllable: bool
    uncontrollable: np.ndarray
    stats: Stats


@dataclass
class ControlledWalkResult:
    """A walk with each step's width chosen by the controller: ``reason`` ('completed',
    'rolled over', 'fell', 'the legs would cross': a width asked for on the far side of the
    stance leg, ...), ``steps`` (heel strikes), ``detail``; ``x`` and ``z`` ((steps +
    1, 5): the post-impact states, start first, and the same mirrored onto the gait's side),
    ``widths`` (the signed hip width of each step), ``width_magnitude`` (its size),
    ``width_mean``, ``width_std``, ``width_min``, ``width_max``, ``period`` (of each step),
    ``roll`` (x[:, 0]), ``deviation`` (max |z_k - x*| at each heel strike), ``q`` (the last
    post-impact state), ``qend``, ``tend`` (where the walk stopped), ``grazed``."""

    reason: str
    steps: int
    detail: str
    x: np.ndarray
    z: np.ndarray
    widths: np.ndarray
    width_magnitude: np.ndarray
    width_mean: float
    width_std: float
    width_min: float
    width_max: float
    period: np.ndarray
    roll: np.ndarray
    deviation: np.ndarray
    q: np.ndarray
    qend: np.ndarray
    tend: float
    grazed: int
    stats: Stats


@dataclass
class SpatialBasinResult:
    """The outcome of every start, shaped like the starts without their last axis: ``outcome``
    (0 rolls over or falls, 1 reaches the gait, 2 another attractor, 3 undecided within
    MaxSteps), ``steps`` (the step of the roll-over or fall, or the steps taken to settle),
    ``rolled`` (the walk ended by rolling over), ``period``, ``grazing``, ``grazed``; ``gait``
    (x*), ``w``, ``controlled``, ``reason`` of the batch, ``starts`` as given; ``axes`` =
    (rolls, rates) from roll_basin."""

    outcome: np.ndarray
    steps: np.ndarray
    rolled: np.ndarray
    period: np.ndarray
    gait: np.ndarray
    w: float
    controlled: bool
    reason: str
    starts: np.ndarray
    stats: Stats
    grazing: np.ndarray
    grazed: int
    axes: Optional[Tuple[np.ndarray, np.ndarray]] = None




def _completed(status: str) -> str:
    return "completed" if status == "ok" else status


def branch_start(params: Params, parameter_name: Any, span: Any, **opts: Any) -> Any:
    """The guess of tavik.continuation's spatial branch given none (x0 None, as spatial_continue
    takes []): the gait at the range's start, the parameter set to `from`, found from the planar
    gait as spatial_gait finds it. A parameter or range the engine refuses gives [] (the engine
    then says what is wrong with them)."""
    try:
        value = float(span[0])
        usable = parameter_name in ("w", "slope", "Mp/M") and len(span) == 3
    except (TypeError, ValueError, IndexError):
        return []
    if not usable or not math.isfinite(value):
        return []
    name, value = ("Mp", value * params["M"] if isinstance(params, Mapping) else
                   value * params.M) if parameter_name == "Mp/M" else (parameter_name, value)
    start = (dict(params, **{name: value}) if isinstance(params, Mapping)
             else dataclasses.replace(params, **{name: value}))
    g = spatial_gait(start, **opts)
    if not g.converged:
        raise ValueError(f"no gait at {parameter_name} = {span[0]:g} to start from ({g.reason}): "
                         "give x0")
    return g.x


def continuation(record: Any, parameter_name: Any, span: Any, x0: Any,
                 o: Any) -> SpatialContinuationResult:
    """tavik.continuation for a SpatialParams record (already checked)."""
    progress = _Progress("continue", "points", o.progress, o.settings.ProgressInterval)
    d = _core.run("continue", record, o.settings, False,
                  [argument(parameter_name), argument(span), argument(x0)], progress.callback())
    fields = _fields(d)
    fields["points"] = [SpatialGaitResult(**_fields(p)) for p in fields["points"]]
    fields["bifurcations"] = [
        SpatialBifurcation(b["kind"], b["mode"], b["name"], b["value"], b["direction"],
                           SpatialGaitResult(**_fields(b["gait"])), b["eigs"])
        for b in fields["bifurcations"]]
    return SpatialContinuationResult(**fields)


def _gait_of(d: Any, w: float) -> SpatialGaitResult:
    """A gait's record (engine/records.h) as the walker of hip width w has it."""
    return SpatialGaitResult(**dict(_fields(d), w=w))


def lqr(params: Params, x0: Any = None, Q: Any = None, R: Any = None,
        **opts: Any) -> SpatialLqrResult:
    """The LQR foot-placement controller of the spatial walker at its gait (tavik_walk 'lqr').

    The passive walker's roll mode grows step by step; choosing each step's hip width (where
    the swing foot lands sideways) from the state just after heel strike can hold it. x0: a
    guess of the gait (5 elements), or None for spatial_gait's from the planar gait. Q: 5x5
    symmetric positive semidefinite weight on the mirrored state's deviation, a vector of its
    diagonal, or None for the identity; R: positive weight on the width change (m^-2), None for
    1. A gait that is not found, or no stabilising gain, is no error: see result.designed and
    result.reason."""
    kind, record, o = checked(params, opts)
    _core.check_walker("lqr", kind)
    if x0 is None:
        x0 = spatial_gait(params, **opts).x
    # None: the weights' defaults, as [] is in tavik_walk
    given = [argument(x0), argument([] if Q is None else Q), argument([] if R is None else R)]
    return SpatialLqrResult(**_fields(_core.run("lqr", record, o.settings, False, given)))


def _controller(controller: Any) -> Tuple[List[float], float, List[float]]:
    """(x, w, K) of a SpatialLqrResult, a dict or any object with the fields x, w and K, read as
    'control' reads its controller."""
    return arguments("control", "spatial", [0.0] * N, 1, controller)["controller"]


def controlled_walk(params: Params, x0: Any, nsteps: int, controller: Any,
                    **opts: Any) -> ControlledWalkResult:
    """Up to nsteps steps of the spatial walker with each step's hip width chosen by the
    controller's feedback (tavik_walk 'control'): w_k = sigma_k (w* + K (z_k - x*)). params.w
    must be +w* (the walk starts on the gait's step) or -w* (on the mirrored step); x0 the
    reduced post-impact start (5 elements); controller a SpatialLqrResult, or a dict with x, w
    and K (K = 0: the passive walker). A roll-over is no error: it is the result's reason."""
    _, record, o = checked(params, opts)
    given = any(k in ("MaxSteps", "max_steps") for k in opts)
    d = _core.run("control", record, o.settings, given,
                  [argument(x0), argument(nsteps), argument(controller)])
    return ControlledWalkResult(**_fields(d))


def basin(record: Any, starts: Any, gait: Any, o: Any) -> SpatialBasinResult:
    """tavik.basin for a SpatialParams record (already checked)."""
    progress = _Progress("basin", "starts", o.progress, o.settings.ProgressInterval)
    # the gait search only looks for Ctrl-C; the progress function reports the starts
    d = _core.run("basin", record, o.settings, False, [argument(starts), argument(gait)],
                  progress.callback(), units=["starts"])
    shape = np.shape(starts)[:-1]
    return SpatialBasinResult(
        outcome=d["outcome"].reshape(shape), steps=d["steps"].reshape(shape),
        rolled=d["rolled"].reshape(shape), period=d["period"].reshape(shape),
        gait=d["gait"], w=d["w"], controlled=d["controlled"], reason=_completed(d["status"]),
        starts=np.asarray(starts, dtype=float).reshape(shape + (N,)), stats=Stats(**d["stats"]),
        grazing=d["grazing"].reshape(shape), grazed=d["grazed"])


def roll_basin(params: Params, rolls: Any, rates: Any, controller: Any = None, gait: Any = None,
               **opts: Any) -> SpatialBasinResult:
    """The roll basin over the plane of roll x roll rate through the gait, as roll_basin.m
    draws it: outcome[i, j] is the start with roll rolls[i] and roll rate rates[j], the other
    coordinates the gait's. Without a controller the walks are passive, judged against the
    gait found from ``gait`` (a guess; None: spatial_gait's); with one (a SpatialLqrResult or a
    dict with x, w and K) each step's width follows its feedback. result.axes = (rolls,
    rates)."""
    kind, record, o = checked(params, opts)
    if kind != "spatial":
        raise ValueError("roll_basin is for the spatial walker (SpatialParams)")
    r = np.asarray(rolls, dtype=float).ravel()
    v = np.asarray(rates, dtype=float).ravel()
    if r.size == 0 or v.size == 0 or not np.all(np.isfinite(r)) or not np.all(np.isfinite(v)):
        raise ValueError("the axes must be non-empty vectors of finite values")
    quiet = {k: value for k, value in opts.items()
             if k.lower() not in ("progress", "progressinterval", "progress_interval")}
    if controller is None:
        g = spatial_gait(params, gait, **quiet)
        if not g.converged:
            raise ValueError(f"the gait was not found ({g.reason})")
        centre, judge = g.x, g.x
    else:
        centre, judge = np.asarray(_controller(controller)[0]), controller
    A, V = np.meshgrid(r, v, indexing="ij")
    starts = np.broadcast_to(centre, A.shape + (N,)).copy()
    starts[..., 0] = A
    starts[..., 2] = V
    result = basin(record, starts, judge, o)
    result.axes = (r, v)
    return result
