# SPDX-License-Identifier: BSD-3-Clause
"""Pictures of the walkers with matplotlib: each function returns a Figure, which
``fig.savefig('name.png')`` (or .pdf, .svg, ... any format matplotlib writes) saves.

The figures are made with matplotlib's object interface, not pyplot, so they need no display
and are not kept by pyplot's figure manager: a script on a machine without a screen works as
is.
"""

from __future__ import annotations

import math
from typing import Any, Optional, Tuple

import numpy as np
from matplotlib.colors import ListedColormap
from matplotlib.figure import Figure

from . import _core
from ._engine import fixed_point, swing, walk
from ._options import PlanarParams
from ._results import BasinResult, FixedPointResult, SweepResult


def limit_cycle(params: Any = None, gait: Optional[FixedPointResult] = None,
                start: Any = None, steps: int = 20, samples: int = 80) -> Figure:
    """The planar gait's limit cycle in the stance and swing phase planes: one period of the
    gait (heel-strike jumps dashed) and, drawn faint, the approach from ``start`` (a full
    post-impact state; default: the gait's stance angle 0.02 rad further) over ``steps``
    steps."""
    params = params if params is not None else PlanarParams()
    gait = gait if gait is not None else fixed_point(params, (-0.27, 1.09, 0.38))
    fig = Figure(figsize=(9, 4.2))
    stance, swing_ax = fig.subplots(1, 2)
    t_grid = np.linspace(0, 1.2 * gait.period, samples)
    if start is None:
        start = gait.q + np.array([0.02, 0, 0, 0, 0])
    approach = walk(params, start, steps)
    q = np.asarray(start, dtype=float)
    for k in range(approach.steps):
        _, states = swing(params, q, t_grid)
        stance.plot(states[:, 0], states[:, 2], color="0.75", lw=0.8)
        swing_ax.plot(states[:, 1], states[:, 3], color="0.75", lw=0.8)
        q = approach.qplus[k]
    _, states = swing(params, gait.q, t_grid)
    stance.plot(states[:, 0], states[:, 2], color="C0", lw=2, label="period-one gait")
    swing_ax.plot(states[:, 1], states[:, 3], color="C1", lw=2, label="period-one gait")
    # heel strike: from the end of the swing to the start of the next (legs exchanged)
    stance.plot([states[-1, 0], gait.q[0]], [states[-1, 2], gait.q[2]], "k--", lw=1)
    swing_ax.plot([states[-1, 1], gait.q[1]], [states[-1, 3], gait.q[3]], "k--", lw=1,
                  label="heel strike")
    stance.set(xlabel="stance angle q0 (rad)", ylabel="stance rate q2 (rad/s)", title="stance leg")
    swing_ax.set(xlabel="swing angle q1 (rad)", ylabel="swing rate q3 (rad/s)", title="swing leg")
    swing_ax.legend(loc="best", fontsize="small")
    fig.suptitle(f"planar walker at {math.degrees(params.slope):.3g}\u00b0: limit cycle, "
                 f"period {gait.period:.4f} s")
    fig.tight_layout()
    return fig


def stick_strip(params: Any = None, q: Any = None, frames: int = 9) -> Figure:
    """Stick figures of the planar walker through one step on its ramp, from the post-impact
    state ``q`` (default: the gait's) to heel strike."""
    params = params if params is not None else PlanarParams()
    if q is None:
        q = fixed_point(params, (-0.27, 1.09, 0.38)).q
    from ._engine import step as one_step

    s = one_step(params, q)
    times = np.linspace(0, s.period if s.ok else 1.0, frames)
    t, states = swing(params, q, times)
    fig = Figure(figsize=(10, 3))
    ax = fig.subplots()
    L, phi = params.L, params.slope - params.alpha
    spacing = 1.2 * L
    for k, qk in enumerate(states):
        foot = np.array([k * spacing, 0.0])
        hip = foot + L * np.array([math.sin(qk[0]), math.cos(qk[0])])
        swing_foot = hip - L * np.array([math.sin(qk[1]), math.cos(qk[1])])
        ax.plot(*zip(foot, hip), color="C0", lw=2)
        ax.plot(*zip(hip, swing_foot), color="C3", lw=2)
        ax.plot(*hip, "ko", ms=6)
        ax.text(foot[0], -0.15 * L, f"{t[k]:.2f} s", ha="center", fontsize="small")
    ax.axhline(0, color="0.4", lw=1)
    ax.set_aspect("equal")
    ax.set_axis_off()
    ax.set_title(f"one step, in the ramp's frame ({math.degrees(phi):.3g}\u00b0 slope): "
                 "stance leg blue, swing leg red")
    fig.tight_layout()
    return fig


def axis_of(parameter: str, degrees: bool = True) -> Tuple[str, float]:
    """(label, scale) of the axis of a walker's parameter: its name and unit from the walkers'
    parameter tables (tavik._core.parameter_units), an angle in degrees with ``degrees``
    ('slope (\u00b0)'), a length in m ('L (m)'), a ratio of two parameters of one unit as the
    plain number it is ('Mp/M'); the value times scale is drawn."""
    units = [_core.parameter_units.get(name, "") for name in parameter.split("/")]
    unit, scale = "", 1.0
    if len(units) == 2:
        if all(units) and units[0] != units[1]:
            unit = f"{units[0]}/{units[1]}"
    elif units[0] == "rad" and degrees:
        unit, scale = "\u00b0", 180 / math.pi
    else:
        unit = units[0]
    return (f"{parameter} ({unit})" if unit else parameter), scale


def bifurcation(result: SweepResult, doubling: Optional[float] = None,
                degrees: bool = True, cascade: Optional[Any] = None,
                lyapunov: bool = False) -> Figure:
    """The sweep's bifurcation diagram: the half inter-leg angles at heel strike of the last
    block at each value; ``doubling`` (a value of the parameter) is marked. ``cascade`` (a
    tavik.cascade result) draws its branches over the points, stable solid and unstable dashed;
    ``lyapunov`` adds a panel of the sweep's Lyapunov exponents (a sweep with LyapunovSteps)."""
    if lyapunov:
        fig = Figure(figsize=(8, 6.5))
        ax, low = fig.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [2, 1]})
    else:
        fig = Figure(figsize=(8, 4.5))
        ax = fig.subplots()
    if cascade is not None and cascade.parameter != result.parameter:
        raise ValueError(f"the sweep runs along {result.parameter}, the cascade along "
                         f"{cascade.parameter}: draw them apart")
    label, scale = axis_of(result.parameter, degrees)
    x = np.repeat(result.values[:, None], result.angles.shape[1], axis=1) * scale
    ax.plot(x.ravel(), result.angles.ravel(), ",", color="k")
    ax.plot(x.ravel(), result.angles.ravel(), ".", ms=1, color="k")
    if cascade is not None:
        for n, branch in enumerate(cascade.branches):
            if len(branch.values) == 0:
                continue
            colour = f"C{n % 10}"
            stable = branch.stable
            # the unstable stretches reach to their stable neighbours: one unbroken line
            unstable = ~stable | np.r_[False, ~stable[:-1]] | np.r_[~stable[1:], False]
            for i in range(branch.period):
                y = branch.half_angle[:, i]
                ax.plot(branch.values * scale, np.where(stable, y, np.nan), "-", color=colour,
                        lw=1.2, label=f"period {branch.period}" if i == 0 else None)
                ax.plot(branch.values * scale, np.where(unstable, y, np.nan), "--",
                        color=colour, lw=0.8)
    if doubling is not None and np.isfinite(doubling):
        ax.axvline(doubling * scale, color="C3", lw=1, ls="--",
                   label=f"period doubling {doubling * scale:.4f}")
    if cascade is not None or (doubling is not None and np.isfinite(doubling)):
        ax.legend(loc="best", fontsize="small")
    ax.set(xlabel=label, ylabel="half inter-leg angle at heel strike (rad)",
           title="attractor of the planar walker")
    if lyapunov:
        ax.set(xlabel="")
        v = result.values * scale
        low.axhline(0, color="k", lw=0.5)
        low.fill_between(v, result.lyapunov - result.lyapunov_error,
                         result.lyapunov + result.lyapunov_error, color="C0", alpha=0.3, lw=0)
        low.plot(v, result.lyapunov, ".-", ms=2, lw=0.8, color="C0")
        low.set(xlabel=label, ylabel="largest Lyapunov exponent (per step)")
    fig.tight_layout()
    return fig


def basin(result: BasinResult, title: Optional[str] = None,
          grazing: Optional[bool] = None) -> Figure:
    """A basin over a grid (tavik.basin_grid, or tavik.basin over an (na, nb, 3) grid): the
    outcome of every start, colour by colour, with the gait marked. A roll basin of
    tavik.roll_basin is drawn over its plane of roll and roll rate.

    grazing: a black dot on every start some swing of whose walk grazed (result.grazing: the
    swing foot dipped below the ground well ahead of the stance foot and rose again before its
    heel strike, a contact the walk passed through; such a start's outcome hangs on that near
    touch), the dots' line with gid 'grazing'. None: drawn when any start grazed."""
    outcome = np.asarray(result.outcome)
    if outcome.ndim != 2:
        raise ValueError("the basin must be over a grid: starts of shape (na, nb, 3)")
    roll = np.asarray(result.starts).shape[-1] == 5  # the spatial walker's reduced state
    if result.axes is not None:
        a, r = result.axes
    else:
        a = result.starts[:, 0, 0]
        r = result.starts[0, :, 2 if roll else 1]
    if roll:
        return _roll_basin(result, a, r, outcome, title, grazing)
    fig = Figure(figsize=(6.5, 5))
    ax = fig.subplots()
    colours = ListedColormap(["#d9d9d9", "#2b8cbe", "#fdae6b", "#756bb1"])
    ax.pcolormesh(a, r, outcome.T, cmap=colours, vmin=-0.5, vmax=3.5, shading="nearest")
    ax.plot(result.gait[0], result.gait[1], "k*", ms=10, label="period-one gait")
    handles = [ax.scatter([], [], marker="s", color=colours(k), label=name)
               for k, name in enumerate(("falls", "reaches the gait", "another attractor",
                                         "undecided"))]
    ax.legend(handles=handles + [ax.lines[0]] + _grazed(ax, result, a, r, grazing),
              loc="upper right", fontsize="small")
    ax.set(xlabel="stance angle q0 (rad)", ylabel="stance rate q2 (rad/s)",
           title=title or "basin of attraction")
    fig.tight_layout()
    return fig


def _grazed(ax: Any, result: Any, a: np.ndarray, r: np.ndarray,
            grazing: Optional[bool]) -> list:
    """The dots on the grazed starts of a basin over the grid a x r, as basin's grazing asks:
    their line in a list for the legend, or an empty list."""
    flags = np.asarray(getattr(result, "grazing", None), dtype=bool)
    if flags.shape != np.asarray(result.outcome).shape or not flags.any() or grazing is False:
        return []
    i, j = np.nonzero(flags)
    # a dot well inside its cell (points), so that a fine grid shows its colours between them
    box = ax.get_position()
    width, height = ax.figure.get_size_inches() * 72
    cell = min(box.width * width / flags.shape[0], box.height * height / flags.shape[1])
    dots, = ax.plot(np.asarray(a)[i], np.asarray(r)[j], "k.", gid="grazing",
                    ms=float(np.clip(0.4 * cell, 0.5, 4)), label="a swing grazed")
    return [dots]


def _roll_basin(result: Any, rolls: np.ndarray, rates: np.ndarray, outcome: np.ndarray,
                title: Optional[str], grazing: Optional[bool]) -> Figure:
    fig = Figure(figsize=(6.5, 5))
    ax = fig.subplots()
    colours = ListedColormap(["#d9d9d9", "#2b8cbe", "#fdae6b", "#756bb1"])
    ax.pcolormesh(rolls, rates, outcome.T, cmap=colours, vmin=-0.5, vmax=3.5, shading="nearest")
    ax.plot(result.gait[0], result.gait[2], "k*", ms=10, label="the gait")
    handles = [ax.scatter([], [], marker="s", color=colours(k), label=name)
               for k, name in enumerate(("rolls over or falls", "reaches the gait",
                                         "another attractor", "undecided"))]
    ax.legend(handles=handles + [ax.lines[0]] + _grazed(ax, result, rolls, rates, grazing),
              loc="upper right", fontsize="small")
    heading = ("roll basin under foot-placement control" if result.controlled
               else "roll basin of the passive gait")
    ax.set(xlabel="roll q0 (rad)", ylabel="roll rate (rad/s)", title=title or heading)
    fig.tight_layout()
    return fig
