# SPDX-License-Identifier: BSD-3-Clause
"""The spatial walker's model functions (the tavik3 plug-in's equations).

State q = (q0 roll, q1 stance angle, q2 inter-leg angle, q3..q5 their rates) on level ground.
``dynamics(q, params)``, ``impact(q, params)``, ``guard(q, params)`` take one state or an
(m, 6) array of them. The impact returns the state of the laterally mirrored walker: evaluate
the next step with ``w`` negated (``tavik.step`` and ``tavik.walk`` do this themselves).
"""

from ._models import make_model
from ._options import SpatialParams

dynamics, impact, guard = make_model("spatial", 6)

__all__ = ["SpatialParams", "dynamics", "impact", "guard"]
