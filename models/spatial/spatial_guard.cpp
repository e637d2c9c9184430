// SPDX-License-Identifier: BSD-3-Clause
// Heel-strike guard of the spatial walker.
//
// In the walker's own frame the swing foot lies l c1 - l c12 = 2 l sin(q2/2) sin(q1 + q2/2) above
// the stance foot and w to its side; the roll q0 turns these two offsets into a height above the
// ground. With no roll the guard vanishes with the legs together (q2 = 0) and at heel strike, the
// legs symmetric about the vertical (q2 = -2 q1); the product form is exactly zero at both.
#include "spatial_model.h"

double computeSpatialGuard(const SpatialState& q, const SpatialParams& p) {
  return spatialGuardOf(q, p);
}
