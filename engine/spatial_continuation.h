// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's symmetric gait followed along a parameter: the hip width (from w = 0, where
// it is the planar gait with the roll decoupled, to the walker's own width), the slope or the mass
// ratio, with the multipliers of S DP at every point and each change of stability located and
// named by the kind of crossing and the mode, roll or pitch, of the multiplier that crosses.
#pragma once

#include <vector>

#include "spatial_gait.h"

namespace engine {

enum class SpatialParameter {
  Width,      // w (m)
  Slope,      // slope (rad)
  MassRatio,  // Mp / M, with M kept
};
double spatialParameterValue(const SpatialParams& params, SpatialParameter which);
SpatialParams withSpatialParameter(SpatialParams params, SpatialParameter which, double value);

struct SpatialBifurcation {
  BifurcationKind kind = BifurcationKind::PeriodDoubling;
  SpatialMode mode = SpatialMode::Pitch;  // of the multiplier that crosses the unit circle
  double value = NAN;                     // the parameter there, located to ParamTol
  bool losesStability = false;  // in the direction of travel a multiplier leaves the unit circle
  SpatialGaitResult gait;       // the gait there
};

// "period doubling of the roll mode", "fold of the pitch mode", "Neimark-Sacker of the roll
// mode", ...
const char* bifurcationName(BifurcationKind kind, SpatialMode mode);

struct SpatialContinuationResult {
  Status status = Status::BadInput;  // Ok when the whole range was followed
  const char* detail = "";
  std::vector<double> values;                    // parameter values reached, in order of travel
  std::vector<SpatialGaitResult> points;         // the gait at each value
  std::vector<SpatialBifurcation> bifurcations;  // every change of stability, in order of travel
  int evaluations = 0;                           // gait solves spent
  SolverStats stats;
};

// Pseudo-arclength continuation from `from` to `to` in steps of at most |stepSize| (at least
// MinStep), through folds, the last step landing on `to` exactly; the points are the steps taken
// (with OnRange, the gaits at the range's values). Between neighbouring points the signs of
// det(A + I), det(A - I) and prod_{i<j}(λi λj - 1), A = S DP, locate every multiplier crossing
// -1, +1 (a fold) and every complex pair crossing the unit circle by bracketing root finding on
// the arclength, to ParamTol. A branch that cannot be followed at the smallest step ends there
// (NotFound, with why).
SpatialContinuationResult continueSpatialGait(const SpatialParams& params,
                                              const SpatialReduced& guess, SpatialParameter which,
                                              double from, double to, double stepSize,
                                              const Settings& settings,
                                              const Progress& progress = {});

}  // namespace engine
