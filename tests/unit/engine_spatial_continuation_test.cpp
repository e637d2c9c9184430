// SPDX-License-Identifier: BSD-3-Clause
// The spatial gait followed in w from the planar gait, in the slope and in the hip width beyond
// the walker's own: the branch meets the gait found directly, the mirrored walker walks the mirror
// branch, and every change of stability is located where its multiplier sits on the unit circle
// and named by its kind and mode. The gait without a guess from the long-step planar gait, the
// modes' names along a branch, and the crossings of a gait that stays unstable.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "engine.h"
#include "spatial_continuation.h"

namespace {

using engine::BifurcationKind;
using engine::Settings;
using engine::SpatialContinuationResult;
using engine::SpatialGaitResult;
using engine::SpatialParameter;
using engine::SpatialParams;
using engine::SpatialReduced;
using engine::Status;

const double kSlope = 3 * M_PI / 180;

SpatialParams walkerOfWidth(double w) { return {5, 10, 9.81, 1, kSlope, w}; }

// the planar walker's 3-degree gait as the spatial walker's reduced state at w = 0
const SpatialReduced kFromPlanar{0, -0.271028680498840, 0, 1.092383589884323,
                                 0.377373948908717 - 1.092383589884323};

void print(const SpatialContinuationResult& c) {
  for (std::size_t k = 0; k < c.points.size(); k += 5) {
    std::printf("  %.4f:", c.values[k]);
    for (const auto& m : c.points[k].multipliers)
      std::printf(" %s %+.4f%+.4fi", engine::modeText(m.mode), m.value.real(), m.value.imag());
    std::printf("\n");
  }
  for (const auto& b : c.bifurcations)
    std::printf("  %s at %.9f (%s)\n", engine::bifurcationName(b.kind, b.mode), b.value,
                b.losesStability ? "loses stability" : "gains stability");
}

// The gaits at the range's values (OnRange), w and -w alike.
TEST(SpatialContinuation, TheBranchInWidthMeetsTheGaitFoundDirectlyAndMirrorsItself) {
  Settings settings;
  settings.OnRange = true;
  const SpatialContinuationResult up = engine::continueSpatialGait(
      walkerOfWidth(0), kFromPlanar, SpatialParameter::Width, 0, 0.05, 0.01, settings);
  const SpatialContinuationResult down = engine::continueSpatialGait(
      walkerOfWidth(0), kFromPlanar, SpatialParameter::Width, 0, -0.05, 0.01, settings);
  print(up);
  ASSERT_EQ(up.status, Status::Ok) << up.detail;
  ASSERT_EQ(down.status, Status::Ok) << down.detail;
  ASSERT_EQ(up.points.size(), 6u);
  ASSERT_EQ(down.points.size(), 6u);

  const SpatialGaitResult direct = engine::findSpatialGait(walkerOfWidth(0.05), kFromPlanar, {});
  ASSERT_EQ(direct.status, Status::Ok) << direct.detail;
  const SpatialGaitResult& end = up.points.back();
  EXPECT_DOUBLE_EQ(up.values.back(), 0.05);
  for (int i = 0; i < engine::kSpatialReduced; ++i) {
    EXPECT_NEAR(end.x[i], direct.x[i], 1e-9) << "element " << i;
    EXPECT_LT(std::abs(end.multipliers[i].value - direct.multipliers[i].value), 1e-6);
  }

  // w = 0: the roll is conservative (an inverted pendulum whose rate the symmetric heel strike
  // passes on), so its two multipliers are reciprocal
  std::complex<double> rollProduct = 1;
  for (const auto& m : up.points.front().multipliers)
    if (m.mode == engine::SpatialMode::Roll) rollProduct *= m.value;
  EXPECT_LT(std::abs(rollProduct - 1.0), 1e-6) << rollProduct;

  for (std::size_t k = 0; k < up.points.size(); ++k) {
    // the walker of width -w walks the mirror image: roll negated, the same multipliers
    const SpatialGaitResult& a = up.points[k];
    const SpatialGaitResult& b = down.points[k];
    const SpatialReduced image = engine::mirrorSpatial(a.x);
    for (int i = 0; i < engine::kSpatialReduced; ++i) {
      EXPECT_NEAR(b.x[i], image[i], 1e-9) << "w = " << up.values[k] << ", element " << i;
      EXPECT_LT(std::abs(a.multipliers[i].value - b.multipliers[i].value), 1e-6);
    }
    // passively the roll grows tenfold a step all along: no change of stability
    EXPECT_GT(a.rollRadius, 12);
    EXPECT_LT(a.pitchRadius, 1);
    EXPECT_FALSE(a.stable);
  }
  EXPECT_TRUE(up.bifurcations.empty());
  EXPECT_TRUE(down.bifurcations.empty());
}

TEST(SpatialContinuation, EveryChangeOfStabilityIsLocatedAndNamed) {
  // the gait of the walker of width 0.1 on 3 degrees, followed in w from 0
  const SpatialContinuationResult toWidth = engine::continueSpatialGait(
      walkerOfWidth(0), kFromPlanar, SpatialParameter::Width, 0, 0.1, 0.02, Settings{});
  ASSERT_EQ(toWidth.status, Status::Ok);
  const SpatialReduced gait = toWidth.points.back().x;

  struct Found {
    BifurcationKind kind;
    const char* name;
    double value;  // located to ParamTol; compared to 1e-6
    bool losesStability;
  };
  struct Case {
    const char* what;
    SpatialParameter which;
    double from, to, step;
    Status status;
    std::vector<Found> found;
  };
  const Case cases[] = {
      {"slope",
       SpatialParameter::Slope,
       kSlope,
       0.1,
       0.005,
       Status::Ok,
       {{BifurcationKind::PeriodDoubling, "period doubling of the pitch mode", 0.0760541, true}}},
      {"hip width",
       SpatialParameter::Width,
       0.1,
       0.45,
       0.01,
       // the roll multiplier stable at w = 0, its share in roll fallen to 0.1 by w = 0.3; past the
       // fold the branch runs back, gains stability where a pitch and a roll multiplier, merged
       // into a mixed pair, cross the unit circle, and is lost near w = 0.395, where the step map's
       // Newton iterations stall too
       Status::NotFound,
       {{BifurcationKind::PeriodDoubling, "period doubling of the roll mode", 0.3158980, true},
        {BifurcationKind::Fold, "fold of the pitch mode", 0.4348978, true},
        {BifurcationKind::NeimarkSacker, "Neimark-Sacker of the mixed mode", 0.4295553, false}}},
      {"mass ratio", SpatialParameter::MassRatio, 2, 6, 0.5, Status::Ok, {}},
  };
  for (const Case& c : cases) {
    const SpatialContinuationResult r = engine::continueSpatialGait(
        walkerOfWidth(0.1), gait, c.which, c.from, c.to, c.step, Settings{});
    std::printf("%s:\n", c.what);
    print(r);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.detail;
    ASSERT_EQ(r.bifurcations.size(), c.found.size()) << c.what;
    for (std::size_t k = 0; k < c.found.size(); ++k) {
      const engine::SpatialBifurcation& b = r.bifurcations[k];
      const Found& f = c.found[k];
      EXPECT_EQ(b.kind, f.kind) << c.what;
      EXPECT_EQ(std::string(engine::bifurcationName(b.kind, b.mode)), f.name) << c.what;
      EXPECT_NEAR(b.value, f.value, 1e-6) << c.what;
      EXPECT_EQ(b.losesStability, f.losesStability) << c.what;
      // there a multiplier sits on the unit circle: at -1 for a doubling, +1 for a fold, a complex
      // pair on it for a Neimark-Sacker crossing
      const std::complex<double> at = f.kind == BifurcationKind::PeriodDoubling ? -1.0 : 1.0;
      double nearest = HUGE_VAL;
      for (const auto& m : b.gait.multipliers)
        nearest = std::fmin(
            nearest, f.kind == BifurcationKind::NeimarkSacker
                         ? (m.value.imag() != 0 ? std::fabs(std::abs(m.value) - 1) : HUGE_VAL)
                         : std::abs(m.value - at));
      EXPECT_LT(nearest, 1e-6) << c.what << " " << f.name;
    }
  }
}

// Past the fold of the pitch mode in the hip width (w = 0.43490) the branch turns back as the
// other gait of the same widths. The fold is located to 1e-9 (a ParamTol of 1e-12 moves it by
// less) with a multiplier at +1; at the range's values near it (OnRange) each width is passed
// twice, by two gaits of that walker, one with that multiplier inside the unit circle and one
// with it outside.
TEST(SpatialContinuation, TheBranchPassesTheFoldOfThePitchMode) {
  const SpatialReduced gait = engine::continueSpatialGait(walkerOfWidth(0), kFromPlanar,
                                                          SpatialParameter::Width, 0, 0.1, 0.02, {})
                                  .points.back()
                                  .x;
  const auto foldOf = [](const SpatialContinuationResult& r) {
    for (const auto& b : r.bifurcations)
      if (b.kind == BifurcationKind::Fold) return b;
    ADD_FAILURE() << "no fold";
    return engine::SpatialBifurcation{};
  };
  Settings tight, onRange;
  tight.ParamTol = 1e-12;
  onRange.OnRange = true;
  const auto r = engine::continueSpatialGait(walkerOfWidth(0.1), gait, SpatialParameter::Width, 0.1,
                                             0.45, 0.01, Settings{});
  const auto fold = foldOf(r);
  EXPECT_NEAR(fold.value,
              foldOf(engine::continueSpatialGait(walkerOfWidth(0.1), gait, SpatialParameter::Width,
                                                 0.1, 0.45, 0.01, tight))
                  .value,
              1e-9);
  double nearest = HUGE_VAL;
  for (const auto& m : fold.gait.multipliers) nearest = std::fmin(nearest, std::abs(m.value - 1.0));
  EXPECT_LT(nearest, 1e-6);
  // the steps rise to the fold and run back from it
  const auto top = std::max_element(r.values.begin(), r.values.end());
  EXPECT_NEAR(*top, fold.value, 1e-3);
  EXPECT_LT(r.values.back(), *top - 0.03);

  const auto grid = engine::continueSpatialGait(walkerOfWidth(0.1), gait, SpatialParameter::Width,
                                                0.1, 0.45, 0.01, onRange);
  std::vector<std::size_t> passes;
  for (std::size_t k = 0; k < grid.values.size(); ++k)
    if (std::fabs(grid.values[k] - 0.43) < 1e-12) passes.push_back(k);
  ASSERT_EQ(passes.size(), 2u);
  const auto& up = grid.points[passes[0]];
  const auto& back = grid.points[passes[1]];
  double apart = 0;
  for (int i = 0; i < engine::kSpatialReduced; ++i)
    apart = std::fmax(apart, std::fabs(up.x[i] - back.x[i]));
  EXPECT_GT(apart, 1e-3);
  for (const auto* g : {&up, &back}) {
    const auto again = engine::findSpatialGait(walkerOfWidth(0.43), g->x, {});
    ASSERT_EQ(again.status, Status::Ok);
    for (int i = 0; i < engine::kSpatialReduced; ++i) EXPECT_NEAR(again.x[i], g->x[i], 1e-9);
  }
  const auto realOutside = [](const engine::SpatialGaitResult& g) {
    int n = 0;
    for (const auto& m : g.multipliers) n += m.value.imag() == 0 && m.value.real() > 1;
    return n;
  };
  EXPECT_EQ(realOutside(back), realOutside(up) + 1);

  // a value 1e-7 short of the fold is passed twice within the step over the turning point: both
  // passes are found
  const double near = 0.4348977;
  const auto close = engine::continueSpatialGait(walkerOfWidth(0), kFromPlanar,
                                                 SpatialParameter::Width, 0, near - 0.33, 0.02, {});
  const auto straddled =
      engine::continueSpatialGait(walkerOfWidth(near - 0.33), close.points.back().x,
                                  SpatialParameter::Width, near - 0.33, 0.45, 0.01, onRange);
  const long twice = std::count_if(straddled.values.begin(), straddled.values.end(),
                                   [&](double v) { return std::fabs(v - near) < 1e-12; });
  EXPECT_EQ(twice, 2);
}

TEST(SpatialContinuation, RejectsARangeOrParameterItCannotFollow) {
  SpatialParams massless = walkerOfWidth(0.1);
  massless.M = 0;
  struct Case {
    SpatialParams params;
    SpatialParameter which;
    double from, to, step;
  };
  const Case cases[] = {{walkerOfWidth(0.1), SpatialParameter::Width, 0, 0.1, 0},
                        {massless, SpatialParameter::MassRatio, 2, 3, 0.5},
                        {walkerOfWidth(0.1), SpatialParameter::MassRatio, 2, -1, 0.5}};
  for (const Case& c : cases) {
    const SpatialContinuationResult r =
        engine::continueSpatialGait(c.params, kFromPlanar, c.which, c.from, c.to, c.step, {});
    EXPECT_EQ(r.status, Status::BadInput);
    EXPECT_STRNE(r.detail, "");
  }
}

}  // namespace

// --- the gait without a guess, the modes along a branch, the crossings of an unstable gait ------

// Light hips on long legs: the planar gait of their long step (0.7253 s) followed out in w is the
// walker's own gait; Newton straight from it at w = 0.3 lands on the gait of the short step
const SpatialParams kLightHips{6, 4, 9.81, 1.2, 4 * M_PI / 180, 0.3};

TEST(SpatialGaitFromPlanar, StartsFromTheLongStepAndFollowsTheWidthOut) {
  const Settings settings;
  const SpatialGaitResult g = engine::findSpatialGaitFromPlanar(kLightHips, settings);
  ASSERT_EQ(g.status, Status::Ok) << g.detail;
  EXPECT_NEAR(g.period, 0.7202, 1e-4);
  EXPECT_NEAR(g.rollRadius, 6.44, 0.01);
  EXPECT_TRUE(g.fromPlanar);
  EXPECT_EQ(g.planarBranch, engine::PlanarGaitBranch::LongStep);
  EXPECT_NEAR(g.planarPeriod, 0.7253, 1e-4);
  char text[96];
  EXPECT_STREQ(engine::branchText(g, kLightHips.w, text, sizeof text),
               "the long-step planar gait (period 0.7253 s) followed out in w");
  // Newton straight from the planar gait at the walker's width finds the unstable short step's
  // gait (0.5785 s, |λ| 4.76)
  const engine::PlanarParams legs{6, 4, 9.81, 1.2, 0, 4 * M_PI / 180, 0.5};
  const engine::FixedPointResult planar = engine::findFixedPoint(legs, {-0.25, 1.04, 0.13}, {});
  ASSERT_EQ(planar.branch, engine::PlanarGaitBranch::LongStep);
  const SpatialGaitResult jumped = engine::findSpatialGait(
      kLightHips, {0, planar.x[0], 0, planar.x[1], planar.x[2] - planar.x[1]}, settings);
  EXPECT_NEAR(jumped.period, 0.5785, 1e-4);
  // the branch's end is a gait of the walker itself: Newton from it stays there
  const SpatialGaitResult again = engine::findSpatialGait(kLightHips, g.x, settings);
  ASSERT_EQ(again.status, Status::Ok);
  for (int i = 0; i < engine::kSpatialReduced; ++i) EXPECT_NEAR(again.x[i], g.x[i], 1e-10);
  // level ground: no planar gait to start from
  SpatialParams level = kLightHips;
  level.slope = 0;
  const SpatialGaitResult none = engine::findSpatialGaitFromPlanar(level, settings);
  EXPECT_NE(none.status, Status::Ok);
}

// Where make walk's guess falls or reaches the short step, the start is still the long step,
// followed from make walk's legs; at w = 0 the spatial gait is that planar gait.
TEST(SpatialGaitFromPlanar, TheStartIsTheLongStepWhereMakeWalksGuessMissesIt) {
  const Settings settings;
  struct Case {
    double slopeDeg, massRatio, legLength;
  };
  for (const Case c : {Case{1, 0.25, 1}, Case{4, 0.1, 1}, Case{7, 2, 0.5}, Case{9, 8, 2}}) {
    const SpatialParams walker{5, 5 * c.massRatio, 9.81, c.legLength, c.slopeDeg * M_PI / 180, 0};
    const SpatialGaitResult g = engine::findSpatialGaitFromPlanar(walker, settings);
    ASSERT_EQ(g.status, Status::Ok)
        << c.slopeDeg << " deg, Mp/M " << c.massRatio << ": " << g.detail;
    EXPECT_EQ(g.planarBranch, engine::PlanarGaitBranch::LongStep)
        << c.slopeDeg << " deg, Mp/M " << c.massRatio;
    EXPECT_NEAR(g.period, g.planarPeriod, 1e-9);
  }
}

// Of the planar walker's two gaits on a ramp the long step is the longer in time at every slope
// and mass ratio, though not always in half angle; its branch says so from its eigenvalues.
TEST(SpatialGaitFromPlanar, ThePlanarWalkersTwoGaitsAreNamedByTheirBranch) {
  const Settings settings;
  struct Case {
    double slopeDeg, massRatio;
  };
  for (const Case c : {Case{1, 0.5}, Case{3, 2}, Case{4, 2.0 / 3}, Case{5, 0.5}, Case{6, 4}}) {
    engine::PlanarParams legs;
    legs.Mp = c.massRatio * legs.M;
    legs.slope = c.slopeDeg * M_PI / 180;
    const engine::FixedPointResult a = engine::findFixedPoint(legs, {-0.27, 1.09, 0.38}, settings);
    const engine::FixedPointResult b = engine::findFixedPoint(legs, {-0.25, 1.14, 0.14}, settings);
    const engine::FixedPointResult s = engine::findFixedPoint(legs, {-0.25, 1.28, 0.78}, settings);
    std::vector<engine::FixedPointResult> found;
    for (const auto* f : {&a, &b, &s})
      if (f->status == Status::Ok && f->branch != engine::PlanarGaitBranch::Unnamed)
        found.push_back(*f);
    ASSERT_FALSE(found.empty());
    for (const auto& f : found)
      for (const auto& h : found) {
        if (std::fabs(f.period - h.period) < 1e-6) {
          EXPECT_EQ(f.branch, h.branch);
          continue;
        }
        const bool longer = f.period > h.period;
        EXPECT_EQ(f.branch,
                  longer ? engine::PlanarGaitBranch::LongStep : engine::PlanarGaitBranch::ShortStep)
            << c.slopeDeg << " deg, Mp/M " << c.massRatio << ": " << f.period << " s against "
            << h.period << " s";
      }
  }
}

// Along w the roll mode that is stable at w = 0 (about -0.08) stays roll while the width couples
// it to the pitch and its eigenvector's roll share falls far below 1/2.
TEST(SpatialModes, TheStableRollModeKeepsItsNameAlongTheWidth) {
  const Settings settings;
  SpatialParams start = kLightHips;
  start.w = 0;
  const SpatialGaitResult planar = engine::findSpatialGaitFromPlanar(start, settings);
  ASSERT_EQ(planar.status, Status::Ok);
  const SpatialContinuationResult r =
      engine::continueSpatialGait(start, planar.x, SpatialParameter::Width, 0, 0.3, 0.01, settings);
  ASSERT_EQ(r.status, Status::Ok) << r.detail;
  double lowestShare = 1;
  for (std::size_t k = 0; k < r.points.size(); ++k) {
    if (r.values[k] < 0.05 - 1e-12) continue;
    // the stable one of the two roll multipliers, and the unstable one, the roll radius
    const engine::SpatialMultiplier* stable = nullptr;
    int rolls = 0;
    for (const auto& m : r.points[k].multipliers) {
      if (m.mode != engine::SpatialMode::Roll) continue;
      ++rolls;
      if (std::abs(m.value) < 1) stable = &m;
    }
    EXPECT_EQ(rolls, 2) << "w = " << r.values[k];
    ASSERT_NE(stable, nullptr) << "w = " << r.values[k];
    EXPECT_LT(stable->value.real(), 0);
    lowestShare = std::fmin(lowestShare, stable->rollWeight);
    // a gait from a guess at the same width names its modes alike
    const SpatialGaitResult direct = engine::findSpatialGait(
        engine::withSpatialParameter(start, SpatialParameter::Width, r.values[k]), r.points[k].x,
        settings);
    for (int i = 0; i < engine::kSpatialReduced; ++i)
      EXPECT_EQ(direct.multipliers[i].mode, r.points[k].multipliers[i].mode)
          << "w = " << r.values[k];
  }
  EXPECT_LT(lowestShare, engine::kMixedBelow);
}

TEST(SpatialModes, SharesAndMergersNameTheModeAndTheRadiiKeepAMixedOne) {
  struct Case {
    double share;
    engine::SpatialMode mode;
  };
  for (const Case c : {Case{1, engine::SpatialMode::Roll}, Case{0.7, engine::SpatialMode::Roll},
                       Case{0.5, engine::SpatialMode::Mixed}, Case{0.4, engine::SpatialMode::Mixed},
                       Case{0.3, engine::SpatialMode::Pitch}, Case{0, engine::SpatialMode::Pitch}})
    EXPECT_EQ(engine::modeOfShare(c.share), c.mode) << c.share;

  // a roll and a pitch multiplier near -2 merge into a complex pair: mixed, and counted in both
  // radii; two roll multipliers merging stay roll
  using M = engine::SpatialMode;
  using Values = std::array<std::complex<double>, 5>;
  using Modes = std::array<M, 5>;
  const auto gaitOf = [](const Values& values, const Modes& modes) {
    SpatialGaitResult g;
    for (std::size_t i = 0; i < 5; ++i) {
      g.multipliers[i].value = values[i];
      g.multipliers[i].mode = modes[i];
      g.multipliers[i].rollWeight = 0.5;
    }
    engine::setModeRadii(g);
    return g;
  };
  const std::complex<double> up(-2.1, 0.2);
  for (const M second : {M::Pitch, M::Roll}) {
    const SpatialGaitResult before = gaitOf(Values{-2.2, -2.0, -0.1, 0.1, 0.2},
                                            Modes{M::Roll, second, M::Pitch, M::Pitch, M::Pitch});
    SpatialGaitResult after = gaitOf(Values{std::conj(up), up, -0.1, 0.1, 0.2},
                                     Modes{M::Pitch, M::Pitch, M::Pitch, M::Pitch, M::Pitch});
    engine::carryModes(before, after);
    const M pair = second == M::Pitch ? M::Mixed : M::Roll;
    EXPECT_EQ(after.multipliers[0].mode, pair);
    EXPECT_EQ(after.multipliers[1].mode, pair);
    EXPECT_EQ(after.multipliers[2].mode, M::Pitch);
    EXPECT_NEAR(after.rollRadius, std::abs(std::complex<double>(-2.1, 0.2)), 1e-15);
    EXPECT_NEAR(after.pitchRadius, second == M::Pitch ? after.rollRadius : 0.2, 1e-15);
  }
}

// On the slope the default walker's pitch multiplier passes -1 while its roll mode keeps it
// unstable: the crossing says so, and the text of a change of stability stays as it was.
TEST(SpatialCrossings, APitchDoublingOnAnUnstableGaitSaysTheGaitStaysUnstable) {
  const Settings settings;
  const SpatialParams walker = walkerOfWidth(0.1);
  const SpatialGaitResult start = engine::findSpatialGaitFromPlanar(walker, settings);
  ASSERT_EQ(start.status, Status::Ok);
  const SpatialContinuationResult r =
      engine::continueSpatialGait(walker, start.x, SpatialParameter::Slope, kSlope, 6 * M_PI / 180,
                                  0.05 * M_PI / 180, settings);
  ASSERT_EQ(r.status, Status::Ok) << r.detail;
  const engine::SpatialBifurcation* doubling = nullptr;
  for (const auto& b : r.bifurcations)
    if (b.kind == BifurcationKind::PeriodDoubling && b.mode == engine::SpatialMode::Pitch)
      doubling = &b;
  ASSERT_NE(doubling, nullptr);
  EXPECT_NEAR(doubling->value * 180 / M_PI, 4.3576, 1e-3);
  EXPECT_TRUE(doubling->staysUnstable);
  EXPECT_EQ(doubling->largestMode, engine::SpatialMode::Roll);
  EXPECT_NEAR(doubling->largest, doubling->gait.rollRadius, 1e-12);
  char text[128], expected[128];
  std::snprintf(expected, sizeof expected,
                "a pitch multiplier passes -1 (the gait stays unstable: roll |\u03bb| %.3g)",
                doubling->gait.rollRadius);
  EXPECT_STREQ(engine::directionText(*doubling, text, sizeof text), expected);

  engine::SpatialBifurcation changes = *doubling;
  changes.staysUnstable = false;
  for (const bool loses : {true, false}) {
    changes.losesStability = loses;
    EXPECT_STREQ(engine::directionText(changes, text, sizeof text),
                 loses ? "loses stability" : "gains stability");
  }
}
