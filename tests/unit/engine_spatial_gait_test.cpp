// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's step map and symmetric gait on a ramp: without hip width the planar gait
// with its roll mode decoupled, with hip width a two-step cycle of the walker, and the step map's
// variational Jacobian against differences of the map itself.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "engine.h"
#include "spatial_gait.h"

namespace {

using engine::Settings;
using engine::SpatialGaitResult;
using engine::SpatialParams;
using engine::SpatialReduced;
using engine::Status;

const double kSlope = 3 * M_PI / 180;

SpatialParams walkerOfWidth(double w) { return {5, 10, 9.81, 1, kSlope, w}; }

// the planar walker's 3-degree gait (post-impact stance angle, stance rate, swing rate)
const engine::Reduced kPlanarGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};
const SpatialReduced kFromPlanar{0, kPlanarGait[0], 0, kPlanarGait[1],
                                 kPlanarGait[2] - kPlanarGait[1]};

void print(const char* what, const SpatialGaitResult& g) {
  char text[48];
  std::printf("%s: %s, residual %.2g after %d iterations, step period %.12g s\n", what,
              engine::stabilityText(g, text, sizeof text), g.residual, g.iterations, g.period);
  std::printf("  x = [%.12g %.12g %.12g %.12g %.12g], inter-leg angle %.12g\n", g.x[0], g.x[1],
              g.x[2], g.x[3], g.x[4], g.q[2]);
  for (int i = 0; i < engine::kSpatialReduced; ++i) {
    const auto& m = g.multipliers[i];
    std::printf("  %-5s %+.6f %+.6fi (|.| %.6f, roll weight %.3g); two steps %+.6f %+.6fi\n",
                engine::modeText(m.mode), m.value.real(), m.value.imag(), std::abs(m.value),
                m.rollWeight, g.twoStep[i].real(), g.twoStep[i].imag());
  }
}

// The gait followed in w from the planar gait at w = 0, Newton at each width.
SpatialGaitResult gaitAtWidth(double w, int steps) {
  SpatialGaitResult g = engine::findSpatialGait(walkerOfWidth(0), kFromPlanar, Settings{});
  for (int k = 1; k <= steps && g.status == Status::Ok; ++k)
    g = engine::findSpatialGait(walkerOfWidth(w * k / steps), g.x, Settings{});
  return g;
}

TEST(SpatialGait, WithoutHipWidthItIsThePlanarGaitWithTheRollDecoupled) {
  engine::PlanarParams planar;  // M 5, Mp 10, L 1, 3 degrees
  const engine::FixedPointResult p = engine::findFixedPoint(planar, kPlanarGait, Settings{});
  ASSERT_EQ(p.status, Status::Ok);
  // Newton from a start off the gait, rolled and rolling
  SpatialReduced guess = kFromPlanar;
  guess[0] = 0.01;
  guess[2] = -0.05;
  guess[3] += 0.02;
  const SpatialGaitResult g = engine::findSpatialGait(walkerOfWidth(0), guess, Settings{});
  print("w = 0", g);
  ASSERT_EQ(g.status, Status::Ok) << g.detail;
  EXPECT_GT(g.iterations, 0);
  EXPECT_NEAR(g.period, 0.734346391, 1e-9);
  EXPECT_NEAR(g.period, p.period, 1e-9);
  const double planarState[] = {0, p.x[0], 0, p.x[1], p.x[2] - p.x[1]};
  for (int i = 0; i < engine::kSpatialReduced; ++i)
    EXPECT_NEAR(g.x[i], planarState[i], 1e-9) << "element " << i;
  EXPECT_NEAR(g.q[2], -2 * p.x[0], 1e-9) << "legs symmetric at heel strike";

  // two roll modes and three pitch modes, each wholly in its own coordinates; the pitch
  // multipliers are the planar gait's eigenvalues
  int roll = 0;
  std::vector<std::complex<double>> pitch;
  for (const engine::SpatialMultiplier& m : g.multipliers) {
    if (m.mode == engine::SpatialMode::Roll) {
      ++roll;
      EXPECT_GT(m.rollWeight, 1 - 1e-9);
    } else {
      pitch.push_back(m.value);
      EXPECT_LT(m.rollWeight, 1e-9);
    }
  }
  EXPECT_EQ(roll, 2);
  ASSERT_EQ(pitch.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(std::abs(pitch[i] - p.eigenvalues[i]), 1e-6)
        << "pitch multiplier " << pitch[i] << " vs planar " << p.eigenvalues[i];
  // the roll grows from step to step: the passive gait is unstable in roll, stable in pitch
  EXPECT_GT(g.rollRadius, 1);
  EXPECT_NEAR(g.pitchRadius, p.spectralRadius, 1e-6);
  EXPECT_FALSE(g.stable);
}

TEST(SpatialGait, WithHipWidthItIsASymmetricTwoStepCycle) {
  struct Case {
    double w;
    int continuationSteps;  // Newton solves from the planar gait at w = 0
  };
  const Case cases[] = {{0.05, 5}, {-0.05, 5}, {0.1, 10}};
  for (const Case& c : cases) {
    const SpatialGaitResult g = gaitAtWidth(c.w, c.continuationSteps);
    char what[32];
    std::snprintf(what, sizeof what, "w = %g", c.w);
    print(what, g);
    ASSERT_EQ(g.status, Status::Ok) << what << ": " << g.detail;
    EXPECT_GT(std::fabs(g.x[0]), 1e-4) << what << ": the hip width makes the walker roll";

    // two steps of the walker from the gait come back to it, with the walker's own width
    engine::Walker walker;
    walker.record = (engine::SpatialParams)walkerOfWidth(c.w);
    const engine::WalkResult r = engine::walk(walker, g.q, 2, Settings{});
    ASSERT_EQ(r.status, Status::Ok) << what;
    EXPECT_EQ(std::get<engine::SpatialParams>(walker.record).w, c.w);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.q[i], g.q[i], 1e-9) << what << ", element " << i;

    // the two-step product's eigenvalues are the squares of the multipliers of S DP
    for (const engine::SpatialMultiplier& m : g.multipliers) {
      const std::complex<double> square = m.value * m.value;
      double nearest = HUGE_VAL;
      for (const auto& e : g.twoStep) nearest = std::fmin(nearest, std::abs(e - square));
      EXPECT_LT(nearest, 1e-6 * std::fmax(1, std::abs(square))) << what << ", " << m.value;
    }

    // the walker of the opposite width walks the mirror image
    const SpatialGaitResult mirrored =
        engine::findSpatialGait(walkerOfWidth(-c.w), engine::mirrorSpatial(g.x), Settings{});
    ASSERT_EQ(mirrored.status, Status::Ok) << what;
    EXPECT_NEAR(mirrored.spectralRadius, g.spectralRadius, 1e-6 * g.spectralRadius) << what;
  }
}

TEST(SpatialGait, StepMapJacobianMatchesDifferencesOfTheMap) {
  const SpatialGaitResult g = gaitAtWidth(0.05, 5);
  ASSERT_EQ(g.status, Status::Ok);
  SpatialReduced off = g.x;  // off the gait: rolled further, pitching faster
  off[0] += 0.01;
  off[2] -= 0.03;
  off[3] += 0.05;
  for (const SpatialReduced& x : {g.x, off}) {
    const SpatialParams params = walkerOfWidth(0.05);
    const engine::SpatialStepMapResult m = engine::spatialStepMap(params, x, Settings{}, true);
    ASSERT_EQ(m.status, Status::Ok) << m.detail;
    ASSERT_TRUE(m.hasJacobian);
    for (int k = 0; k < engine::kSpatialReduced; ++k) {
      const double h = 1e-5;
      SpatialReduced plus = x, minus = x;
      plus[k] += h;
      minus[k] -= h;
      const auto forward = engine::spatialStepMap(params, plus, Settings{}, false);
      const auto backward = engine::spatialStepMap(params, minus, Settings{}, false);
      ASSERT_EQ(forward.status, Status::Ok);
      ASSERT_EQ(backward.status, Status::Ok);
      double size = 0;
      for (int i = 0; i < engine::kSpatialReduced; ++i)
        size = std::fmax(size, std::fabs(m.jacobian[i][k]));
      for (int i = 0; i < engine::kSpatialReduced; ++i) {
        const double difference = (forward.next[i] - backward.next[i]) / (2 * h);
        EXPECT_NEAR(m.jacobian[i][k], difference, 1e-6 * std::fmax(1, size))
            << "d next[" << i << "] / d x[" << k << "]";
      }
    }
  }
}

TEST(SpatialGait, RejectsWhatCannotBeAStartAndSaysWhy) {
  const Settings settings;
  SpatialParams noLeg = walkerOfWidth(0.05);
  noLeg.l = 0;
  SpatialReduced nan = kFromPlanar;
  nan[1] = NAN;
  SpatialReduced rolled = kFromPlanar;  // so rolled that no foot placement reaches the ground
  rolled[0] = 1.4;
  struct Case {
    SpatialParams params;
    SpatialReduced x;
    Status status;
  };
  const Case cases[] = {{noLeg, kFromPlanar, Status::BadInput},
                        {walkerOfWidth(0.05), nan, Status::BadInput},
                        {walkerOfWidth(0.5), rolled, Status::NotFound}};
  for (const Case& c : cases) {
    const auto m = engine::spatialStepMap(c.params, c.x, settings, true);
    EXPECT_EQ(m.status, c.status) << m.detail;
    EXPECT_STRNE(m.detail, "");
    const SpatialGaitResult g = engine::findSpatialGait(c.params, c.x, settings);
    EXPECT_EQ(g.status, c.status) << g.detail;
    EXPECT_STRNE(g.detail, "");
  }
}

// The spatial gait at w = 0.1: its Jacobian and multipliers converge with the integration's
// tolerance to 1e-12 between RelTol 1e-12 and 1e-13, the Jacobian's entries relative (measured
// 6.2e-13 and 4.6e-13; central differences of the model left 8.0e-11 and 1.5e-10).
TEST(SpatialGait, JacobianAndMultipliersConvergeWithTheTolerance) {
  Settings fine, finer;
  fine.RelTol = 1e-12;
  fine.AbsTol = 1e-13;
  finer.RelTol = 1e-13;
  finer.AbsTol = 1e-14;
  const SpatialGaitResult start = gaitAtWidth(0.1, 4);
  ASSERT_EQ(start.status, Status::Ok);
  const SpatialGaitResult a = engine::findSpatialGait(walkerOfWidth(0.1), start.x, fine);
  const SpatialGaitResult b = engine::findSpatialGait(walkerOfWidth(0.1), start.x, finer);
  ASSERT_EQ(a.status, Status::Ok);
  ASSERT_EQ(b.status, Status::Ok);
  const auto ma = engine::spatialStepMap(walkerOfWidth(0.1), b.x, fine, true);
  const auto mb = engine::spatialStepMap(walkerOfWidth(0.1), b.x, finer, true);
  ASSERT_TRUE(ma.hasJacobian && mb.hasJacobian);
  double jacobian = 0, multipliers = 0;
  for (int i = 0; i < engine::kSpatialReduced; ++i) {
    for (int k = 0; k < engine::kSpatialReduced; ++k)
      jacobian = std::fmax(jacobian, std::fabs(ma.jacobian[i][k] - mb.jacobian[i][k]) /
                                         (1 + std::fabs(mb.jacobian[i][k])));
    multipliers = std::fmax(multipliers, std::abs(a.multipliers[i].value - b.multipliers[i].value));
  }
  std::printf("RelTol 1e-12 against 1e-13: Jacobian %.1e (relative), multipliers %.1e\n", jacobian,
              multipliers);
  EXPECT_LT(jacobian, 1e-12);
  EXPECT_LT(multipliers, 1e-12);
}

}  // namespace
