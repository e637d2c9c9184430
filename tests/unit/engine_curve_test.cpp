// SPDX-License-Identifier: BSD-3-Clause
// Curves of bifurcations in two parameters by arclength: along the leg length the period
// doubling stays at one slope (the passive walker's gaits scale with L), fold and Neimark-Sacker
// curves hold their multipliers on the boundary, a curve that turns in its second parameter comes
// back onto the other doubling of the one-parameter branch, a Neimark-Sacker curve ends at its
// 1:2 resonance, and every curve ends exactly on its range's end, in steps no longer than the
// user's; the same analysis follows the spatial walker's curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <variant>

#include "curve_analysis.h"
#include "engine.h"
#include "planar_ab_walker.h"
#include "walker_description.h"

namespace {

using engine::BifurcationKind;
using engine::BoundaryResult;
using engine::Parameter;
using engine::PlanarABVariable;
using engine::Reduced;
using engine::Settings;
using engine::Status;

constexpr double kDegree = M_PI / 180;
const Reduced kGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};

PlanarABParams withMass(double a) {
  PlanarABParams p;
  p.a = a;
  return p;
}

// How far the gait is from its kind's boundary: the real multiplier nearest +1 (fold) or -1
// (period doubling) from it, or a complex pair's modulus from 1 (Neimark-Sacker).
double offBoundary(const engine::FixedPointResult& gait, BifurcationKind kind) {
  const double target = kind == BifurcationKind::Fold ? 1 : -1;
  double best = HUGE_VAL;
  for (const auto& e : gait.eigenvalues) {
    if (kind == BifurcationKind::NeimarkSacker) {
      if (e.imag() != 0) best = std::fmin(best, std::fabs(std::abs(e) - 1));
    } else if (e.imag() == 0) {
      best = std::fmin(best, std::fabs(e.real() - target));
    }
  }
  return best;
}

// the parameters by their index in Parameter and PlanarABVariable
const int kSlope = 0, kMassRatio = 1, kLength = 2, kMassPosition = 3;

// The curve in (first, second) of a walker and, at a value of the second, the one-parameter
// bifurcations of the kind over the first range.
struct Case {
  const char* what;
  std::variant<PlanarParams, PlanarABParams> walker;
  BifurcationKind kind;
  int first, second;  // Parameter or PlanarABVariable, by the walker
  double firstFrom, firstTo, firstStep, from, to, step;
  double end;  // the second's value where the curve ends
};

BoundaryResult curveOf(const Case& c, const Settings& settings = {}) {
  if (const auto* p = std::get_if<PlanarParams>(&c.walker))
    return engine::followBifurcationCurve(*p, kGait, c.kind, Parameter(c.first), c.firstFrom,
                                          c.firstTo, c.firstStep, Parameter(c.second), c.from, c.to,
                                          c.step, settings);
  return engine::followBifurcationCurve(
      std::get<PlanarABParams>(c.walker), kGait, c.kind, PlanarABVariable(c.first), c.firstFrom,
      c.firstTo, c.firstStep, PlanarABVariable(c.second), c.from, c.to, c.step, settings);
}

std::vector<double> oneParameter(const Case& c, double second) {
  engine::ContinuationResult branch;
  // the guess at L = 1 scaled to this leg length (the rates as 1/sqrt(L))
  Reduced guess = kGait;
  if (c.second == kLength)
    for (int i = 1; i < 3; ++i) guess[i] /= std::sqrt(second);
  if (const auto* p = std::get_if<PlanarParams>(&c.walker)) {
    branch = engine::continueGait(engine::withParameter(*p, Parameter(c.second), second), guess,
                                  Parameter(c.first), c.firstFrom, c.firstTo, c.firstStep / 4,
                                  Settings{});
  } else {
    branch = engine::continueGait(
        engine::PlanarABWalker::withValue(std::get<PlanarABParams>(c.walker),
                                          PlanarABVariable(c.second), second),
        guess, PlanarABVariable(c.first), c.firstFrom, c.firstTo, c.firstStep / 4, Settings{});
  }
  std::vector<double> values;
  for (const auto& b : branch.bifurcations)
    if (b.kind == c.kind) values.push_back(b.value);
  return values;
}

const Case kCases[] = {
    {"doubling over Mp/M", PlanarParams{}, BifurcationKind::PeriodDoubling, kSlope, kMassRatio,
     3 * kDegree, 5 * kDegree, 0.25 * kDegree, 2, 2.6, 0.2, 2.6},
    {"doubling over L", PlanarParams{}, BifurcationKind::PeriodDoubling, kSlope, kLength,
     3 * kDegree, 5 * kDegree, 0.25 * kDegree, 0.8, 2, 0.2, 2},
    {"fold over a/L", withMass(0.9), BifurcationKind::Fold, kSlope, kMassPosition, 0.0524, 0.3,
     0.002, 0.9, 0.95, 0.01, 0.95},
    // past the fold's slope at a/L = 0.9 a complex pair leaves the circle, a little below it
    {"Neimark-Sacker over a/L", withMass(0.9), BifurcationKind::NeimarkSacker, kSlope,
     kMassPosition, 0.0524, 0.3, 0.002, 0.9, 0.95, 0.01, 0.95},
    // the doubling's slope rises with a/L until the curve turns near a/L = 0.896 and comes back
    // to a/L = 0.8 on the branch's second doubling
    {"doubling over a/L, turning", withMass(0.8), BifurcationKind::PeriodDoubling, kSlope,
     kMassPosition, 0.0524, 0.34, 0.005, 0.8, 0.99, 0.02, 0.8},
};

// Each curve: every point a gait with its multiplier on the boundary, steps in the second
// parameter no longer than the user's, the start and the end exactly on the range's values, and
// the end where the one-parameter search finds the bifurcation.
TEST(EngineCurve, EveryCurveHoldsItsMultiplierAndEndsOnTheOneParameterBifurcation) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const BoundaryResult b = curveOf(c);
    ASSERT_EQ(b.status, Status::Ok) << b.detail;
    EXPECT_EQ(b.kind, c.kind);
    ASSERT_GE(b.points.size(), 3u);
    EXPECT_EQ(b.points.front().second, c.from);
    EXPECT_EQ(b.points.back().second, c.end);
    for (std::size_t k = 0; k < b.points.size(); ++k) {
      const auto& p = b.points[k];
      ASSERT_EQ(p.status, Status::Ok) << k;
      EXPECT_LT(offBoundary(p.gait, c.kind), 1e-6) << k;
      EXPECT_LE(p.second, std::max(c.from, c.to));
      EXPECT_GE(p.second, std::min(c.from, c.to));
      if (k > 0) {
        EXPECT_LE(std::fabs(p.second - b.points[k - 1].second), c.step * (1 + 1e-12));
      }
    }
    for (const auto& [at, point] :
         {std::pair{c.from, b.points.front()}, {c.end, b.points.back()}}) {
      const std::vector<double> found = oneParameter(c, at);
      ASSERT_FALSE(found.empty()) << at;
      double nearest = HUGE_VAL;
      for (double v : found) nearest = std::fmin(nearest, std::fabs(v - point.first));
      EXPECT_LT(nearest, 1e-8) << "at " << at << ": " << point.first;
    }
  }
}

// The passive walker's gaits scale with L: the same angles at every leg length, the rates as
// 1/sqrt(L). So the doubling boundary in L is flat in the slope, and its gaits are one gait.
TEST(EngineCurve, TheDoublingBoundaryInLegLengthIsFlatAndItsGaitsScale) {
  const BoundaryResult b = curveOf(kCases[1]);
  ASSERT_EQ(b.status, Status::Ok) << b.detail;
  const auto& start = b.points.front();
  for (const auto& p : b.points) {
    EXPECT_NEAR(p.first, start.first, 1e-9) << "L " << p.second;
    EXPECT_NEAR(p.gait.x[0], start.gait.x[0], 1e-9) << "L " << p.second;
    for (int i = 1; i < 3; ++i)
      EXPECT_NEAR(p.gait.x[i] * std::sqrt(p.second / start.second), start.gait.x[i], 1e-9)
          << "L " << p.second;
    EXPECT_NEAR(p.gait.period * std::sqrt(start.second / p.second), start.gait.period, 1e-9);
  }
}

// A curve that turns: its second parameter rises past both ends' values, then falls back to the
// start of its range, where it ends (a point exactly there).
TEST(EngineCurve, ACurveTurnsInItsSecondParameter) {
  const BoundaryResult b = curveOf(kCases[4]);
  ASSERT_EQ(b.status, Status::Ok) << b.detail;
  const auto top = std::max_element(b.points.begin(), b.points.end(),
                                    [](auto& u, auto& v) { return u.second < v.second; });
  EXPECT_GT(top->second, 0.85);
  EXPECT_LT(top->second, 0.99);
  EXPECT_TRUE(std::is_sorted(b.points.begin(), top + 1,
                             [](auto& u, auto& v) { return u.second < v.second; }));
  EXPECT_TRUE(
      std::is_sorted(top, b.points.end(), [](auto& u, auto& v) { return u.second > v.second; }));
  // the slope rises all along: the curve turns in a/L, not in the slope
  EXPECT_TRUE(std::is_sorted(b.points.begin(), b.points.end(),
                             [](auto& u, auto& v) { return u.first < v.first; }));
}

// Followed down in a/L, the Neimark-Sacker curve meets the period-doubling one where its pair of
// multipliers reaches -1 together (a 1:2 resonance) and turns real: the curve ends there.
TEST(EngineCurve, TheNeimarkSackerCurveEndsWhereItsPairMeetsMinusOne) {
  Case down = kCases[3];
  down.to = 0.8;
  const BoundaryResult b = curveOf(down);
  EXPECT_EQ(b.status, Status::NotFound);
  EXPECT_STREQ(b.detail, "the Neimark-Sacker curve ends: its pair of multipliers turns real");
  ASSERT_GE(b.points.size(), 3u);
  const auto& end = b.points.back();
  EXPECT_GT(end.second, 0.8);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(std::real(end.gait.eigenvalues[i]), -1, 1e-3) << i;
}

// The same analysis on the spatial walker's description: from the period doubling and the fold
// its gait meets along the hip width at 3 degrees, the curves over the slope hold their
// multiplier at -1 or +1, and the doubling curve ends where a continuation in w at the last slope
// finds the doubling.
TEST(EngineCurve, TheSpatialWalkersCurvesHoldTheirMultipliers) {
  using engine::SpatialParameter;
  using engine::SpatialWalker;
  const double slope = 3 * kDegree;
  const auto walker = [](double s) { return engine::SpatialParams{5, 10, 9.81, 1, s, 0.1}; };
  const engine::SpatialReduced fromPlanar{0, kGait[0], 0, kGait[1], kGait[2] - kGait[1]};
  engine::SpatialParams narrow = walker(slope);
  narrow.w = 0;
  const auto toWidth = engine::continueSpatialGait(narrow, fromPlanar, SpatialParameter::Width, 0,
                                                   0.1, 0.02, Settings{});
  ASSERT_EQ(toWidth.status, Status::Ok);
  const auto along = [&](double s) {
    return engine::continueSpatialGait(walker(s), toWidth.points.back().x, SpatialParameter::Width,
                                       0.1, 0.45, 0.01, Settings{});
  };
  const auto branch = along(slope);
  // the doubling and the fold in w (past the fold the branch runs back to a Neimark-Sacker point)
  ASSERT_GE(branch.bifurcations.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& b = branch.bifurcations[i];
    SCOPED_TRACE(engine::bifurcationText(b.kind));
    engine::SolverStats stats;
    const auto curve = engine::detail::followCurve<SpatialWalker>(
        walker(slope), b.kind, SpatialParameter::Width, 0.01, SpatialParameter::Slope, b.gait.x,
        b.value, slope, 0.07, 0.005, Settings{}, stats, {});
    ASSERT_EQ(curve.status, Status::Ok) << curve.detail;
    ASSERT_GE(curve.points.size(), 3u);
    EXPECT_EQ(curve.points.back().second, 0.07);
    const std::complex<double> at = b.kind == BifurcationKind::Fold ? 1.0 : -1.0;
    for (const auto& p : curve.points) {
      double nearest = HUGE_VAL;
      for (const auto& m : p.gait.multipliers) nearest = std::fmin(nearest, std::abs(m.value - at));
      EXPECT_LT(nearest, 1e-6) << "slope " << p.second;
    }
    if (b.kind != BifurcationKind::PeriodDoubling) continue;
    const auto there = along(0.07);
    ASSERT_FALSE(there.bifurcations.empty());
    EXPECT_EQ(there.bifurcations.front().kind, BifurcationKind::PeriodDoubling);
    EXPECT_NEAR(there.bifurcations.front().value, curve.points.back().first, 1e-8);
  }
}

// No bifurcation of the kind along the first range: the curve has no start, and says why.
TEST(EngineCurve, WithoutAStartTheCurveSaysWhy) {
  const struct {
    BifurcationKind kind;
    double from, to;
    const char* detail;
  } cases[] = {
      {BifurcationKind::PeriodDoubling, 3, 4, "no eigenvalue reaches -1 in the range"},
      {BifurcationKind::PeriodDoubling, 5, 6,
       "an eigenvalue is already below -1 at the start of the range"},
      {BifurcationKind::Fold, 3, 4, "no eigenvalue reaches +1 in the range"},
      {BifurcationKind::NeimarkSacker, 3, 4,
       "no complex pair reaches the unit circle in the range"},
  };
  for (const auto& c : cases) {
    const BoundaryResult b = engine::followBifurcationCurve(
        PlanarParams{}, kGait, c.kind, Parameter::Slope, c.from * kDegree, c.to * kDegree,
        0.25 * kDegree, Parameter::MassRatio, 2, 2.4, 0.2, Settings{});
    EXPECT_EQ(b.status, Status::NotFound) << c.detail;
    EXPECT_STREQ(b.detail, c.detail);
    ASSERT_EQ(b.points.size(), 1u);
    EXPECT_EQ(b.points[0].second, 2);
    EXPECT_TRUE(std::isnan(b.points[0].first));
  }
}

}  // namespace
