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
  return spatialImpactOf(q, p);
}
