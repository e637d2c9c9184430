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
  const double M = p.M, Mp = p.Mp, g = p.g, L = p.L, c = p.c;
  // gravity tilt, formed once
  const double phi = p.slope - p.alpha;
  const double delta = q.q0 - q.q1;
  const double D = -3 * M - 4 * Mp + 2 * M * std::cos(2 * delta);
  const double q2sq = std::pow(q.q2, 2);
  const double q3sq = std::pow(q.q3, 2);

  // stance-leg acceleration: gravity on the whole walker, centripetal coupling of the legs
  const double stanceAccel = 2 *
                             (-2 * g * (M + Mp) * std::sin(phi + q.q0) +
                              L * M * (2 * std::cos(delta) * q2sq - q3sq) * std::sin(delta) +
                              g * M * std::sin((phi - q.q0) + 2 * q.q1)) /
                             (L * D);

  // swing-leg acceleration
  const double swingAccel =
      (2 * L * (5 * M + 4 * Mp) * q2sq * std::sin(delta) - 2 * L * M * q3sq * std::sin(2 * delta) -
       2 * g * (3 * M + 2 * Mp) * std::sin((phi + 2 * q.q0) - q.q1) +
       4 * g * (M + Mp) * std::sin(phi + q.q1)) /
      (L * D);

  // q4 decays as -c q4 / J; the denominator is 8J, J the point masses' moment of inertia about
  // the fore-aft axis through the stance foot, written with double angles
  const double eightJ = (6 * M + 4 * Mp) * L * L +
                        ((5 * M + 4 * Mp) * std::cos(2 * q.q0) -
                         8 * M * std::cos(q.q0) * std::cos(q.q1) + M * std::cos(2 * q.q1)) *
                            L * L;
  const double auxRate = -8 * c * q.q4 / eightJ;

  return {q.q2, q.q3, stanceAccel, swingAccel, auxRate};
}

PlanarResult computePlanarImpact(const PlanarState& q, const PlanarParams& p) {
  const double M = p.M, Mp = p.Mp;
  const double delta = q.q0 - q.q1;
  const double D = -3 * M - 4 * Mp + 2 * M * std::cos(2 * delta);

  // Angular momentum of the whole walker about the swing foot, and of the old stance leg's mass
  // about the hip, are conserved through the plastic impact; solved for the new rates.
  const double newStanceRate = (-2 * (M + 2 * Mp) * std::cos(delta) * q.q2 + M * q.q3) / D;
  const double newSwingRate =
      ((M - 4 * (M + Mp) * std::cos(2 * delta)) * q.q2 + 2 * M * std::cos(delta) * q.q3) / D;

  // the old swing leg becomes the stance leg
  return {q.q1, q.q0, newStanceRate, newSwingRate, q.q4};
}

double computePlanarGuard(const PlanarState& q, const PlanarParams& p) {
  return p.L * (std::cos(q.q0) - std::cos(q.q1));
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
