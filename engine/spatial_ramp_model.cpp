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
  const long double M = p.M, Mp = p.Mp, l = p.l, w = p.w;
  const long double q3 = q.q3, q4 = q.q4, q5 = q.q5;

  // gravity across the ramp (-Z) and down it (+X)
  const long double gz = p.g * cosOf(p.slope);
  const long double gx = p.g * sinOf(p.slope);

  // shorthand for the roll, the stance angle, the inter-leg angle and the swing-leg angle
  const double s0 = sinOf(q.q0), c0 = cosOf(q.q0);
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const double s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const long double l2 = squareOf(l), w2 = squareOf(w);

  // walker coordinates x and z of the swing-leg mass
  const long double xb = l * (s1 - s12 / 2);
  const long double zb = l * (c1 - c12 / 2);

  // the mass matrix D (level ground's) and row 2 per unit leg mass
  const long double D00 = (M + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c1) + M * squareOf(zb);
  const long double D01 = (w * l / 2) * ((2 * M + Mp) * s1 - M * s12);
  const long double D02 = -(M * w * l / 2) * s12;
  const long double D11 = (Mp + 3 * M / 2 - M * c2) * l2;
  const long double K20 = -(w * l / 2) * s12;
  const long double K21 = (l2 / 4) * (1 - 2 * c2);

  // E1, E2: change of the roll inertia D00 with the stance angle and with the inter-leg angle
  const long double E1 = -(M / 2 + 2 * Mp) * l2 * s1 * c1 - 2 * M * xb * zb;
  const long double E2 = M * l * zb * s12;

  // f0: roll forces; the downhill pull has no moment about the roll axis (it is parallel to it)
  const long double f0 =
      -q3 * (E1 * q4 + E2 * q5) -
      (w * l / 2) * ((2 * M + Mp) * c1 * squareOf(q4) - M * c12 * squareOf(q4 + q5)) +
      gz * l * s0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) + gz * w * c0 * (M + Mp / 2);
  // f1: stance-leg forces, with the downhill pull on all three masses about the stance foot
  const long double f1 = (E1 / 2) * squareOf(q3) -
                         (M * l2 / 2) * s2 * (2 * q4 * q5 + squareOf(q5)) +
                         gz * l * c0 * ((3 * M / 2 + Mp) * s1 - (M / 2) * s12) +
                         gx * l * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12);
  // h2: inter-leg forces per unit leg mass, with the downhill pull on the swing leg about its hip
  const long double h2 = (l * zb / 2) * s12 * squareOf(q3) + (l2 / 2) * s2 * squareOf(q4) -
                         (gz * l / 2) * c0 * s12 - (gx * l / 2) * c12;

  // cofactors of the scaled system (see models/spatial/spatial_dynamics.cpp)
  const long double C00 = (l2 * l2 / 16) * (M + 4 * Mp + 4 * M * squareOf(s2));
  const long double C01 = (l2 * l * w / 8) * (2 * M * s2 * c12 - Mp * s1);
  const long double C02 = D01 * K21 - D11 * K20;
  const long double C11 = (l2 / 4) * ((M * squareOf(c12) + Mp / 4) * w2 +
                                      (M / 4 + Mp) * l2 * squareOf(c1) + M * squareOf(zb));
  const long double C12 = D01 * K20 - D00 * K21;
  const long double C22 = D00 * D11 - squareOf(D01);
  const long double C20 = M * C02;
  const long double C21 = M * C12;

  // determinant of the scaled system, by its first row
  const long double det = D00 * C00 + D01 * C01 + D02 * C02;

  // accelerations of roll, stance angle and inter-leg angle (Cramer's rule)
  const long double a0 = (C00 * f0 + C01 * f1 + C20 * h2) / det;
  const long double a1 = (C01 * f0 + C11 * f1 + C21 * h2) / det;
  const long double a2 = (C02 * f0 + C12 * f1 + C22 * h2) / det;

  return {static_cast<double>(q3), static_cast<double>(q4), static_cast<double>(q5),
          static_cast<double>(a0), static_cast<double>(a1), static_cast<double>(a2)};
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
