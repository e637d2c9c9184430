// SPDX-License-Identifier: BSD-3-Clause
// The spatial gait followed in w from the planar gait, in the slope and in the hip width beyond
// the walker's own: the branch meets the gait found directly, the mirrored walker walks the mirror
// branch, and every change of stability is located where its multiplier sits on the unit circle
// and named by its kind and mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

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
       // past the fold the branch runs back, gains stability in a Neimark-Sacker crossing and is
       // lost near w = 0.395, where the step map's Newton iterations stall too
       Status::NotFound,
       {{BifurcationKind::PeriodDoubling, "period doubling of the pitch mode", 0.3158980, true},
        {BifurcationKind::Fold, "fold of the pitch mode", 0.4348978, true},
        {BifurcationKind::NeimarkSacker, "Neimark-Sacker of the pitch mode", 0.4295553, false}}},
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
