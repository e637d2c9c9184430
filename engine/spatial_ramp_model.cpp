// SPDX-License-Identifier: BSD-3-Clause
// Swing-phase equations of motion of the spatial walker on a ramp, in closed form.
//
// The kinetic energy does not see the ramp, so the mass matrix D, its per-unit-leg-mass row 2 and
// the cofactors are those of models/spatial/spatial_dynamics.cpp, written the same way. Gravity
// splits into gz = g cos(slope) along -Z, which takes the place of g in the level forcing, and gx =
// g sin(slope) along +X, which pulls the three masses downhill: the X of the masses does not depend
// on the roll, so the pull drives only the two pitch equations. tools/derive_spatial.py derives the
// forcing by Lagrange in the ramp's frame and checks these forms. With slope 0, gz is g exactly and
// the downhill terms add a zero, so every result equals the level walker's.
#include "spatial_ramp_model.h"

SpatialResult computeSpatialRampDynamics(const SpatialState& q, const SpatialRampParams& p) {
  return spatialRampDynamicsOf(q, p);
}

SpatialEnergy computeSpatialRampEnergy(const SpatialState& state, const SpatialRampParams& p) {
  const double M = static_cast<double>(p.M), Mp = static_cast<double>(p.Mp);
  const double l = static_cast<double>(p.l), w = static_cast<double>(p.w);
  const double q0 = static_cast<double>(state.q0), q1 = static_cast<double>(state.q1),
               q2 = static_cast<double>(state.q2);
  const double s1 = std::sin(q1), c1 = std::cos(q1), c2 = std::cos(q2);
  const double s12 = std::sin(q1 + q2), c12 = std::cos(q1 + q2);
  const double zb = l * (c1 - c12 / 2);
  // T = 1/2 v' D v with D the mass matrix of roll, stance and inter-leg angles
  const double D00 = (M + Mp / 4) * w * w + (M / 4 + Mp) * l * l * c1 * c1 + M * zb * zb;
  const double D01 = (w * l / 2) * ((2 * M + Mp) * s1 - M * s12);
  const double D02 = -(M * w * l / 2) * s12;
  const double D11 = (Mp + 3 * M / 2 - M * c2) * l * l;
  const double D12 = (M * l * l / 4) * (1 - 2 * c2);
  const double D22 = M * l * l / 4;
  const double v0 = static_cast<double>(state.q3), v1 = static_cast<double>(state.q4),
               v2 = static_cast<double>(state.q5);
  SpatialEnergy e;
  e.kinetic = 0.5 * (D00 * v0 * v0 + D11 * v1 * v1 + D22 * v2 * v2) + D01 * v0 * v1 +
              D02 * v0 * v2 + D12 * v1 * v2;
  // height Z along g cos(slope), rolled by q0, and the fore-aft X (which the roll leaves alone)
  // against the downhill g sin(slope)
  const double g = static_cast<double>(p.g), slope = static_cast<double>(p.slope);
  const double gz = g * std::cos(slope), gx = g * std::sin(slope);
  e.potential = gz * l * std::cos(q0) * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) -
                gz * w * std::sin(q0) * (M + Mp / 2) -
                gx * l * ((3 * M / 2 + Mp) * s1 - (M / 2) * s12);
  return e;
}
