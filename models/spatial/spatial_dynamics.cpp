// SPDX-License-Identifier: BSD-3-Clause
// Swing-phase equations of motion of the spatial walker, in closed form.
//
// Lagrange's equations of the three point masses give D(q1, q2) a = f(q, rates) for the
// accelerations a = (a0, a1, a2) of roll, stance angle and inter-leg angle. Every term of the
// third equation carries the leg mass M, so that row is solved per unit leg mass: the system
// stays regular for massless legs and yields their limiting accelerations. The 3x3 system is
// solved by Cramer's rule with its cofactors written out (tools/derive_spatial.py derives them and
// checks them against Lagrange's equations): one determinant, one division per acceleration.
#include "spatial_model.h"

SpatialResult computeSpatialDynamics(const SpatialState& q, const SpatialParams& p) {
  return spatialDynamicsOf(q, p);
}
