# SPDX-License-Identifier: BSD-3-Clause
"""The engine's commands for both walkers (tavik_walk's 'step', 'walk', 'map', 'fixedpoint',
'continue', 'sweep', 'basin', 'boundary', 'curve', 'terrain'), each dispatched by the walker's
kind; the spatial walker's own and the road to chaos live in _spatial and _cascade."""

from __future__ import annotations

from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core, _spatial, _terrain
from ._options import Params, argument, arguments, bad_input, checked, planar_only, state
from ._results import (
    BasinResult,
    Bifurcation,
    BoundaryResult,
    ContinuationResult,
    Doubling,
    FixedPointResult,
    StepMapResult,
    StepResult,
    SweepResult,
    WalkResult,
    _core_stats_sum,
    _fields,
    _gait,
    _Progress,
    _reason,
    _stats,
    _step_result,
    planar_fixed_point,
)
from ._spatial import (
    SpatialBasinResult,
    SpatialContinuationResult,
    SpatialGaitResult,
    SpatialStepMapResult,
)


def options() -> Dict[str, Any]:
    """The engine's options and their defaults, by the names tavik_walk uses.

    The options, defaults in brackets:
    RelTol              relative tolerance of the swing integration [1e-11]
    AbsTol              absolute tolerance of the swing integration [1e-12]
    GuardTol            a located contact has |guard| <= GuardTol leg lengths [1e-13]
    MinAhead            heel strike needs the swing foot this far ahead of the stance foot (leg
                        lengths) [0.02]
    MaxTime             a swing without heel strike ends after this long (s) [4]
    RollLimit           the spatial walker has rolled over beyond this roll (rad) [0.5]
    NewtonTol           fixed-point residual max|P(x) - x| to reach [1e-11]
    MaxNewton           Newton iterations at most [12]
    Threads             worker threads of a batch; 0 = every core [0]
    MaxSteps            steps of a walk, sweep point or basin cell at most [512]
    Block               sweep: steps per block; two equal blocks end the walk [32]
    RepeatTol           sweep: blocks repeat when their half angles agree to this (rad) [1e-7]
    PeriodTol           sweep: half angles closer than this count as one (rad) [1e-5]
    SettleTol           basin: a reduced state this close to the gait has reached it [1e-8]
    ParamTol            continuation: bifurcations located to this width of the parameter [1e-9]
    MinStep             continuation: the smallest step along the branch (0: the range's step /
                        1024) [0]
    OnRange             continuation: the gaits at the range's values rather than at the steps
                        taken [False]
    MaxSolverSteps      integrator steps of one swing at most [200000]
    LyapunovSteps       sweep: steps after the walk that measure the largest Lyapunov exponent
                        (0 none, else >= 16) [0]
    ChainTol            chain: adequate when the mesh's refinement (twice the nodes, the same
                        explorers) moves the mean steps by at most this share [0.05]
    ChainRefine         chain: refinements of a mesh that is not adequate at most (each doubles
                        the nodes, and the explorers too where they are short) [0]
    Progress            progress lines: true/false, or 'lines' or 'terminal' [False]
    ProgressInterval    seconds between progress lines [1]

    MaxSteps bounds a sweep value or a basin cell; walk() takes nsteps as its limit, within
    MaxSteps only when that is given. Threads: the results are the same, bit for bit, for any
    number. Progress (sweep, basin, continuation, boundary): True prints a line about every
    ProgressInterval seconds; a function f(done, total) is called instead, and returning False
    cancels the run (its result's reason is then 'cancelled').

    Each also in snake_case (rel_tol, max_steps, threads, progress_interval, ...).
    """
    # the engine's table of options (engine/interface.h): its settings and Progress; the list in
    # the help is written from it by tools/write_python_options.py
    return {o["name"]: o["default"] for o in _core.option_table()
            if o["kind"] in ("real", "whole", "logical", "switch")}


# --- the commands -------------------------------------------------------------------------------


def step(params: Params, q: Any, **opts: Any) -> StepResult:
    """One step from the state q: swing until heel strike, a fall or MaxTime, then the impact.

    params: PlanarParams, SpatialParams or a dict with the globals' names. q: 5 (planar) or 6
    (spatial) elements. Options: see tavik.options(). A fall or a missed contact is no error:
    it is the result's reason. The spatial walker's next step needs w negated: result.w.
    """
    _, record, o = checked(params, opts)
    return _step_result(_core.run("step", record, o.settings, False, [argument(q)]))


def walk(params: Params, q: Any, nsteps: int, **opts: Any) -> WalkResult:
    """Up to nsteps steps from q; stops at a fall. nsteps is the walk's limit, up to 1e8, or up
    to MaxSteps when that option is given. The spatial walker's hip width follows the impacts
    (result.w_next, result.w); params is never changed."""
    _, record, o = checked(params, opts)
    given = any(k in ("MaxSteps", "max_steps") for k in opts)
    d = _core.run("walk", record, o.settings, given, [argument(q), argument(nsteps)])
    return WalkResult(**_fields(d))


def swing(params: Params, q: Any, times: Any, **opts: Any) -> Tuple[np.ndarray, np.ndarray]:
    """The swing from q sampled at the given times (s, ascending), up to heel strike.

    Returns (t, states): the times before the contact and the state at each, then the contact
    itself. Each sample is the engine's step stopped at that time (MaxTime), so the curve is
    the same integration as step()'s, for pictures of a step."""
    kind, record, o = checked(params, opts)
    q = state(q, kind)
    times = np.asarray(times, dtype=float).ravel()
    settings = o.settings.copy()  # MaxTime changes below; the caller's settings do not
    t_out: List[float] = []
    q_out: List[np.ndarray] = []
    for t in times:
        if t <= 0:
            t_out.append(0.0)
            q_out.append(q.copy())
            continue
        settings.MaxTime = float(t)
        d = _core.step(record, q, settings)
        if d["status"] == "no contact":
            t_out.append(d["tend"])
            q_out.append(d["qend"])
            continue
        if d["status"] == "ok":
            t_out.append(d["period"])
            q_out.append(d["qminus"])
        break
    return np.array(t_out), np.array(q_out).reshape(len(t_out), q.size)


def step_map(params: Params, x: Any, jacobian: bool = True,
             **opts: Any) -> Union[StepMapResult, SpatialStepMapResult]:
    """The step map P(x) and its Jacobian at the reduced post-impact state x.

    Planar walker: x = [stance angle, stance rate, swing rate] (legs mirrored, aux rate zero),
    a StepMapResult. Spatial walker on a ramp: x = [roll, stance angle, roll rate, stance rate,
    inter-leg rate], a SpatialStepMapResult; P(x) belongs to the mirrored walker (w negated)."""
    kind, record, o = checked(params, opts)
    if kind == "spatial":
        return _spatial.step_map(record, x, o.settings, jacobian)
    d = _core.run("map", record, o.settings, False, [argument(x)], jacobian=bool(jacobian))
    return StepMapResult(**_fields(d))


def fixed_point(params: Params, x0: Any,
                **opts: Any) -> Union[FixedPointResult, SpatialGaitResult]:
    """The period-one gait by Newton's method from the guess x0 (reduced post-impact state),
    with the step map's eigenvalues. A search that does not converge is no error: see
    result.converged and result.reason.

    x0 None: the planar walkers' own gait with no guess, the default walker's gait (Mp/M 2 on
    3 degrees, the leg's mass at mid-leg) scaled exactly to the walker's g and L (angles
    fixed, rates by sqrt(g/L)) and followed by continuation through Mp/M (the planar_ab
    walker's I and a/L too) and the slope; where it was lost on the way, result.detail says.

    The spatial walker on a ramp: its symmetric gait P(x) = S x (S mirrors the roll) from
    x0 = [roll, stance angle, roll rate, stance rate, inter-leg rate], a SpatialGaitResult
    with the Floquet multipliers and their modes ('pitch', 'roll', 'mixed'); tavik.spatial_gait
    finds it without a guess."""
    kind, record, o = checked(params, opts)
    if kind == "spatial":
        return _spatial.gait(record, x0, o.settings)
    return planar_fixed_point(record, x0, o.settings)


def continue_gait(params: Params, parameter_name: str, range: Sequence[float], x0: Any,
                  **opts: Any) -> Union[ContinuationResult, SpatialContinuationResult]:
    """The gait followed along a parameter ('slope' (rad), 'Mp/M', 'L' or 'c') over
    range = (from, to, step), each point from the one before, with every change of the gait's
    stability along it (result.bifurcations) and the first period doubling (result.doubling).
    Ctrl-C stops it; progress as for the batches ('points'). The name of the walking library's
    continue_gait and tavik_walk's 'continue_gait'; tavik.continuation is the same function.

    The branch is followed by pseudo-arclength continuation in (x, parameter): steps of at most
    |step| and at least min_step (by default |step| / 1024), halved where a step fails or jumps
    to another orbit. It passes folds (named 'fold', located to param_tol) and goes on on the
    other side, and its last step lands on `to` exactly. result.values and result.points are
    the gaits at the steps taken, in order along the branch (after a fold the values run back);
    with on_range=True they are the gaits at the range's own values instead (from, from + step,
    ..., to), each solved on the branch where it passes the value, at every pass in order.

    The spatial walker: its symmetric gait along 'w', 'slope' or 'Mp/M' from the guess x0 (5
    elements; None: the gait at `from` found from the planar gait, as tavik.spatial_gait finds
    it) at `from`, a SpatialContinuationResult whose bifurcations name the mode, roll,
    pitch or mixed, of the multiplier that crosses."""
    kind, record, o = checked(params, opts)
    if kind == "spatial":
        if x0 is None:
            x0 = _spatial.branch_start(params, parameter_name, range, **opts)
        return _spatial.continuation(record, parameter_name, range, x0, o)
    progress = _Progress("continue", "points", o.progress, o.settings.ProgressInterval)
    d = _core.run("continue", record, o.settings, False,
                  [argument(parameter_name), argument(range), argument(x0)], progress.callback())
    fields = _fields(d)
    fields["points"] = [_gait(p) for p in fields["points"]]
    fields["doubling"] = Doubling(**dict(fields["doubling"], gait=_gait(fields["doubling"]["gait"])))
    fields["bifurcations"] = [Bifurcation(**dict(b, gait=_gait(b["gait"])))
                              for b in fields["bifurcations"]]
    return ContinuationResult(**fields)


continuation = continue_gait  # the earlier name, kept


def _curve(command: str, leading: List[Any], params: Params, first: str,
           first_range: Sequence[float], second: str, second_range: Sequence[float], x0: Any,
           opts: Dict[str, Any]) -> BoundaryResult:
    """The engine's curve command ('boundary' or 'curve') with its inputs before the
    parameters."""
    _, record, o = checked(params, opts)
    progress = _Progress(command, "points", o.progress, o.settings.ProgressInterval)
    d = _core.run(command, record, o.settings, False,
                  [argument(v) for v in leading] +
                  [argument(first), argument(first_range), argument(second),
                   argument(second_range), argument(x0)], progress.callback())
    fields = _fields(d)
    fields["gaits"] = [_gait(g) for g in fields["gaits"]]
    return BoundaryResult(**fields)


def boundary(params: Params, first: str, first_range: Sequence[float], second: str,
             second_range: Sequence[float], x0: Any, **opts: Any) -> BoundaryResult:
    """The period-doubling boundary in two parameters: the curve where a real eigenvalue of the
    gait is -1. Its first point is searched over first_range = (from, to, step) from the gait
    guess x0 (at first_range's from and second_range's from); the curve is then followed by
    pseudo-arclength continuation in the gait and both parameters, so that it may turn in either,
    until ``second`` reaches an end of second_range exactly (its to, or its from where the curve
    turns back), each step at most |step| of second_range (``first`` weighing |second step / first
    step| per unit), at least MinStep (by default a 1024th of it). The points lie along the curve, in its order. Ctrl-C
    stops it; progress as for the batches ('points')."""
    return _curve("boundary", [], params, first, first_range, second, second_range, x0, opts)


def bifurcation_curve(params: Params, kind: str, first: str, first_range: Sequence[float],
                      second: str, second_range: Sequence[float], x0: Any,
                      **opts: Any) -> BoundaryResult:
    """A curve of bifurcations of the gait in two parameters, as ``boundary`` follows the period
    doubling: kind 'fold' (a real eigenvalue +1), 'period doubling' (-1) or 'Neimark-Sacker' (a
    complex pair on the unit circle; the curve ends where the pair turns real)."""
    return _curve("curve", [kind], params, first, first_range, second, second_range, x0, opts)


def sweep(params: Params, parameter_name: str, values: Any, x0: Any,
          **opts: Any) -> SweepResult:
    """The attractor at each value of a parameter ('slope', 'Mp/M', 'L' or 'c'): walked in
    blocks of Block steps until two blocks repeat or MaxSteps are taken. x0 holds one start
    (3,) for all values, or one row per value (n, 3). Runs on every core (Threads)."""
    _, record, o = checked(params, opts)
    progress = _Progress("sweep", "values", o.progress, o.settings.ProgressInterval)
    d = _core.run("sweep", record, o.settings, False,
                  [argument(parameter_name), argument(values), argument(x0)], progress.callback())
    fields = _fields(d)
    fields["reasons"] = fields.pop("reason")  # one per value; the batch's is its status
    return SweepResult(reason=_reason(d["status"]), **fields)


def basin(params: Params, starts: Any, gait: Any,
          **opts: Any) -> Union[BasinResult, SpatialBasinResult]:
    """The outcome of every start, walked up to MaxSteps steps on every core.

    starts: reduced post-impact states, an array of shape (..., 3) (e.g. (n, 3), or a grid
    (na, nb, 3)); the results take the leading shape. gait: a guess of the period-one gait,
    refined by Newton's method before the starts are walked; None: the walker's own gait, as
    fixed_point(params, None) finds it.

    The spatial walker: starts of shape (..., 5), and gait either a guess of its gait (passive
    walks) or a controller (a SpatialLqrResult, or a dict with x, w and K: each step's width
    by its feedback); a SpatialBasinResult, whose outcome 0 is a roll-over or a fall
    (result.rolled says which). tavik.roll_basin maps the plane of roll and roll rate."""
    kind, record, o = checked(params, opts)
    if kind == "spatial":
        return _spatial.basin(record, starts, gait, o)
    progress = _Progress("basin", "starts", o.progress, o.settings.ProgressInterval)
    # the gait search only looks for Ctrl-C; the progress function reports the starts
    given = [] if gait is None else gait
    d = _core.run("basin", record, o.settings, False, [argument(starts), argument(given)],
                  progress.callback(), units=["starts"])
    shape = np.shape(starts)[:-1]
    return BasinResult(
        outcome=d["outcome"].reshape(shape),
        steps=d["steps"].reshape(shape),
        period=d["period"].reshape(shape),
        gait=d["gait"],
        reason=_reason(d["status"]),
        starts=np.asarray(starts, dtype=float).reshape(shape + (3,)),
        stats=_stats(d["stats"]),
        grazing=d["grazing"].reshape(shape),
        grazed=d["grazed"],
    )


def basin_grid(params: Params, angles: Any, rates: Any, gait: Any = None,
               **opts: Any) -> BasinResult:
    """The basin over the plane of make basin: stance angle x stance rate, the swing rate in
    the gait's proportion to the stance rate. outcome[i, j] is the start (angles[i],
    rates[j]); result.axes = (angles, rates). gait: a guess of the gait (None: the walker's
    own gait, as fixed_point(params, None) finds it)."""
    kind, record, o = checked(params, opts)
    planar_only(kind, "basin")
    g = fixed_point(params, gait, **{k: v for k, v in opts.items()
                                     if k.lower() not in ("progress", "progressinterval",
                                                          "progress_interval")})
    if not g.converged:
        raise ValueError(_core.own_gait_not_found(g.detail) if gait is None
                         else _core.gait_not_found(g.reason))
    a = np.asarray(angles, dtype=float).ravel()
    r = np.asarray(rates, dtype=float).ravel()
    A, R = np.meshgrid(a, r, indexing="ij")
    starts = np.stack([A, R, g.x[2] * R / g.x[1]], axis=-1)  # as basin_map.m computes it
    result = basin(params, starts, g.x, **opts)
    result.axes = (a, r)
    return result


def terrain(params: Params, analysis: str, terrain: Dict[str, Any], **opts: Any) -> Any:
    """The planar walker on rough terrain, as tavik_walk('terrain', 'planar', params, analysis,
    terrain, opts).

    The ground is the ramp of ``slope`` with every footfall moved along the ramp's normal: the
    footfall of step k lies dh(k) above the stance foot (positive up; a length, m when L is in
    m), each drawn from a normal distribution of mean 0 and standard deviation ``sigma`` (a
    length too), or given. Every
    analysis starts from the period-one gait found from ``terrain['gait']`` (a guess of the
    reduced post-impact state); without it, from the walker's own gait, as
    ``fixed_point(params, None)`` finds it (ValueError says where it was lost). Heights (sigma,
    dh, the survival set) are lengths like L: m when L is in m. ``analysis`` and the terrain
    fields it reads:

    - 'walkers': Monte Carlo (TerrainWalkersResult). sigma, walkers (how many), seed (1),
      first (index of the first walker, 1). The same bits for any number of threads. With
      censored walks (still walking at MaxSteps) the mean is the constant-fall-rate estimate
      (steps walked / falls, named by ``estimate``, with ``ci``); above 5% censored a
      RuntimeWarning says so: raise MaxSteps.
    - 'replay': the walk of one Monte Carlo walker (TerrainWalkResult). sigma, seed, walker.
    - 'heights': a walk over given footfalls dh (TerrainWalkResult). dh.
    - 'largest': the survival set of single steps and the edges of its interval around zero
      (LargestStepResult). tol (1e-6 L), scan ([-0.1, 0.1, 1e-4] L: from, to, step),
      lengths like L (m when L is in m), as the survival set itself.
    - 'sensitivity': the gait sensitivity norm (SensitivityResult). steps (200).
    - 'markov': the Markov chain of the step map (ChainResult). sigma, nodes (16000 below
      sigma = 1.75e-3 L, 4000 above), heights (24), explorers (512), explore_steps (1000), seed
      (1). With its mesh's adequacy, checked on the refined mesh (adequate, change, to_raise; a
      RuntimeWarning when not adequate; options ChainTol and ChainRefine); NaN and a reason
      where the chain cannot resolve the fall. ``terrain_chain`` calls it.

    Options: see tavik.options(); MaxSteps bounds every walk. Bad input raises TypeError or
    ValueError with tavik_walk's text; Ctrl-C stops a long run with KeyboardInterrupt.
    """
    kind, record, o = checked(params, opts)
    planar_only(kind, "terrain")

    def progress(what: str, units: Union[str, Tuple[str, ...]]
                 ) -> Optional[Callable[[int, int], bool]]:
        return _Progress(what, units, o.progress, o.settings.ProgressInterval).callback()

    return _terrain.terrain(params, analysis, terrain, stats=_stats, progress=progress,
                            settings=o.settings, record=record)


def terrain_chain(params: Params, sigma: float, gait: Any, **opts: Any) -> Any:
    """Mean steps before the fall on rough terrain by the Markov chain of the step map, as
    Octave's terrain_chain: ``terrain(params, 'markov', ...)`` from the period-one gait found
    from ``gait`` (a guess of the reduced post-impact state), footfalls of standard deviation
    ``sigma`` (a length like L).

    The mesh's settings as keywords, the engine's defaults when not given: ``nodes`` (16000
    below sigma = 1.75e-3 L, 4000 above), ``heights`` (24), ``explorers`` (512),
    ``explore_steps`` (1000), ``seed`` (1); every other keyword is an option (tavik.options()),
    among them ChainTol (0.05: adequate when the refined mesh moves the mean by at most this
    share) and ChainRefine (0: refinements of a mesh that is not adequate at most). Returns a
    ChainResult; a RuntimeWarning when the mesh is not adequate (``to_raise`` says what to
    raise)."""
    fields: Dict[str, Any] = {"gait": gait, "sigma": sigma}
    for name in ("nodes", "heights", "explorers", "explore_steps", "seed"):
        if name in opts:
            fields[name] = opts.pop(name)
    return terrain(params, "markov", fields, **opts)
