// Heel-strike guard of the spatial walker.
//
// In the walker's own frame the swing foot lies l c1 - l c12 = 2 l sin(q2/2) sin(q1 + q2/2) above
// the stance foot and w to its side; the roll q0 turns these two offsets into a height above the
// ground. With no roll the guard is zero with the legs together (q2 = 0) and at heel strike, the
// legs symmetric about the vertical (q2 = -2 q1). The product form keeps its accuracy near both.
#include "spatial_model.h"
#include "spatial_precision.h"

double computeSpatialGuard(const SpatialState& q, const SpatialParams& p) {
  // half the inter-leg angle, formed as a product
  const long double half = q.q2 * 0.5L;
  // Z(F2) = 2 l cos q0 sin(q2/2) sin(q1 + q2/2) - w sin q0
  const long double G =
      2 * p.l * cosOf(q.q0) * sinOf(half) * sinOf(q.q1 + half) - p.w * sinOf(q.q0);
  return static_cast<double>(G);
}
