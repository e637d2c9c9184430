// SPDX-License-Identifier: BSD-3-Clause
// Swing-phase equations of motion of the spatial walker, in closed form.
//
// Lagrange's equations of the three point masses give D(q1, q2) a = f(q, rates) for the
// accelerations a = (a0, a1, a2) of roll, stance angle and inter-leg angle. Every term of the
// third equation carries the leg mass M, so that row is solved per unit leg mass: the system
// stays regular for massless legs and yields their limiting accelerations. The 3x3 system is
// solved by Cramer's rule with its cofactors written out (tools/derive_spatial.py derives them and
// checks them against Lagrange's equations): one determinant, one division per acceleration.
#include "spatial_model.h"

SpatialResult computeSpatialDynamics(const SpatialState& q, const SpatialParams& p) {
  const long double M = p.M, Mp = p.Mp, g = p.g, l = p.l, w = p.w;
  const long double q3 = q.q3, q4 = q.q4, q5 = q.q5;

  // shorthand for the roll, the stance angle, the inter-leg angle and the swing-leg angle
  const double s0 = sinOf(q.q0), c0 = cosOf(q.q0);
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const double s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const long double l2 = squareOf(l), w2 = squareOf(w);

  // walker coordinates x and z of the swing-leg mass
  const long double xb = l * (s1 - s12 / 2);
  const long double zb = l * (c1 - c12 / 2);

  // roll-axis moment of inertia D00 of the three point masses
  const long double D00 = (M + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c1) + M * squareOf(zb);
  // roll-pitch couplings D01, D02: the hip bar holds the swing leg and half the hip mass off-axis
  const long double D01 = (w * l / 2) * ((2 * M + Mp) * s1 - M * s12);
  const long double D02 = -(M * w * l / 2) * s12;
  // pitch inertia D11 of the walker about the stance foot
  const long double D11 = (Mp + 3 * M / 2 - M * c2) * l2;
  // row 2 per unit leg mass: the swing leg's couplings to roll and stance about its hip (the rest
  // of the pitch block, D12 = M K21 and K22 = l^2 / 4, enters only through C00)
  const long double K20 = -(w * l / 2) * s12;
  const long double K21 = (l2 / 4) * (1 - 2 * c2);

  // E1, E2: change of the roll inertia D00 with the stance angle and with the inter-leg angle
  const long double E1 = -(M / 2 + 2 * Mp) * l2 * s1 * c1 - 2 * M * xb * zb;
  const long double E2 = M * l * zb * s12;

  // f0: roll forces: Coriolis from the changing roll inertia, centrifugal pull of the pitching
  // masses off the roll axis, gravity's roll torque
  const long double f0 =
      -q3 * (E1 * q4 + E2 * q5) -
      (w * l / 2) * ((2 * M + Mp) * c1 * squareOf(q4) - M * c12 * squareOf(q4 + q5)) +
      g * l * s0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) + g * w * c0 * (M + Mp / 2);
  // f1: stance-leg forces: centrifugal from the roll, the swing leg's Coriolis, gravity's pitch
  // torque about the stance foot
  const long double f1 = (E1 / 2) * squareOf(q3) -
                         (M * l2 / 2) * s2 * (2 * q4 * q5 + squareOf(q5)) +
                         g * l * c0 * ((3 * M / 2 + Mp) * s1 - (M / 2) * s12);
  // h2: inter-leg forces per unit leg mass: centrifugal from roll and stance, gravity on the
  // swing leg about its hip
  const long double h2 =
      (l * zb / 2) * s12 * squareOf(q3) + (l2 / 2) * s2 * squareOf(q4) - (g * l / 2) * c0 * s12;

  // cofactor of D00: the pitch block's determinant D11 K22 - D12 K21, roll locked
  const long double C00 = (l2 * l2 / 16) * (M + 4 * Mp + 4 * M * squareOf(s2));
  // cofactor of D01, and of D10 as well since D12 K20 = D02 K21
  const long double C01 = (l2 * l * w / 8) * (2 * M * s2 * c12 - Mp * s1);
  // cofactor of D02; its minor holds the scaled row 2
  const long double C02 = D01 * K21 - D11 * K20;
  // cofactor of D11: the roll and inter-leg block's determinant, stance leg locked
  const long double C11 = (l2 / 4) * ((M * squareOf(c12) + Mp / 4) * w2 +
                                      (M / 4 + Mp) * l2 * squareOf(c1) + M * squareOf(zb));
  // cofactor of D12; its minor holds the scaled row 2
  const long double C12 = D01 * K20 - D00 * K21;
  // cofactor of K22: the roll and stance block's determinant, inter-leg angle locked
  const long double C22 = D00 * D11 - squareOf(D01);
  // cofactors of K20 and K21: their minors leave out the scaled row 2, so with D symmetric they
  // are M times those of D02 and D12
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
