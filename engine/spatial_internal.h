// SPDX-License-Identifier: BSD-3-Clause
// What the spatial walker's continuation and its control share: the checks of a walker record
// and of a reduced state. Internal to the engine.
#pragma once

#include <algorithm>
#include <cmath>

#include "spatial_gait.h"

namespace engine::detail {

// Null when the spatial walker and the settings are valid; else what is wrong.
inline const char* checkSpatialInput(const SpatialParams& params, const Settings& settings) {
  const Walker walker(params);
  const char* detail = "";
  return checkInput(walker, settings, detail) == Status::Ok ? nullptr : detail;
}

inline bool finiteReduced(const SpatialReduced& x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace engine::detail
