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
  // Another multiplier lies outside the unit circle there: the gait is unstable on both sides,
  // and the largest of the others (its mode and |λ|) says by how much
  bool staysUnstable = false;
  SpatialMode largestMode = SpatialMode::Pitch;
  double largest = NAN;
  SpatialGaitResult gait;  // the gait there
};

// "period doubling of the roll mode", "fold of the pitch mode", "Neimark-Sacker of the mixed
// mode", ...
const char* bifurcationName(BifurcationKind kind, SpatialMode mode);

// What the crossing does to the gait: "loses stability" or "gains stability" where its stability
// changes; on a gait unstable on both sides what crosses and what keeps it unstable, "a pitch
// multiplier passes -1 (the gait stays unstable: roll |λ| 11.8)". Into a buffer of at least 100
// characters.
const char* directionText(const SpatialBifurcation& b, char* buffer, std::size_t size);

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
// The first gait's modes are read from the shares of its eigenvectors; along the branch each
// multiplier keeps the mode of the one it continues (matched to the previous gait's multipliers),
// so a mode whose share drifts keeps its name, and a complex pair born of a roll and a pitch
// multiplier is mixed.
SpatialContinuationResult continueSpatialGait(const SpatialParams& params,
                                              const SpatialReduced& guess, SpatialParameter which,
                                              double from, double to, double stepSize,
                                              const Settings& settings,
                                              const Progress& progress = {});

// The spatial gait without a guess: the long-step planar gait of the same legs (L = l) on the same
// ramp, followed out in w from 0 to the walker's width in steps of 0.01 m (the branch's last
// point). The long step (PlanarGaitBranch: no real eigenvalue above +1) is taken from make walk's
// guess scaled to the legs' pace sqrt(g / l) where that reaches it; else the legs' own gait
// (findOwnGait: followed from make walk's legs along Mp/M and the slope); else from a
// few other guesses; the short step only when no long step is found. fromPlanar, planarBranch
// and planarPeriod say which. NotFound with "no planar gait of these legs on this slope to start
// from" when neither is found; NotFound with its own detail when the gait is lost on the way out.
SpatialGaitResult findSpatialGaitFromPlanar(const SpatialParams& params, const Settings& settings,
                                            const Progress& progress = {});

inline constexpr const char* kNoPlanarStart =
    "no planar gait of these legs on this slope to start from";

}  // namespace engine
