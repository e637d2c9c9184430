// SPDX-License-Identifier: BSD-3-Clause
// Heel strike of the spatial walker, in closed form.
//
// The impact is instantaneous and perfectly plastic: the swing foot F2 lands and stays, the old
// stance foot leaves without an impulse, the angles are only relabelled for the exchanged legs
// and the rates jump. Three angular momenta are the same just after as just before, A r = B v,
// with v the rates before and r the rates after:
//   row 0: all masses about the line through F2 along the fore-aft axis x, in the roll's sense;
//   row 1: all masses about the line through F2 along the walker's lateral axis y, in the sense of
//          the leg angles;
//   row 2: the old stance leg's mass, now the trailing swing leg, about the line through the old
//          stance hip H1 along y, per unit leg mass so that massless legs give finite rates.
// A is the mass matrix of the mirrored walker (hip width -w) at the new angles, row 2 divided by M.
// All entries use the angles before the impact. Cramer's rule with the cofactors of A written out
// (tools/derive_spatial.py derives them from the momenta): one determinant, one division per rate.
#include "spatial_model.h"

SpatialResult computeSpatialImpact(const SpatialState& q, const SpatialParams& p) {
  const long double M = p.M, Mp = p.Mp, l = p.l, w = p.w;
  const long double q3 = q.q3, q4 = q.q4, q5 = q.q5;

  // shorthand for the stance angle, the inter-leg angle and the swing-leg angle before the impact
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const double s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const long double l2 = squareOf(l), w2 = squareOf(w);

  // A00: moment of inertia of the three masses about the fore-aft line through F2
  const long double A00 =
      w2 * (M + Mp / 4) + l2 * (M / 4 + Mp) * squareOf(c12) + M * l2 * squareOf(c12 - c1 / 2);
  // A01 = A10: roll-pitch coupling about F2 of the masses held off-axis by the hip bar
  const long double A01 = (w * l / 2) * (M * s1 - (2 * M + Mp) * s12);
  const long double A02 = (M * w * l / 2) * s1;
  // A11: pitch inertia of the walker about F2
  const long double A11 = l2 * (Mp + 3 * M / 2 - M * c2);
  // row 2 per unit leg mass: the trailing leg's couplings to roll and pitch about its hip H1 (the
  // rest of the pitch block, A12 = M A21 and A22 = l^2 / 4, enters only through C00)
  const long double A20 = (w * l / 2) * s1;
  const long double A21 = (l2 / 4) * (1 - 2 * c2);

  // B00: roll momentum about the fore-aft line through F2 per unit roll rate, before the impact
  const long double B00 =
      (M + Mp) * l2 * c1 * c12 - (M * l2 / 4) * (squareOf(c1) + squareOf(c12)) - Mp * w2 / 4;
  // b = B v: the three momenta just before the impact
  const long double b0 = B00 * q3 - (w * l / 2) * (M + Mp) * s1 * q4;
  const long double b1 =
      (w * l / 2) * (M + Mp) * s12 * q3 + l2 * ((M + Mp) * c2 - M / 2) * q4 - (M * l2 / 4) * q5;
  const long double b2 = -(l2 / 4) * q4;

  // cofactor of A00: the pitch block's determinant A11 A22 - A12 A21, roll locked
  const long double C00 = (l2 * l2 / 16) * (M + 4 * Mp + 4 * M * squareOf(s2));
  // cofactor of A01, and of A10 as well since A12 A20 = A02 A21
  const long double C01 = (l2 * l * w / 8) * (2 * M * s2 * c1 + Mp * s12);
  // cofactor of A02; its minor holds row 2
  const long double C02 = A01 * A21 - A11 * A20;
  // cofactor of A11: the roll and trailing-leg block's determinant, new stance leg locked
  const long double C11 =
      (l2 / 4) * ((M * squareOf(c1) + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c12) +
                  M * l2 * squareOf(c12 - c1 / 2));
  // cofactor of A12; its minor holds row 2
  const long double C12 = A01 * A20 - A00 * A21;
  // cofactor of A22: the roll and pitch block's determinant, trailing leg locked
  const long double C22 = A00 * A11 - squareOf(A01);
  // cofactors of A20 and A21: their minors leave out row 2, the one divided by M, so they are M
  // times those of A02 and A12
  const long double C20 = M * C02;
  const long double C21 = M * C12;

  // det A, by its first row
  const long double det = A00 * C00 + A01 * C01 + A02 * C02;

  // rates of roll, new stance angle and new inter-leg angle just after the impact (Cramer's rule)
  const long double r0 = (C00 * b0 + C01 * b1 + C20 * b2) / det;
  const long double r1 = (C01 * b0 + C11 * b1 + C21 * b2) / det;
  const long double r2 = (C02 * b0 + C12 * b1 + C22 * b2) / det;

  return {static_cast<double>(q.q0), static_cast<double>(q.q1 + q.q2), static_cast<double>(-q.q2),
          static_cast<double>(r0),   static_cast<double>(r1),          static_cast<double>(r2)};
}
