# SPDX-License-Identifier: BSD-3-Clause
"""The model functions of the planar walker with its legs' mass at any point (models/planar_ab).

Each leg's mass M at distance a from its foot and b = L - a from the hip, with the leg's moment
of inertia I about it; at a = L/2, I = 0 the planar walker without damping. State q = (q0
stance angle, q1 swing angle, q2 stance rate, q3 swing rate), angles from the slope's normal,
positive down the slope. ``dynamics(q, params)``, ``impact(q, params)``, ``guard(q, params)``
take one state or an (m, 4) array of them.
"""

from ._models import make_model
from ._options import PlanarABParams

dynamics, impact, guard = make_model("planar_ab", 4)

__all__ = ["PlanarABParams", "dynamics", "impact", "guard"]
