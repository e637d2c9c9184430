# SPDX-License-Identifier: BSD-3-Clause
"""The model functions of one walker: dynamics, impact and guard, on one state or on rows."""

from __future__ import annotations

from typing import Any, Callable, Optional

import numpy as np

from . import _core
from ._options import Params, model_params, model_states


def make_model(kind: str, n: int) -> tuple:
    core_dynamics = getattr(_core, f"{kind}_dynamics")
    core_impact = getattr(_core, f"{kind}_impact")
    core_guard = getattr(_core, f"{kind}_guard")
    defaults = {"planar": "PlanarParams()", "spatial": "SpatialParams()",
                "planar_ab": "PlanarABParams()"}[kind]

    def wrap(core: Callable[..., np.ndarray], name: str, doc: str) -> Callable[..., Any]:
        def function(q: Any, params: Optional[Params] = None) -> Any:
            record = model_params(params, kind)
            result = core(model_states(q, n, kind), record)
            return float(result) if result.ndim == 0 else result

        function.__name__ = name
        function.__qualname__ = name
        function.__doc__ = (
            doc
            + f"\n\n    q: one state of {n} elements, or an (m, {n}) array of states (one per"
            " row;\n    evaluated in compiled code without the GIL). params: the walker's"
            f" parameters\n    (default {defaults}, or a dict with the globals' names). NaN and"
            " infinities\n    are returned as computed."
        )
        return function

    dynamics = wrap(
        core_dynamics,
        "dynamics",
        f"Time derivative of the {kind} walker's state during the swing; shape of q.",
    )
    impact = wrap(
        core_impact,
        "impact",
        "State just after heel strike, with the legs' roles exchanged; shape of q."
        + (
            "\n\n    The result belongs to the laterally mirrored walker: evaluate the next"
            " step with w negated."
            if kind == "spatial"
            else ""
        ),
    )
    guard = wrap(
        core_guard,
        "guard",
        "Height of the swing foot (its zero crossing with the foot ahead is heel strike): a"
        " float for one state, an (m,) array for rows.",
    )
    return dynamics, impact, guard
