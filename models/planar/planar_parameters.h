// SPDX-License-Identifier: BSD-3-Clause
// The planar walker's parameters: for each field of PlanarParams (named after the host global the
// plug-in reads) its default, its unit, the values the equations hold for, and one line of help.
// The engine's option and parameter tables, the host gateways and the Python module read it.
#pragma once

#include <limits>

#include "planar_model.h"

// One parameter: its name, its default (the record's initialiser), its unit ("" for a pure
// number), the lowest and highest values the walker is defined for, and one line of help.
struct PlanarParameterRow {
  const char* name;
  double value;
  const char* unit;
  double lowest;
  double highest;
  bool aboveLowest;  // the lowest value itself excluded
  const char* help;
};

namespace planar_parameters {
inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();
inline constexpr double kThirtyDegrees = 3.14159265358979323846 / 6;  // the steepest ramp
inline constexpr PlanarParams kDefaults{};
}  // namespace planar_parameters

// In the order of the plug-in's globals and of PlanarParams.
inline constexpr PlanarParameterRow kPlanarParameterTable[] = {
    {"M", planar_parameters::kDefaults.M, "kg", 0, planar_parameters::kUnbounded, false,
     "mass of each leg, at mid-leg (kg)"},
    {"Mp", planar_parameters::kDefaults.Mp, "kg", 0, planar_parameters::kUnbounded, false,
     "hip mass (kg)"},
    {"g", planar_parameters::kDefaults.g, "m/s^2", 0, planar_parameters::kUnbounded, true,
     "gravitational acceleration (m/s^2)"},
    {"L", planar_parameters::kDefaults.L, "m", 0, planar_parameters::kUnbounded, true,
     "leg length (m)"},
    {"alpha", planar_parameters::kDefaults.alpha, "rad", -planar_parameters::kThirtyDegrees,
     planar_parameters::kThirtyDegrees, false, "angle subtracted from slope (rad)"},
    {"slope", planar_parameters::kDefaults.slope, "rad", -planar_parameters::kThirtyDegrees,
     planar_parameters::kThirtyDegrees, false, "ramp angle (rad), 3 degrees"},
    {"c", planar_parameters::kDefaults.c, "1/s", -planar_parameters::kUnbounded,
     planar_parameters::kUnbounded, false, "damping of the auxiliary rate q4"},
};
