// Heel strike of the spatial walker.
//
// The impact is instantaneous and perfectly plastic: the swing foot F2 lands and stays, the old
// stance foot leaves without an impulse, the angles are only relabelled for the exchanged legs,
// and the rates jump. Three angular momenta are the same just after as just before, A*r = B*v
// with v the rates before and r the rates after:
//   row 0, all masses about the line through F2 along the fore-aft axis x (sense of the roll);
//   row 1, all masses about the line through F2 along the walker's lateral axis y (sense of the
//          leg angles);
//   row 2, the old stance leg's mass, which now trails as the swing leg, about the line through
//          the old stance hip H1 along y, divided by M so that massless legs give finite rates.
// A is the mass matrix of the mirrored walker (hip width -w) at the new angles, with row 2 taken
// per unit leg mass. The entries use the angles before the impact. Cramer's rule, one
// determinant det A for the three rates.
#include "spatial_model.h"
#include "spatial_precision.h"

SpatialResult computeSpatialImpact(const SpatialState& q, const SpatialParams& p) {
  const long double M = p.M, Mp = p.Mp, l = p.l, w = p.w;
  const long double q3 = q.q3, q4 = q.q4, q5 = q.q5;

  // compute the abbreviations, from the angles before the impact
  const double s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const double c2 = cosOf(q.q2);
  const double s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const double ll = squareOf(l), ww = squareOf(w);

  // roll inertia about F2: hip mass and both leg masses at their distances from the roll axis
  const long double A00 = ww * (M + Mp / 4) + ll * (M / 4 + Mp) * squareOf(c12) +
                          M * ll * squareOf(c12 - c1 / 2);
  // roll-pitch coupling of the mirrored walker, hip bar now at -w
  const long double A01 = (w * l / 2) * (M * s1 - (2 * M + Mp) * s12);
  const long double A02 = (M * w * l / 2) * s1;
  // pitch inertia about F2 and its coupling to the new swing leg
  const long double A11 = ll * (Mp + 3 * M / 2 - M * c2);
  const long double A12 = (M * ll / 4) * (1 - 2 * c2);
  // the trailing leg's momentum about H1 per unit leg mass
  const long double A20 = (w * l / 2) * s1;
  const long double A21 = (ll / 4) * (1 - 2 * c2);
  const long double A22 = ll / 4;

  // roll momentum about F2 before the impact, as the walker pivots about the old stance foot
  const long double B00 = (M + Mp) * ll * c1 * c12 - (M * ll / 4) * (squareOf(c1) + squareOf(c12)) -
                          Mp * ww / 4;
  const long double B01 = -(w * l / 2) * (M + Mp) * s1;
  const long double b0 = B00 * q3 + B01 * q4;
  // pitch momentum about F2 before the impact
  const long double b1 = (w * l / 2) * (M + Mp) * s12 * q3 + ll * ((M + Mp) * c2 - M / 2) * q4 -
                         (M * ll / 4) * q5;
  // the old stance leg's momentum about H1 per unit leg mass: it turns about its foot at q4
  const long double b2 = -(ll / 4) * q4;

  // 2x2 minors of rows 1 and 2 of A
  const long double m0 = A11 * A22 - A12 * A21;
  const long double m1 = A01 * A22 - A12 * A20;
  const long double m2 = A01 * A21 - A11 * A20;
  // the same minors with one column replaced by the momenta b
  const long double n0 = A01 * b2 - b1 * A20;
  const long double n1 = b1 * A22 - A12 * b2;
  const long double n2 = b1 * A21 - A11 * b2;

  // det A, expanded along row 0
  const long double det = A00 * m0 - A01 * m1 + A02 * m2;

  // Cramer's rule: column k of A replaced by (b0, b1, b2)
  const long double r0 = (b0 * m0 - A01 * n1 + A02 * n2) / det;
  const long double r1 = (A00 * n1 - b0 * m1 + A02 * n0) / det;
  const long double r2 = (b0 * m2 - A00 * n2 - A01 * n0) / det;

  // the old swing leg is the new stance leg; the old stance leg trails at q1 = (q1 + q2) - q2
  return {static_cast<double>(q.q0),         static_cast<double>(q.q1 + q.q2),
          static_cast<double>(-q.q2),        static_cast<double>(r0),
          static_cast<double>(r1),           static_cast<double>(r2)};
}
