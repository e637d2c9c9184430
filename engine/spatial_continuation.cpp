// SPDX-License-Identifier: BSD-3-Clause
// The spatial gait followed along a parameter (the continuation of gait_analysis.h for the
// spatial walker), its changes of stability named by the mode of the multiplier that crosses.
#include "spatial_continuation.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "gait_analysis.h"
#include "spatial_internal.h"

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

// The mode of the crossing multiplier read again from the gait's carried modes, and whether the
// gait stays unstable there: the largest multiplier but the crossing one (and its conjugate).
void readModes(SpatialBifurcation& b) {
  const SpatialMultiplier* m = crossing(b.gait, b.kind);
  if (m == nullptr) return;
  b.mode = m->mode;
  const std::size_t i = static_cast<std::size_t>(m - b.gait.multipliers.data());
  const std::size_t j = conjugateOf(b.gait, i);
  b.largest = 0;
  for (std::size_t k = 0; k < kSpatialReduced; ++k) {
    if (k == i || k == j) continue;
    const SpatialMultiplier& other = b.gait.multipliers[k];
    if (std::abs(other.value) > b.largest) {
      b.largest = std::abs(other.value);
      b.largestMode = other.mode;
    }
  }
  b.staysUnstable = b.largest > 1;
}

// The modes carried along the branch from its first gait, and each crossing's from the gait
// before it in the direction of travel.
void carryAlong(SpatialContinuationResult& r, double from, double to) {
  for (std::size_t k = 1; k < r.points.size(); ++k) carryModes(r.points[k - 1], r.points[k]);
  const double travel = to >= from ? 1 : -1;
  for (SpatialBifurcation& b : r.bifurcations) {
    std::size_t before = 0;
    for (std::size_t k = 0; k < r.values.size() && k < r.points.size(); ++k)
      if ((r.values[k] - b.value) * travel <= 0) before = k;
    if (before < r.points.size()) carryModes(r.points[before], b.gait);
    readModes(b);
  }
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
  static const char* const names[3][3] = {
      {"period doubling of the pitch mode", "period doubling of the roll mode",
       "period doubling of the mixed mode"},
      {"fold of the pitch mode", "fold of the roll mode", "fold of the mixed mode"},
      {"Neimark-Sacker of the pitch mode", "Neimark-Sacker of the roll mode",
       "Neimark-Sacker of the mixed mode"}};
  const int m = mode == SpatialMode::Pitch ? 0 : mode == SpatialMode::Roll ? 1 : 2;
  switch (kind) {
    case BifurcationKind::PeriodDoubling:
      return names[0][m];
    case BifurcationKind::Fold:
      return names[1][m];
    case BifurcationKind::NeimarkSacker:
      return names[2][m];
  }
  return "";
}

const char* directionText(const SpatialBifurcation& b, char* buffer, std::size_t size) {
  if (!b.staysUnstable) return b.losesStability ? "loses stability" : "gains stability";
  const char* crosses = b.kind == BifurcationKind::PeriodDoubling ? "multiplier passes -1"
                        : b.kind == BifurcationKind::Fold         ? "multiplier passes +1"
                                                                  : "pair crosses the unit circle";
  std::snprintf(buffer, size, "a %s %s (the gait stays unstable: %s |\u03bb| %.3g)",
                modeText(b.mode), crosses, modeText(b.largestMode), b.largest);
  return buffer;
}

SpatialContinuationResult continueSpatialGait(const SpatialParams& params,
                                              const SpatialReduced& guess, SpatialParameter which,
                                              double from, double to, double stepSize,
                                              const Settings& settings, const Progress& progress) {
  SpatialContinuationResult r = detail::checkedBranch<SpatialWalker>(
      params, guess, which, from, to, stepSize, settings, false, progress);
  carryAlong(r, from, to);
  return r;
}

namespace {

// make walk's planar gait at L = 1 m and g = 9.81 m/s^2 (Mp/M = 2 on 3 degrees), then others
// about it, in units of the legs' pace sqrt(g / l) / sqrt(9.81 / 1 m) (a walker of other legs
// swings at its own pace)
constexpr Reduced kPlanarGuesses[] = {
    {-0.27, 1.09, 0.38}, {-0.25, 1.14, 0.14}, {-0.2, 0.9, 0.2}, {-0.3, 1.2, 0.6}};

// The planar gait of these legs from a guess in units of their pace: named, or not Ok.
FixedPointResult planarFrom(const PlanarParams& legs, const Reduced& u, double pace,
                            const Settings& settings, SolverStats& stats) {
  FixedPointResult f = findFixedPoint(legs, {u[0], u[1] * pace, u[2] * pace}, settings);
  accumulate(stats, f.stats);
  if (f.status == Status::Ok && f.branch == PlanarGaitBranch::Unnamed) f.status = Status::NotFound;
  return f;
}

}  // namespace

SpatialGaitResult findSpatialGaitFromPlanar(const SpatialParams& params, const Settings& settings,
                                            const Progress& progress) {
  return detail::guarded<SpatialGaitResult>("internal failure of the gait search", [&] {
    SpatialGaitResult g = SpatialWalker::emptyGait();
    if (const char* bad = detail::checkSpatialInput(params, settings)) {
      g.detail = bad;
      return g;
    }
    PlanarParams legs;
    legs.M = params.M;
    legs.Mp = params.Mp;
    legs.g = params.g;
    legs.L = params.l;
    legs.alpha = 0;
    legs.slope = params.slope;
    const double pace = std::sqrt(params.g / params.l / 9.81);
    SolverStats stats;
    // make walk's guess, then the long step followed from make walk's legs, then other guesses;
    // the short step only when no long step is found
    FixedPointResult start = planarFrom(legs, kPlanarGuesses[0], pace, settings, stats);
    const Status firstStatus = start.status;
    if (start.status != Status::Ok || start.branch != PlanarGaitBranch::LongStep) {
      // the legs' own gait, followed from make walk's (findOwnGait)
      const OwnGaitResult own = findOwnGait(legs, settings);
      accumulate(stats, own.gait.stats);
      if (own.gait.status == Status::Ok && own.gait.branch == PlanarGaitBranch::LongStep)
        start = own.gait;
    }
    for (std::size_t k = 1; k < std::size(kPlanarGuesses); ++k) {
      if (start.status == Status::Ok && start.branch == PlanarGaitBranch::LongStep) break;
      const FixedPointResult f = planarFrom(legs, kPlanarGuesses[k], pace, settings, stats);
      if (f.status == Status::Ok &&
          (start.status != Status::Ok || f.branch == PlanarGaitBranch::LongStep))
        start = f;
    }
    if (start.status != Status::Ok) {
      g.status = firstStatus == Status::Ok ? Status::NotFound : firstStatus;
      g.detail = kNoPlanarStart;
      g.stats = stats;
      g.fromPlanar = true;
      return g;
    }
    const Reduced& x = start.x;
    const SpatialReduced guess = {0, x[0], 0, x[1], x[2] - x[1]};
    if (params.w == 0) {
      g = findSpatialGait(params, guess, settings, progress);
      accumulate(stats, g.stats);
    } else {
      const SpatialContinuationResult c = continueSpatialGait(
          params, guess, SpatialParameter::Width, 0, params.w, 0.01, settings, progress);
      accumulate(stats, c.stats);
      if (c.status == Status::Ok && !c.points.empty() && c.values.back() == params.w) {
        // the branch's corrector stops once within NewtonTol; Newton at w from its last point
        // takes the gait on to the integration's accuracy, and the modes carry over
        Settings polish = settings;
        polish.NewtonTol = settings.NewtonTol / 100;
        g = findSpatialGait(params, c.points.back().x, polish, progress);
        accumulate(stats, g.stats);
        if (g.status == Status::Ok)
          carryModes(c.points.back(), g);
        else
          g = c.points.back();
      } else {
        g.status = c.status == Status::Ok ? Status::NotFound : c.status;
        g.detail = c.status == Status::Cancelled ? c.detail
                                                 : "the gait was lost following w out from the "
                                                   "planar gait of the same legs";
        if (!c.points.empty()) g.x = c.points.back().x;
      }
    }
    g.stats = stats;
    g.fromPlanar = true;
    g.planarBranch = start.branch;
    g.planarPeriod = start.period;
    return g;
  });
}

}  // namespace engine
