// SPDX-License-Identifier: BSD-3-Clause
// The sin, cos and pow calls of each closed form, alone. Squares are pow(x, 2), which the
// compiler turns into one multiplication in the floors as in the kernels.
#include "trig_floor.h"

#include <cmath>

double planarDynamicsFloor(const PlanarState& q, const PlanarParams& p) {
  const double phi = p.slope - p.alpha;
  const double delta = q.q0 - q.q1;
  return std::cos(2 * delta) + std::pow(q.q2, 2) + std::pow(q.q3, 2) + std::sin(phi + q.q0) +
         std::cos(delta) + std::sin(delta) + std::sin((phi - q.q0) + 2 * q.q1) +
         std::sin(2 * delta) + std::sin((phi + 2 * q.q0) - q.q1) + std::sin(phi + q.q1) +
         std::cos(2 * q.q0) + std::cos(q.q0) + std::cos(q.q1) + std::cos(2 * q.q1);
}

double planarImpactFloor(const PlanarState& q, const PlanarParams& /*p*/) {
  const double delta = q.q0 - q.q1;
  return std::cos(delta) + std::cos(2 * delta);
}

double planarGuardFloor(const PlanarState& q, const PlanarParams& /*p*/) {
  return std::cos(q.q0) + std::cos(q.q1);
}

double spatialDynamicsFloor(const SpatialState& q, const SpatialParams& p) {
  const double s0 = sinOf(q.q0), c0 = cosOf(q.q0);
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const double s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  return s0 + c0 + s1 + c1 + s2 + c2 + s12 + c12 + squareOf(p.l) + squareOf(p.w) + squareOf(c1) +
         squareOf(c12) + squareOf(s2) + squareOf(q.q3) + squareOf(q.q4) + squareOf(q.q5) +
         squareOf(q.q4 + q.q5);
}

double spatialImpactFloor(const SpatialState& q, const SpatialParams& p) {
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const double s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  return s1 + c1 + s2 + c2 + s12 + c12 + squareOf(p.l) + squareOf(p.w) + squareOf(c1) +
         squareOf(c12) + squareOf(s2);
}

double spatialGuardFloor(const SpatialState& q, const SpatialParams& /*p*/) {
  const long double half = q.q2 * 0.5;
  return cosOf(q.q0) + sinOf(half) + sinOf(q.q1 + half) + sinOf(q.q0);
}
