// SPDX-License-Identifier: BSD-3-Clause
// Generic evaluation of the planar walker: assembled 2x2 systems and a pivoted solve.
#include "planar_pivoted.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

using Vector2 = std::array<double, 2>;
using Matrix2 = std::array<Vector2, 2>;

// Solves K x = b by Gaussian elimination with partial pivoting.
Vector2 solvePivoted(Matrix2 K, Vector2 b) {
  if (std::fabs(K[1][0]) > std::fabs(K[0][0])) {
    std::swap(K[0], K[1]);
    std::swap(b[0], b[1]);
  }
  const double factor = K[1][0] / K[0][0];
  K[1][1] -= factor * K[0][1];
  b[1] -= factor * b[0];
  const double x1 = b[1] / K[1][1];
  const double x0 = (b[0] - K[0][1] * x1) / K[0][0];
  return {x0, x1};
}

}  // namespace

PlanarResult pivotedPlanarDynamics(const PlanarState& q, const PlanarParams& p) {
  const double M = p.M, Mp = p.Mp, g = p.g, L = p.L;
  const double phi = p.slope - p.alpha;
  const double delta = q.q0 - q.q1;
  const double L2 = std::pow(L, 2);
  const double sd = std::sin(delta), cd = std::cos(delta);

  // inertia matrix and generalised forces of Lagrange's equations
  const Matrix2 H{{{L2 * (5 * M / 4 + Mp), -(M * L2 / 2) * cd}, {-(M * L2 / 2) * cd, M * L2 / 4}}};
  const Vector2 f{
      (M * L2 / 2) * sd * std::pow(q.q3, 2) + g * L * (3 * M / 2 + Mp) * std::sin(q.q0 + phi),
      -(M * L2 / 2) * sd * std::pow(q.q2, 2) - (g * L * M / 2) * std::sin(q.q1 + phi)};
  const Vector2 a = solvePivoted(H, f);

  // moment of inertia of the point masses about the fore-aft axis through the stance foot
  const double c0 = std::cos(q.q0), c1 = std::cos(q.q1);
  const double J =
      M * std::pow(L / 2 * c0, 2) + Mp * std::pow(L * c0, 2) + M * std::pow(L * c0 - L / 2 * c1, 2);
  return {q.q2, q.q3, a[0], a[1], -p.c * q.q4 / J};
}

PlanarResult pivotedPlanarImpact(const PlanarState& q, const PlanarParams& p) {
  const double M = p.M, Mp = p.Mp, L = p.L;
  const double L2 = std::pow(L, 2);
  const double cd = std::cos(q.q0 - q.q1);

  // row 0: the whole walker about the swing foot; row 1: the old stance leg's mass about the
  // hip, per unit leg mass. A acts on the new rates, B on the old ones.
  const Matrix2 A{
      {{L2 * (M / 2 * cd - 5 * M / 4 - Mp), M * L2 * (cd / 2 - 0.25)}, {L2 / 2 * cd, -L2 / 4}}};
  const Matrix2 B{{{L2 * (M / 4 - (M + Mp) * cd), M * L2 / 4}, {L2 / 4, 0}}};
  const Vector2 b{B[0][0] * q.q2 + B[0][1] * q.q3, B[1][0] * q.q2 + B[1][1] * q.q3};
  const Vector2 r = solvePivoted(A, b);
  return {q.q1, q.q0, r[0], r[1], q.q4};
}
