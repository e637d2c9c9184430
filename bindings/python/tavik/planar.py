# SPDX-License-Identifier: BSD-3-Clause
"""The planar walker's model functions (the tavik2 plug-in's equations).

State q = (q0 stance angle, q1 swing angle, q2 stance rate, q3 swing rate, q4 auxiliary rate),
angles from the slope's normal, positive down the slope. ``dynamics(q, params)``,
``impact(q, params)``, ``guard(q, params)`` take one state or an (m, 5) array of them.
"""

from ._models import make_model
from ._options import PlanarParams

dynamics, impact, guard = make_model("planar", 5)

__all__ = ["PlanarParams", "dynamics", "impact", "guard"]
