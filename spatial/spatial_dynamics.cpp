// Swing phase of the spatial walker.
//
// Lagrange's equations of the three point masses give D*(a0, a1, a2) = (f0, f1, f2), with D the
// mass matrix (symmetric, independent of the roll q0) and a the accelerations of q0, q1, q2.
// Every term of the third equation carries the leg mass M, so the system solved is rows 0 and 1
// as they stand and row 2 divided by M: massless legs (M = 0) then keep a regular system and give
// the finite limit of the accelerations instead of 0/0. The solution is Cramer's rule with the
// cofactors written out; a0, a1 and a2 share the one determinant of the scaled system. For l > 0
// and a positive mass it vanishes only with the stance leg horizontal, far from any walking gait.
#include "spatial_model.h"
#include "spatial_precision.h"

SpatialResult computeSpatialDynamics(const SpatialState& q, const SpatialParams& p) {
  const long double M = p.M, Mp = p.Mp, g = p.g, l = p.l, w = p.w;
  const long double q3 = q.q3, q4 = q.q4, q5 = q.q5;

  // compute the abbreviations
  const double s0 = sinOf(q.q0), c0 = cosOf(q.q0);
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const double s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const double ll = squareOf(l), ww = squareOf(w);
  const double q3q3 = squareOf(q3), q4q4 = squareOf(q4), q5q5 = squareOf(q5);
  const double q45q45 = squareOf(q4 + q5);

  // walker coordinates x, z of the swing leg's mass
  const long double xb = l * (s1 - s12 / 2);
  const long double zb = l * (c1 - c12 / 2);

  // moment of inertia of the three masses about the roll axis
  const long double D00 = (M + Mp / 4) * ww + (M / 4 + Mp) * ll * squareOf(c1) + M * squareOf(zb);
  // roll-pitch couplings, through the lateral offsets w/2 of the hip mass and w of the swing leg
  const long double D01 = (w * l / 2) * ((2 * M + Mp) * s1 - M * s12);
  const long double D02 = -(M * w * l / 2) * s12;
  // pitch inertias of the two legs about the stance foot, and the leg-leg coupling
  const long double D11 = (Mp + 3 * M / 2 - M * c2) * ll;
  const long double D12 = (M * ll / 4) * (1 - 2 * c2);
  // row 2 of D per unit leg mass
  const long double d20 = -(w * l / 2) * s12;
  const long double d21 = (ll / 4) * (1 - 2 * c2);
  const long double d22 = ll / 4;

  // E1 = dD00/dq1, E2 = dD00/dq2: how the roll inertia changes as the legs swing
  const long double E1 = -(M / 2 + 2 * Mp) * ll * s1 * c1 - 2 * M * xb * zb;
  const long double E2 = M * l * zb * s12;

  // roll: inertia change, centripetal pull of the laterally offset masses, gravity's roll torque
  const long double f0 = -q3 * (E1 * q4 + E2 * q5) -
                         (w * l / 2) * ((2 * M + Mp) * c1 * q4q4 - M * c12 * q45q45) +
                         g * l * s0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) +
                         g * w * c0 * (M + Mp / 2);
  // stance pitch: roll's centrifugal term, the swing leg's centripetal pull, gravity's torque
  const long double f1 = (E1 / 2) * q3q3 - (M * ll / 2) * s2 * (2 * q4 * q5 + q5q5) +
                         g * l * c0 * ((3 * M / 2 + Mp) * s1 - (M / 2) * s12);
  // swing pitch per unit leg mass: roll's centrifugal term, stance leg's pull, gravity's torque
  const long double f2 =
      (l * zb / 2) * s12 * q3q3 + (ll / 2) * s2 * q4q4 - (g * l / 2) * c0 * s12;

  // 2x2 minors of rows 1 and 2 of the scaled system
  const long double m0 = D11 * d22 - D12 * d21;
  const long double m1 = D01 * d22 - D12 * d20;
  const long double m2 = D01 * d21 - D11 * d20;
  // the same minors with one column replaced by the right-hand side
  const long double r0 = D01 * f2 - f1 * d20;
  const long double r1 = f1 * d22 - D12 * f2;
  const long double r2 = f1 * d21 - D11 * f2;

  // determinant of the scaled system, expanded along row 0
  const long double det = D00 * m0 - D01 * m1 + D02 * m2;

  // Cramer's rule: column k of the scaled system replaced by (f0, f1, f2)
  const long double a0 = (f0 * m0 - D01 * r1 + D02 * r2) / det;
  const long double a1 = (D00 * r1 - f0 * m1 + D02 * r0) / det;
  const long double a2 = (f0 * m2 - D00 * r2 - D01 * r0) / det;

  return {static_cast<double>(q3), static_cast<double>(q4), static_cast<double>(q5),
          static_cast<double>(a0), static_cast<double>(a1), static_cast<double>(a2)};
}
