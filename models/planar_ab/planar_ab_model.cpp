// SPDX-License-Identifier: BSD-3-Clause
// Closed forms of the equations of the planar walker with its legs' mass at any point
// (tools/derive_planar_ab.py derives and checks them; docs/planar_ab_closed_forms.md).
//
// With delta = q0 - q1, c = cos delta, s = sin delta and b = L - a, the swing phase solves
// H (dq2, dq3) = (f1, f2) with the inertia matrix
//   H11 = M a^2 + (M + Mp) L^2 + I, H12 = -M L b c, H22 = M b^2 + I,
// whose determinant, written without cancellation, is
//   det = M b^2 (M a^2 + Mp L^2) + (M L b s)^2 + I (M (a^2 + b^2) + (M + Mp) L^2 + I).
// Every term is non-negative. For M > 0 it is positive unless the leg's mass sits at the hip
// without inertia of its own (b = 0, I = 0: the swing leg has none about the hip) or the hip and
// the stance leg carry none about the stance foot (a = 0, Mp = 0, I = 0) while the legs are
// aligned; so the quotients below are regular for every physical walker. Heel strike divides by
// the same det (the new angles' inertia matrix has it too).
#include "planar_ab_model.h"

#include <cmath>

// the table's defaults (the record's initialisers) lie within the table's ranges
static_assert(
    [] {
      for (const PlanarABParameter& row : kPlanarABParameters)
        if (!inPlanarABRange(row, PlanarABParams{})) return false;
      return true;
    }(),
    "a default of PlanarABParams outside its range in kPlanarABParameters");

PlanarABResult computePlanarABDynamics(const PlanarABState& q, const PlanarABParams& p) {
  return planarABDynamicsOf(q, p);
}

PlanarABResult computePlanarABImpact(const PlanarABState& q, const PlanarABParams& p) {
  return planarABImpactOf(q, p);
}

double computePlanarABGuard(const PlanarABState& q, const PlanarABParams& p) {
  return planarABGuardOf(q, p);
}

PlanarABEnergy computePlanarABEnergy(const PlanarABState& q, const PlanarABParams& p) {
  const double M = p.M, Mp = p.Mp, L = p.L, a = p.a, I = p.I;
  const double b = L - a;
  const double H11 = M * a * a + (M + Mp) * L * L + I;
  const double H12 = -M * L * b * std::cos(q.q0 - q.q1);
  const double H22 = M * b * b + I;
  PlanarABEnergy e;
  e.kinetic = 0.5 * (H11 * q.q2 * q.q2 + 2 * H12 * q.q2 * q.q3 + H22 * q.q3 * q.q3);
  // the stance leg's mass at a and the hip at L up the stance leg, the swing leg's mass b below
  // the hip; gravity tilted by the slope towards the downhill direction
  e.potential =
      p.g * ((M * a + (M + Mp) * L) * std::cos(q.q0 + p.slope) - M * b * std::cos(q.q1 + p.slope));
  return e;
}
