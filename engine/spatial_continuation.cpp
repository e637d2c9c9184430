// SPDX-License-Identifier: BSD-3-Clause
// The spatial gait followed along a parameter (the continuation of gait_analysis.h for the
// spatial walker), its changes of stability named by the mode of the multiplier that crosses.
#include "spatial_continuation.h"

#include <cmath>

#include "gait_analysis.h"

namespace engine {

namespace {

int complexOutside(const SpatialGaitResult& gait) {
  int count = 0;
  for (const SpatialMultiplier& m : gait.multipliers)
    count += m.value.imag() != 0 && std::abs(m.value) > 1;
  return count;
}

// The multiplier that sits on the boundary of this kind: the one nearest -1, +1, or the complex
// one nearest the unit circle; null when there is none of that kind.
const SpatialMultiplier* crossing(const SpatialGaitResult& gait, BifurcationKind kind) {
  const SpatialMultiplier* best = nullptr;
  double nearest = HUGE_VAL;
  for (const SpatialMultiplier& m : gait.multipliers) {
    double d = HUGE_VAL;
    if (kind == BifurcationKind::PeriodDoubling) d = std::abs(m.value + 1.0);
    if (kind == BifurcationKind::Fold) d = std::abs(m.value - 1.0);
    if (kind == BifurcationKind::NeimarkSacker && m.value.imag() != 0)
      d = std::fabs(std::abs(m.value) - 1);
    if (d < nearest) {
      nearest = d;
      best = &m;
    }
  }
  return best;
}

}  // namespace

// The test function for a complex pair also vanishes where two real multipliers have product 1,
// as the roll pair does at w = 0, where the roll is conservative: no boundary, and not located.
bool SpatialWalker::worthLocating(BifurcationKind kind, const GaitResult& before,
                                  const GaitResult& after) {
  return kind != BifurcationKind::NeimarkSacker || complexOutside(before) != complexOutside(after);
}

bool SpatialWalker::readCrossing(BifurcationKind kind, BifurcationResult& found) {
  const SpatialMultiplier* m = crossing(found.gait, kind);
  if (m == nullptr) return false;
  if (kind == BifurcationKind::NeimarkSacker && !(std::fabs(std::abs(m->value) - 1) < 1e-4))
    return false;
  found.mode = m->mode;
  return true;
}

// The multiplier that reaches +1 comes from inside the circle or from outside it; at the located
// end it sits at +1 to within the location's accuracy, on either side.
bool SpatialWalker::readEnd(const GaitResult& start, const GaitResult& end,
                            BifurcationResult& found) {
  const SpatialMultiplier* approaching = crossing(start, BifurcationKind::Fold);
  const bool fromInside = approaching != nullptr && std::abs(approaching->value) < 1;
  const SpatialMultiplier* m = crossing(end, BifurcationKind::Fold);
  if (m == nullptr || m->value.imag() != 0 || !(std::abs(m->value - 1.0) < 0.05)) return false;
  found.kind = BifurcationKind::Fold;
  found.mode = m->mode;
  // past the fold the branch turns back as the other gait, with this multiplier across +1
  found.losesStability = fromInside;
  return true;
}

double spatialParameterValue(const SpatialParams& params, SpatialParameter which) {
  switch (which) {
    case SpatialParameter::Width:
      return params.w;
    case SpatialParameter::Slope:
      return params.slope;
    case SpatialParameter::MassRatio:
      return params.Mp / params.M;
  }
  return NAN;
}

SpatialParams withSpatialParameter(SpatialParams params, SpatialParameter which, double value) {
  switch (which) {
    case SpatialParameter::Width:
      params.w = value;
      break;
    case SpatialParameter::Slope:
      params.slope = value;
      break;
    case SpatialParameter::MassRatio:
      params.Mp = value * params.M;
      break;
  }
  return params;
}

const char* bifurcationName(BifurcationKind kind, SpatialMode mode) {
  const bool roll = mode == SpatialMode::Roll;
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      return roll ? "period doubling of the roll mode" : "period doubling of the pitch mode";
    case BifurcationKind::Fold:
      return roll ? "fold of the roll mode" : "fold of the pitch mode";
    case BifurcationKind::NeimarkSacker:
      return roll ? "Neimark-Sacker of the roll mode" : "Neimark-Sacker of the pitch mode";
  }
  return "";
}

SpatialContinuationResult continueSpatialGait(const SpatialParams& params,
                                              const SpatialReduced& guess, SpatialParameter which,
                                              double from, double to, double stepSize,
                                              const Settings& settings, const Progress& progress) {
  return detail::checkedBranch<SpatialWalker>(params, guess, which, from, to, stepSize, settings,
                                              false, progress);
}

}  // namespace engine
