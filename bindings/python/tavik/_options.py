# SPDX-License-Identifier: BSD-3-Clause
"""Reading the caller's inputs: parameters, states and options, checked as tavik_walk checks them.

Every message is the text that ``tavik_walk`` in Octave gives for the same bad input; a value of
the wrong type raises TypeError, a value out of range ValueError. The walker's parameters and the
options go through the engine's own request reader (``_core.read_walker``, ``_core.read_options``,
engine/interface.h), which raises tavik_walk's texts; settings the engine itself rejects are
reported with the engine's own text (``engine::checkInput``).
"""

from __future__ import annotations

import math
import struct
from dataclasses import dataclass, field, fields, make_dataclass
from numbers import Real
from typing import Any, Callable, Dict, Mapping, Optional, Tuple, Union

import numpy as np

from . import _core


def _walker_record(name: str, table: Tuple[Tuple[str, float, str], ...], about: str) -> type:
    """A dataclass of the walker's parameters from the engine's table (engine/interface.h): the
    names in the plug-in's order, each default the engine's own, one line of help each."""
    lines = [f"{n}: {help} (default {default!r})" for n, default, help in table]
    cls = make_dataclass(name, [(n, float, field(default=default)) for n, default, _ in table])
    cls.__doc__ = about + "\n\n    " + "\n    ".join(lines) + "\n    "
    cls.__module__ = __name__
    return cls


# The planar walker (the tavik2 plug-in's walker) and the spatial one (tavik3's), named like the
# plug-ins' globals.
PlanarParams = _walker_record(
    "PlanarParams", _core.planar_parameters,
    "The planar walker (the tavik2 plug-in's walker), named like the plug-in's globals; angles "
    "in\n    radians.")
SpatialParams = _walker_record(
    "SpatialParams", _core.spatial_parameters,
    "The spatial walker (the tavik3 plug-in's walker), named like the plug-in's globals; the\n"
    "    engine's steps and walks go down the ramp (the plug-in itself stands on level ground).")

PlanarABParams = _walker_record(
    "PlanarABParams", _core.planar_ab_parameters,
    "The planar walker with each leg's mass M at distance a from its foot (b = L - a from the\n"
    "    hip) and the legs' inertia I about their masses; at a = L/2, I = 0 the planar walker\n"
    "    without damping. Angles in radians.")

Params = Union[PlanarParams, SpatialParams, PlanarABParams, Mapping[str, float]]

PLANAR_NAMES = _core.planar_names  # the engine's table of parameters (engine/interface.h)
SPATIAL_NAMES = _core.spatial_names
PLANAR_AB_NAMES = _core.planar_ab_names

# each walker's record and the names of its parameters, by its kind
RECORDS = {"planar": PlanarParams, "spatial": SpatialParams, "planar_ab": PlanarABParams}
NAMES = {"planar": PLANAR_NAMES, "spatial": SPATIAL_NAMES, "planar_ab": PLANAR_AB_NAMES}

PLANAR_STATE = "(stance angle, swing angle, their rates, aux rate)"
SPATIAL_STATE = "(roll, stance angle, inter-leg angle, their rates)"
PLANAR_AB_STATE = "(stance angle, swing angle, their rates)"
STATES = {"planar": (5, PLANAR_STATE), "spatial": (6, SPATIAL_STATE),
          "planar_ab": (4, PLANAR_AB_STATE)}
REDUCED = "[stance angle; stance rate; swing rate] just after heel strike"


def _number(value: Any) -> bool:
    """A real number: not bool, not complex, not text."""
    if type(value) is float or type(value) is int:
        return True
    if isinstance(value, (bool, np.bool_)):
        return False
    if isinstance(value, np.ndarray):
        return value.ndim == 0 and value.dtype.kind in "iuf"
    return isinstance(value, Real)


def walker_kind(params: Params) -> str:
    """'planar', 'spatial' or 'planar_ab': the walker a parameter record belongs to. A dict
    names it by its key 'kind', or by the parameters it holds (the engine's table of walkers
    decides: the one walker whose own parameters it names, the planar walker when it names
    none); a kind no walker has is refused by name, as tavik_walk refuses it."""
    for kind, record in RECORDS.items():
        if isinstance(params, record):
            return kind
    if isinstance(params, Mapping):
        named = _value(params["kind"]) if "kind" in params else None
        return _core.kind_of([str(k) for k in params], named)
    raise TypeError(
        "params must be a PlanarParams, a SpatialParams, a PlanarABParams or a dict with the "
        "fields "
        + " ".join(PLANAR_NAMES)
        + " (planar), "
        + " ".join(SPATIAL_NAMES)
        + " (spatial) or "
        + " ".join(PLANAR_AB_NAMES)
        + " (planar_ab)"
    )


def _value(value: Any) -> Tuple[int, float, str]:
    """A value for the engine's reader: (0, number) a real number, (1, 0 or 1) a bool, (2, text)
    a str, (3,) anything else."""
    if isinstance(value, (bool, np.bool_)):
        return (1, float(value), "")
    if _number(value):
        return (0, float(value), "")
    if isinstance(value, str):
        return (2, 0.0, value)
    return (3, 0.0, "")


def engine_params(params: Params, angles: bool = False) -> Any:
    """The engine's record of the walker, every value checked as a finite real number by the
    engine's reader; with angles, a slope (or alpha) beyond 30 degrees too, as tavik_walk does."""
    kind = walker_kind(params)
    names = NAMES[kind]
    if isinstance(params, tuple(RECORDS.values())):
        given = {name: _value(getattr(params, name)) for name in names}
    else:
        given = {name: _value(params[name]) for name in names if name in params}
    return _core.read_walker(kind, given, angles)


def model_params(params: Optional[Params], kind: str) -> Any:
    """The engine's record for a model function: the walker's defaults when params is None."""
    if params is None:
        params = RECORDS[kind]()
    if walker_kind(params) != kind:
        raise TypeError(f"params must be the {kind} walker's parameters")
    return engine_params(params)


# --- states -------------------------------------------------------------------------------------


def _real_array(value: Any, what: str, shape: str) -> np.ndarray:
    a = np.asarray(value)
    if a.dtype.kind not in "iuf":
        raise TypeError(f"{what} must be {shape} of real doubles")
    return a.astype(np.float64, copy=False)


def argument(value: Any) -> Tuple[Tuple[int, float, str], Any, Optional[Dict[str, Any]]]:
    """A command's input for the engine's argument reader: its value classified, itself, and
    when it is a record (a mapping, or a result with a gain K such as a controller) its fields
    read the same way."""
    if isinstance(value, Mapping):
        return (_value(value), None, {str(k): argument(v) for k, v in value.items()})
    if hasattr(value, "K"):
        return (_value(value), None, {k: argument(getattr(value, k)) for k in ("x", "w", "K")
                                      if hasattr(value, k)})
    return (_value(value), value, None)


def arguments(command: str, kind: str, *given: Any, settings: Any = None,
              max_steps_given: bool = False) -> Dict[str, Any]:
    """The inputs of a command after the walker, read by the engine's argument reader
    (engine/arguments.h) as tavik_walk reads them: a dict of what the command takes (its state
    q, reduced state x, parameter and range, starts, counts), or TypeError/ValueError with
    tavik_walk's text. States are rows here: (..., 3)."""
    return _core.read_arguments(command, kind, [argument(v) for v in given],
                                _DEFAULTS if settings is None else settings, max_steps_given)


def state(value: Any, kind: str) -> np.ndarray:
    """The state q of a step or a walk: 5 (planar), 6 (spatial) or 4 (planar_ab) finite real
    numbers."""
    n = STATES[kind][0]
    if type(value) is np.ndarray and value.dtype == np.float64 and value.shape == (n,):
        if all(map(math.isfinite, value.tolist())):  # the common case, quickly
            return value
    return arguments("step", kind, value)["state"]


def model_states(value: Any, n: int, kind: str) -> np.ndarray:
    """States for a model function: one (n,) state or an (m, n) array of them, as float64 rows.
    Values are not checked: NaN and infinities go through the model as computed."""
    meaning = STATES[kind][1]
    shape = f"a state of {n} elements {meaning} or an array of shape (m, {n})"
    a = np.asarray(value)
    if a.ndim not in (1, 2) or a.shape[-1] != n:
        raise ValueError(f"q must be {shape}")
    return np.ascontiguousarray(_real_array(a, "q", shape))


# --- options ------------------------------------------------------------------------------------


ProgressFunction = Callable[[int, int], Optional[bool]]


@dataclass
class Options:
    settings: Any
    progress: Union[bool, ProgressFunction, None]


_DEFAULTS = _core.Settings()


def options(given: Mapping[str, Any]) -> Options:
    """The engine's settings from keyword options named like tavik_walk's (or in snake_case),
    and the progress option, read by the engine's reader, then checked by the engine. A progress
    function (or None) stays here: the engine's reader sees the rest."""
    if not given:
        return Options(_DEFAULTS, False)  # the engine only reads it
    function: Union[ProgressFunction, None, bool] = False
    items = []
    for name, value in given.items():
        if name in ("Progress", "progress") and (callable(value) or value is None):
            function = value if callable(value) else False
            continue
        items.append((name, _value(value)))
    settings, progress = _core.read_options(items)
    return Options(settings, function if function is not False else progress)


# Parameter records already checked with the default options, by their values' exact bits: a
# loop of steps with one walker checks it once. Bounded; cleared when full.
_CHECKED: Dict[Tuple[type, bytes], Tuple[str, Any, Options]] = {}


def checked(params: Params, given: Mapping[str, Any]) -> Tuple[str, Any, Options]:
    """The walker's kind, its engine record and the options, all checked: the engine's own
    check of parameters and settings gives the text after 'bad parameters or options: '."""
    key = None
    if not given and type(params) in (PlanarParams, SpatialParams):
        try:
            key = (type(params), struct.pack("7d", *params.__dict__.values())
                   if type(params) is PlanarParams else
                   struct.pack("6d", *params.__dict__.values()))
        except (struct.error, TypeError):
            key = None  # not numbers: the full check below says which
        else:
            hit = _CHECKED.get(key)
            if hit is not None:
                return hit
    result = _checked(params, given)
    if key is not None:
        if len(_CHECKED) >= 64:
            _CHECKED.clear()
        _CHECKED[key] = result
    return result


def _checked(params: Params, given: Mapping[str, Any]) -> Tuple[str, Any, Options]:
    kind = walker_kind(params)
    record = engine_params(params, angles=True)
    opts = options(given)
    detail = _core.check_input(record, opts.settings)
    if detail:
        raise ValueError(f"bad parameters or options: {detail}")
    return kind, record, opts


def planar_only(kind: str, command: str) -> None:
    """Refuses a walker the command does not take (the engine's command table says which)."""
    _core.check_walker(command, kind)


def bad_input(command: str, d: Mapping[str, Any]) -> None:
    """Raises the engine's rejection of a run's input: 'bad input to the step map: ...', the
    phrase the command table gives the command."""
    if d["status"] == "bad input":
        raise ValueError(_core.bad_input(command, d["detail"]))


def field_names(cls: type) -> Tuple[str, ...]:
    return tuple(f.name for f in fields(cls))
