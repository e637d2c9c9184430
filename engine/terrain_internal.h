// SPDX-License-Identifier: BSD-3-Clause
// What the terrain's step, walkers and Markov chain share: the walker that meets its footfall dh
// above the stance foot; batches run on the engine's indexed work (batch_internal.h). Internal to
// the engine.
#pragma once

#include "batch_internal.h"
#include "step_internal.h"
#include "terrain.h"

namespace engine::detail {

// The planar walker whose next footfall lies dh above the stance foot: its guard is the swing
// foot's height above that footfall, so the swing integrator's heel-strike event (first downward
// crossing with the foot MinAhead ahead) places the contact there unchanged.
struct TerrainModel : PlanarModel {
  double dh;
  TerrainModel(const PlanarParams& params, long* counter, double footfall)
      : PlanarModel(params, counter), dh(footfall) {}
  double guard(const Vec<5>& q) const { return PlanarModel::guard(q) - dh; }
};

}  // namespace engine::detail
