// SPDX-License-Identifier: BSD-3-Clause
// Closed forms of the planar walker's equations.
//
// The swing phase solves H*(dq2, dq3) = (f1, f2) with the inertia matrix
//   H11 = L^2 (5M/4 + Mp), H12 = -(M L^2 / 2) cos(q0 - q1), H22 = M L^2 / 4,
// whose determinant is -(M L^4 / 16) D with D = -3M - 4Mp + 2M cos(2(q0 - q1)). D < 0 for any
// positive leg mass, so the quotients below are regular for every physical walker.
#include "planar_model.h"

#include <cmath>

PlanarResult computePlanarDynamics(const PlanarState& q, const PlanarParams& p) {
  return planarDynamicsOf(q, p);
}

PlanarResult computePlanarImpact(const PlanarState& q, const PlanarParams& p) {
  return planarImpactOf(q, p);
}

double computePlanarGuard(const PlanarState& q, const PlanarParams& p) {
  return planarGuardOf(q, p);
}

PlanarEnergy computePlanarEnergy(const PlanarState& q, const PlanarParams& p) {
  const double phi = p.slope - p.alpha;
  const double d = q.q0 - q.q1;
  const double H11 = p.L * p.L * (5 * p.M / 4 + p.Mp);
  const double H12 = -(p.M * p.L * p.L / 2) * std::cos(d);
  const double H22 = p.M * p.L * p.L / 4;
  PlanarEnergy e;
  e.kinetic = 0.5 * (H11 * q.q2 * q.q2 + 2 * H12 * q.q2 * q.q3 + H22 * q.q3 * q.q3);
  // gravity tilted by phi towards the downhill direction
  e.potential =
      p.g * p.L * ((3 * p.M / 2 + p.Mp) * std::cos(q.q0 + phi) - (p.M / 2) * std::cos(q.q1 + phi));
  return e;
}
