// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's parameters, as the engine walks it (the plug-in's globals M, Mp, g, l, w,
// and the ramp's slope, which the plug-in has at 0): for each its default, its unit, the values
// the equations hold for, and one line of help. The engine's parameter table, the host gateways
// and the Python module read it; the engine's record checks its initialisers against it.
#pragma once

#include <limits>

// One parameter: its name, its default, its unit, the lowest and highest values the walker is
// defined for, and one line of help.
struct SpatialParameterRow {
  const char* name;
  double value;
  const char* unit;
  double lowest;
  double highest;
  bool aboveLowest;  // the lowest value itself excluded
  const char* help;
};

namespace spatial_parameters {
inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();
inline constexpr double kThirtyDegrees = 3.14159265358979323846 / 6;  // the steepest ramp
}  // namespace spatial_parameters

// In the order of the engine's record (M Mp g l slope w).
inline constexpr SpatialParameterRow kSpatialParameterTable[] = {
    {"M", 5, "kg", 0, spatial_parameters::kUnbounded, false, "mass of each leg, at mid-leg (kg)"},
    {"Mp", 10, "kg", 0, spatial_parameters::kUnbounded, false,
     "hip mass, at the middle of the hip bar (kg)"},
    {"g", 9.81, "m/s^2", 0, spatial_parameters::kUnbounded, true,
     "gravitational acceleration (m/s^2)"},
    {"l", 1, "m", 0, spatial_parameters::kUnbounded, true, "leg length, foot to hip (m)"},
    {"slope", 0, "rad", -spatial_parameters::kThirtyDegrees, spatial_parameters::kThirtyDegrees,
     false, "ramp angle (rad), descending along the walker's fore-aft axis; 0: level ground"},
    {"w", 0.1, "m", -spatial_parameters::kUnbounded, spatial_parameters::kUnbounded, false,
     "signed hip width (m), negated by every heel strike"},
};
