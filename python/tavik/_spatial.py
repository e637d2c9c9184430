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

import math
from dataclasses import dataclass
from typing import Any, List

import numpy as np

# the package's own, defined before it imports this module
from . import FixedPointResult, Stats, _core, fixed_point
from ._options import Params, PlanarParams, checked, vector

_NAN = float("nan")
N = 5
SPATIAL_REDUCED = ("[roll; stance angle; roll rate; stance rate; inter-leg rate] just after heel "
                   "strike")
# the planar gait of make walk, at L = 1 m and g = 9.81 m/s^2: the start of spatial_gait's search
PLANAR_GUESS = (-0.27, 1.09, 0.38)


@dataclass
class SpatialStepMapResult:
    """The spatial step map at x: ``ok``, ``reason`` ('heel strike' or why the step did not
    end in one), ``x``, ``P`` (P(x): the state after the next heel strike, of the mirrored
    walker, whose hip width is ``w_next`` = -``w``), ``J`` (dP/dx, 5x5, from the variational
    equations), ``period``, ``half_angle`` (NaN unless ok), ``detail``."""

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


@dataclass
class SpatialGaitResult:
    """The spatial walker's symmetric gait, P(x) = S x: ``converged``, ``reason``, ``x``
    (reduced post-impact state), ``q`` (full state), ``w`` (the hip width it belongs to),
    ``residual`` (max|S P(x) - x|), ``iterations``, ``J`` (dP/dx at x), ``eigs`` (the Floquet
    multipliers of S dP, complex, by ascending real part), ``modes`` ('pitch' or 'roll': the
    motion each multiplier's eigenvector weighs most), ``roll_weight`` (the eigenvector's share
    in roll and roll rate), ``eigs_two_step`` (of the two-step cycle: the multipliers squared),
    ``period`` (one step; the cycle takes two), ``step_length``, ``speed``, ``half_angle``,
    ``spectral_radius``, ``roll_radius``, ``pitch_radius`` (the largest |multiplier| of all, of
    the roll modes, of the pitch modes), ``stable``, ``stability`` ('stable', 'unstable (|λ| =
    11.8)' or 'not converged'), ``detail`` (the engine's words when not converged)."""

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
    detail: str
    stats: Stats


def reduced5(value: Any, what: str) -> np.ndarray:
    return vector(value, N, what, SPATIAL_REDUCED)


def _bad_input(command: str, d: Any) -> None:
    if d["status"] == "bad input":
        raise ValueError(f"bad input to the {command}: {d['detail']}")


def step_map(record: Any, x: Any, settings: Any, jacobian: bool) -> SpatialStepMapResult:
    """tavik.step_map for a SpatialParams record (already checked)."""
    x = reduced5(x, "x")
    d = _core.spatial_step_map(record, list(x), settings, bool(jacobian))
    _bad_input("step map", d)
    ok = bool(d["ok"])
    return SpatialStepMapResult(
        ok=ok,
        reason=d["status"],
        x=x,
        P=d["P"] if ok else np.full(N, _NAN),
        J=d["J"] if ok and d["has_jacobian"] else np.full((N, N), _NAN),
        period=float(d["period"]) if ok else _NAN,
        half_angle=float(d["half_angle"]) if ok else _NAN,
        w=record.w,
        w_next=-record.w,
        detail=d["detail"],
        stats=Stats(**d["stats"]),
    )


def gait(record: Any, x0: Any, settings: Any) -> SpatialGaitResult:
    """tavik.fixed_point for a SpatialParams record (already checked)."""
    x0 = reduced5(x0, "x0")
    d = _core.spatial_gait(record, list(x0), settings)
    _bad_input("fixed-point search", d)
    converged = bool(d["converged"])
    return SpatialGaitResult(
        converged=converged,
        reason="converged" if converged else d["status"],
        x=d["x"],
        q=d["q"],
        w=record.w,
        residual=float(d["residual"]),
        iterations=int(d["iterations"]),
        J=d["J"],
        eigs=d["eigs"],
        modes=list(d["modes"]),
        roll_weight=d["roll_weight"],
        eigs_two_step=d["eigs_two_step"],
        period=float(d["period"]),
        step_length=float(d["step_length"]),
        speed=float(d["speed"]),
        half_angle=float(d["half_angle"]),
        spectral_radius=float(d["spectral_radius"]),
        roll_radius=float(d["roll_radius"]),
        pitch_radius=float(d["pitch_radius"]),
        stable=bool(d["stable"]),
        stability=d["stability"],
        detail="" if converged else d["detail"],
        stats=Stats(**d["stats"]),
    )


def planar_start(params: Params, **opts: Any) -> FixedPointResult:
    """The planar gait of the spatial walker's legs on its ramp (hip width 0): from make walk's
    guess, its rates scaled by sqrt(g / l) (a walker of other legs swings at its own pace)."""
    _, record, _ = checked(params, opts)
    pace = math.sqrt(record.g / record.l / 9.81)
    planar = PlanarParams(M=record.M, Mp=record.Mp, g=record.g, L=record.l, slope=record.slope)
    guess = [PLANAR_GUESS[0], PLANAR_GUESS[1] * pace, PLANAR_GUESS[2] * pace]
    return fixed_point(planar, guess, **opts)


def spatial_gait(params: Params, x0: Any = None, **opts: Any) -> SpatialGaitResult:
    """The spatial walker's symmetric gait on its ramp, from x0 or from the planar gait.

    x0: the reduced post-impact guess [roll, stance angle, roll rate, stance rate, inter-leg
    rate]. Without it the search starts from the planar gait of the same legs on the same ramp
    (no roll, the hip width 0) and, where that does not reach the walker's own width, follows
    the width out to it in four steps. As walking/spatial_gait.m does, to the same bits.
    Options: see tavik.options(). Raises ValueError on level ground (no gait there) and where
    no planar gait is found to start from."""
    kind, record, o = checked(params, opts)
    if kind != "spatial":
        raise ValueError("spatial_gait is for the spatial walker (SpatialParams)")
    if record.slope == 0:
        raise ValueError("the spatial walker has no gait on level ground: give it a slope (rad)")
    if x0 is not None:
        return gait(record, x0, o.settings)
    planar = planar_start(params, **opts)
    if not planar.converged:
        raise ValueError("no planar gait of these legs on this slope to start from "
                         f"({planar.reason}): give x0")
    x = planar.x
    guess = [0.0, x[0], 0.0, x[1], x[2] - x[1]]
    g = gait(record, guess, o.settings)
    if g.converged:
        return g
    for k in range(0, 5):
        # a record of its own: the checked one may be shared (the options' cache)
        at = _core.SpatialParams(record.M, record.Mp, record.g, record.l, record.slope,
                                 record.w * k / 4)
        g = gait(at, guess, o.settings)
        if not g.converged:
            break
        guess = list(g.x)
    return g
