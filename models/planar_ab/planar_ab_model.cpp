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
  const double M = p.M, Mp = p.Mp, g = p.g, L = p.L, a = p.a, I = p.I;
  const double b = L - a;
  const double delta = q.q0 - q.q1;
  const double c = std::cos(delta);
  const double coupling = M * L * b;  // of the two legs' rates, through the hip
  const double couplingSin = coupling * std::sin(delta);

  const double H11 = M * a * a + (M + Mp) * L * L + I;
  const double H12 = -coupling * c;
  const double H22 = M * b * b + I;
  const double det = M * b * b * (M * a * a + Mp * L * L) + couplingSin * couplingSin +
                     I * (M * (a * a + b * b) + (M + Mp) * L * L + I);

  // generalised forces: the other leg's centripetal pull through the hip, and gravity on the
  // whole walker (stance leg) or on the swing leg's mass (swing leg)
  const double f1 =
      couplingSin * q.q3 * q.q3 + g * (M * a + (M + Mp) * L) * std::sin(q.q0 + p.slope);
  const double f2 = -couplingSin * q.q2 * q.q2 - g * M * b * std::sin(q.q1 + p.slope);

  // Cramer's rule with H's cofactors
  return {q.q2, q.q3, (H22 * f1 - H12 * f2) / det, (H11 * f2 - H12 * f1) / det};
}

PlanarABResult computePlanarABImpact(const PlanarABState& q, const PlanarABParams& p) {
  const double M = p.M, Mp = p.Mp, L = p.L, a = p.a, I = p.I;
  const double b = L - a;
  const double delta = q.q0 - q.q1;
  const double c = std::cos(delta);
  const double coupling = M * L * b;
  const double couplingSin = coupling * std::sin(delta);

  const double H11 = M * a * a + (M + Mp) * L * L + I;
  const double H22 = M * b * b + I;
  const double det = M * b * b * (M * a * a + Mp * L * L) + couplingSin * couplingSin +
                     I * (M * (a * a + b * b) + (M + Mp) * L * L + I);

  // The plastic impact of the swing foot conserves the angular momentum of the whole walker about
  // that foot (the old stance foot leaves without an impulse) and that of the old stance leg
  // about the hip (the free hip transmits a force, no torque). Before the impact these are
  // (k + hipArm c) q2 + k q3 and k q2, k = I - M a b the old stance leg's about the hip per unit
  // rate and hipArm the hip's and the stance mass's about the landing foot; after it they are
  // the new angles' mass matrix's rows summed, and its second row: solved for the new rates.
  const double k = I - M * a * b;
  const double hipArm = Mp * L * L + 2 * M * a * L;
  const double newStanceRate = (c * (H22 * hipArm + coupling * k) * q.q2 + H22 * k * q.q3) / det;
  const double newSwingRate =
      ((H11 * k + coupling * hipArm * c * c) * q.q2 + coupling * k * c * q.q3) / det;

  // the old swing leg becomes the stance leg
  return {q.q1, q.q0, newStanceRate, newSwingRate};
}

double computePlanarABGuard(const PlanarABState& q, const PlanarABParams& p) {
  return p.L * (std::cos(q.q0) - std::cos(q.q1));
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
