// SPDX-License-Identifier: BSD-3-Clause
// Generic evaluation of the spatial walker: assembled matrices and a pivoted solve.
#include "spatial_reference.h"

#include <cmath>
#include <utility>

namespace {

using Vector3 = std::array<long double, 3>;
using Matrix3 = std::array<Vector3, 3>;

// Solves K x = b by Gaussian elimination with partial pivoting.
Vector3 solvePivoted(Matrix3 K, Vector3 b) {
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 3; ++row) {
      if (std::fabs(K[row][col]) > std::fabs(K[pivot][col])) pivot = row;
    }
    std::swap(K[col], K[pivot]);
    std::swap(b[col], b[pivot]);
    for (int row = col + 1; row < 3; ++row) {
      const long double factor = K[row][col] / K[col][col];
      for (int k = col; k < 3; ++k) K[row][k] -= factor * K[col][k];
      b[row] -= factor * b[col];
    }
  }
  Vector3 x{};
  for (int row = 2; row >= 0; --row) {
    long double sum = b[row];
    for (int k = row + 1; k < 3; ++k) sum -= K[row][k] * x[k];
    x[row] = sum / K[row][row];
  }
  return x;
}

}  // namespace

SpatialResult referenceSpatialDynamics(const SpatialState& q, const SpatialParams& p) {
  const long double M = p.M, Mp = p.Mp, g = p.g, l = p.l, w = p.w;
  const long double q3 = q.q3, q4 = q.q4, q5 = q.q5;
  const double s0 = sinOf(q.q0), c0 = cosOf(q.q0);
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const double s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const long double l2 = squareOf(l), w2 = squareOf(w);
  const long double xb = l * (s1 - s12 / 2);
  const long double zb = l * (c1 - c12 / 2);

  // the mass matrix D, entry by entry
  const long double D00 = (M + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c1) + M * squareOf(zb);
  const long double D01 = (w * l / 2) * ((2 * M + Mp) * s1 - M * s12);
  const long double D02 = -(M * w * l / 2) * s12;
  const long double D11 = (Mp + 3 * M / 2 - M * c2) * l2;
  const long double D12 = (M * l2 / 4) * (1 - 2 * c2);
  const long double E1 = -(M / 2 + 2 * Mp) * l2 * s1 * c1 - 2 * M * xb * zb;
  const long double E2 = M * l * zb * s12;

  // the forces f of Lagrange's equations D a = f
  const long double f0 =
      -q3 * (E1 * q4 + E2 * q5) -
      (w * l / 2) * ((2 * M + Mp) * c1 * squareOf(q4) - M * c12 * squareOf(q4 + q5)) +
      g * l * s0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) + g * w * c0 * (M + Mp / 2);
  const long double f1 = (E1 / 2) * squareOf(q3) -
                         (M * l2 / 2) * s2 * (2 * q4 * q5 + squareOf(q5)) +
                         g * l * c0 * ((3 * M / 2 + Mp) * s1 - (M / 2) * s12);
  // row 2 solved per unit leg mass, its forces written out without the factor M
  const long double h2 =
      (l * zb / 2) * s12 * squareOf(q3) + (l2 / 2) * s2 * squareOf(q4) - (g * l / 2) * c0 * s12;

  // rows 0 and 1 of D, and row 2 of D divided by M
  const Matrix3 K{
      {{D00, D01, D02}, {D01, D11, D12}, {-(w * l / 2) * s12, (l2 / 4) * (1 - 2 * c2), l2 / 4}}};
  const Vector3 a = solvePivoted(K, {f0, f1, h2});
  return {static_cast<double>(q3),   static_cast<double>(q4),   static_cast<double>(q5),
          static_cast<double>(a[0]), static_cast<double>(a[1]), static_cast<double>(a[2])};
}

SpatialResult referenceSpatialImpact(const SpatialState& q, const SpatialParams& p) {
  const long double M = p.M, Mp = p.Mp, l = p.l, w = p.w;
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1), c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const long double l2 = squareOf(l), w2 = squareOf(w);

  // momenta just after the impact per unit new rate
  const Matrix3 A{
      {{w2 * (M + Mp / 4) + l2 * (M / 4 + Mp) * squareOf(c12) + M * l2 * squareOf(c12 - c1 / 2),
        (w * l / 2) * (M * s1 - (2 * M + Mp) * s12), (M * w * l / 2) * s1},
       {(w * l / 2) * (M * s1 - (2 * M + Mp) * s12), l2 * (Mp + 3 * M / 2 - M * c2),
        (M * l2 / 4) * (1 - 2 * c2)},
       {(w * l / 2) * s1, (l2 / 4) * (1 - 2 * c2), l2 / 4}}};
  // momenta just before the impact per unit old rate
  const Matrix3 B{
      {{(M + Mp) * l2 * c1 * c12 - (M * l2 / 4) * (squareOf(c1) + squareOf(c12)) - Mp * w2 / 4,
        -(w * l / 2) * (M + Mp) * s1, 0},
       {(w * l / 2) * (M + Mp) * s12, l2 * ((M + Mp) * c2 - M / 2), -M * l2 / 4},
       {0, -l2 / 4, 0}}};
  const Vector3 v{q.q3, q.q4, q.q5};
  Vector3 b{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) b[i] += B[i][j] * v[j];
  }
  const Vector3 r = solvePivoted(A, b);
  return {static_cast<double>(q.q0), static_cast<double>(q.q1 + q.q2), static_cast<double>(-q.q2),
          static_cast<double>(r[0]), static_cast<double>(r[1]),        static_cast<double>(r[2])};
}

std::array<PointMassMotion, 3> spatialPointMasses(const SpatialState& q, const SpatialParams& p) {
  const long double l = p.l, w = p.w;
  const long double s0 = std::sin(q.q0), c0 = std::cos(q.q0);
  const long double s1 = std::sin(q.q1), c1 = std::cos(q.q1);
  const long double s12 = std::sin(q.q1 + q.q2), c12 = std::cos(q.q1 + q.q2);
  const long double roll = q.q3, stance = q.q4, swing = q.q4 + q.q5;

  // walker coordinates (x, y, z) of each mass and the rates of x and z
  struct Local {
    long double m, x, y, z, dx, dz;
  };
  const Local local[3] = {
      {p.M, l / 2 * s1, 0, l / 2 * c1, l / 2 * c1 * stance, -l / 2 * s1 * stance},
      {p.Mp, l * s1, w / 2, l * c1, l * c1 * stance, -l * s1 * stance},
      {p.M, l * s1 - l / 2 * s12, w, l * c1 - l / 2 * c12, l * c1 * stance - l / 2 * c12 * swing,
       -l * s1 * stance + l / 2 * s12 * swing},
  };

  // roll about the ground's X axis: Y = y c0 + z s0, Z = z c0 - y s0, y fixed on each mass
  std::array<PointMassMotion, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const Local& a = local[i];
    out[i].m = a.m;
    out[i].r = {a.x, a.y * c0 + a.z * s0, a.z * c0 - a.y * s0};
    out[i].v = {a.dx, a.dz * s0 + (a.z * c0 - a.y * s0) * roll,
                a.dz * c0 - (a.z * s0 + a.y * c0) * roll};
  }
  return out;
}

long double spatialKineticEnergy(const SpatialState& q, const SpatialParams& p) {
  long double T = 0;
  for (const PointMassMotion& mass : spatialPointMasses(q, p)) {
    T += mass.m * (mass.v[0] * mass.v[0] + mass.v[1] * mass.v[1] + mass.v[2] * mass.v[2]) / 2;
  }
  return T;
}

long double spatialPotentialEnergy(const SpatialState& q, const SpatialParams& p) {
  long double V = 0;
  for (const PointMassMotion& mass : spatialPointMasses(q, p)) V += p.g * mass.m * mass.r[2];
  return V;
}
