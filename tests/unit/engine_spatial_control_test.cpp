// SPDX-License-Identifier: BSD-3-Clause
// Lateral foot placement of the spatial walker: the step map's Jacobian in the step width against
// differences of the map, the Riccati solution on systems whose answer is known, the LQR feedback
// that turns the passive roll-over into a thousand steps, the mirror symmetry of the controlled
// walk, and the roll basin on every core.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "spatial_continuation.h"
#include "spatial_control.h"

namespace {

using engine::Matrix5;
using engine::Settings;
using engine::SpatialController;
using engine::SpatialParams;
using engine::SpatialReduced;
using engine::Status;
using engine::Vector5;

const double kSlope = 3 * M_PI / 180;
const double kWidth = 0.1;

SpatialParams walkerOfWidth(double w) { return {5, 10, 9.81, 1, kSlope, w}; }

const SpatialReduced kFromPlanar{0, -0.271028680498840, 0, 1.092383589884323,
                                 0.377373948908717 - 1.092383589884323};

Matrix5 identity() {
  Matrix5 q{};
  for (int i = 0; i < engine::kSpatialReduced; ++i) q[i][i] = 1;
  return q;
}

// The gait of the walker of width w, followed from the planar gait at w = 0.
SpatialReduced gaitOfWidth(double w) {
  const auto c = engine::continueSpatialGait(walkerOfWidth(0), kFromPlanar,
                                             engine::SpatialParameter::Width, 0, w, 0.02, {});
  return c.points.back().x;
}

TEST(SpatialControl, WidthJacobianMatchesDifferencesOfTheMap) {
  const SpatialReduced gait = gaitOfWidth(kWidth);
  SpatialReduced off = gait;  // rolled further, rolling and pitching faster
  off[0] += 0.01;
  off[2] -= 0.03;
  off[3] += 0.05;
  struct Case {
    const char* what;
    double w;
    SpatialReduced x;
  };
  const Case cases[] = {{"on the gait", kWidth, gait},
                        {"off the gait", kWidth, off},
                        {"the planar gait at w = 0", 0, kFromPlanar}};
  const Settings settings;
  for (const Case& c : cases) {
    const SpatialParams params = walkerOfWidth(c.w);
    const engine::SpatialWidthMapResult m = engine::spatialWidthMap(params, c.x, settings);
    ASSERT_EQ(m.status, Status::Ok) << c.what << ": " << m.detail;
    // the state's Jacobian is the step map's own
    const engine::SpatialStepMapResult plain = engine::spatialStepMap(params, c.x, settings, true);
    ASSERT_EQ(plain.status, Status::Ok);
    for (int i = 0; i < engine::kSpatialReduced; ++i)
      for (int k = 0; k < engine::kSpatialReduced; ++k)
        EXPECT_NEAR(m.jacobian[i][k], plain.jacobian[i][k],
                    1e-7 * (1 + std::fabs(m.jacobian[i][k])))
            << c.what << ", dP" << i << "/dx" << k;
    // the width's column against central differences of the map in w
    const double h = 1e-5;
    SpatialParams wider = params, narrower = params;
    wider.w += h;
    narrower.w -= h;
    const auto forward = engine::spatialStepMap(wider, c.x, settings, false);
    const auto backward = engine::spatialStepMap(narrower, c.x, settings, false);
    ASSERT_EQ(forward.status, Status::Ok);
    ASSERT_EQ(backward.status, Status::Ok);
    double size = 0;
    for (double v : m.widthJacobian) size = std::fmax(size, std::fabs(v));
    EXPECT_GT(size, 1) << c.what << ": the width moves the next step";
    for (int i = 0; i < engine::kSpatialReduced; ++i)
      EXPECT_NEAR(m.widthJacobian[i], (forward.next[i] - backward.next[i]) / (2 * h),
                  1e-6 * std::fmax(1, size))
          << c.what << ", dP" << i << "/dw";
  }
  // at w = 0 on the upright gait, widening the step and narrowing it are mirror images: to first
  // order the width rolls the walker and leaves its pitch alone
  const auto level = engine::spatialWidthMap(walkerOfWidth(0), kFromPlanar, settings);
  for (int i : {1, 3, 4}) EXPECT_LT(std::fabs(level.widthJacobian[i]), 1e-8) << "pitch " << i;
}

TEST(SpatialControl, RiccatiSolutionOfSystemsWhoseAnswerIsKnown) {
  // the first mode unstable and driven, the others stable and free: X00 solves
  // x^2 - a^2 x - 1 = 0 and Xii = 1 / (1 - ai^2)
  const double a[] = {3, 0.5, 0.2, -0.3, 0.1};
  Matrix5 A{};
  for (int i = 0; i < 5; ++i) A[i][i] = a[i];
  const Vector5 B{1, 0, 0, 0, 0};
  const engine::RiccatiSolution s = engine::solveDiscreteRiccati(A, B, identity(), 1);
  ASSERT_TRUE(s.ok);
  EXPECT_NEAR(s.X[0][0], (9 + std::sqrt(85.0)) / 2, 1e-12);
  for (int i = 1; i < 5; ++i) EXPECT_NEAR(s.X[i][i], 1 / (1 - a[i] * a[i]), 1e-12);
  EXPECT_LT(s.residual, 1e-13);
  EXPECT_NEAR(s.K[0], -a[0] * s.X[0][0] / (1 + s.X[0][0]), 1e-12);

  // a second unstable mode that the input cannot reach has no stabilising solution
  Matrix5 unreachable = A;
  unreachable[1][1] = 2;
  EXPECT_FALSE(engine::solveDiscreteRiccati(unreachable, B, identity(), 1).ok);
}

TEST(SpatialControl, FeedbackOnTheWidthWalksAThousandStepsWhereThePassiveWalkerRollsOver) {
  const SpatialParams params = walkerOfWidth(kWidth);
  const engine::SpatialLqrResult design =
      engine::designSpatialLqr(params, gaitOfWidth(kWidth), identity(), 1, Settings{});
  ASSERT_EQ(design.status, Status::Ok) << design.detail;
  std::printf("K = [%.6g %.6g %.6g %.6g %.6g], Riccati residual %.2g after %d doublings\n",
              design.K[0], design.K[1], design.K[2], design.K[3], design.K[4],
              design.riccatiResidual, design.riccatiIterations);
  std::printf("open loop radius %.4f (roll %.4f), closed loop:", design.gait.spectralRadius,
              design.gait.rollRadius);
  for (const auto& e : design.closedLoop) std::printf(" %+.4f%+.4fi", e.real(), e.imag());
  std::printf(" (radius %.4f)\n", design.closedRadius);
  EXPECT_TRUE(design.controllable);
  EXPECT_GT(design.gait.rollRadius, 10);
  EXPECT_LT(design.closedRadius, 0.6);
  EXPECT_LT(design.riccatiResidual, 1e-10);

  // weights that do not see the state leave the roll unstable: no stabilising gain, and it says so
  const engine::SpatialLqrResult blind =
      engine::designSpatialLqr(params, design.gait.x, Matrix5{}, 1, Settings{});
  EXPECT_EQ(blind.status, Status::NotFound);
  EXPECT_TRUE(blind.controllable);
  EXPECT_TRUE(std::isnan(blind.K[0]));
  EXPECT_STRNE(blind.detail, "");

  const SpatialController passive{design.gait.x, kWidth, {}};
  const SpatialController controlled{design.gait.x, kWidth, design.K};
  SpatialReduced start = design.gait.x;
  start[0] += 1e-3;  // a milliradian more roll
  Settings settings;
  settings.MaxSteps = 1000;

  const auto alone = engine::walkSpatialControlled(params, passive, start, 1000, settings);
  std::printf("passive: %s after %d steps\n", engine::statusText(alone.status), alone.steps);
  EXPECT_EQ(alone.status, Status::RolledOver);
  EXPECT_LE(alone.steps, 4);

  const auto walk = engine::walkSpatialControlled(params, controlled, start, 1000, settings);
  ASSERT_EQ(walk.status, Status::Ok) << walk.detail;
  ASSERT_EQ(walk.steps, 1000);
  ASSERT_EQ(walk.widths.size(), 1000u);
  double mean = 0, spread = 0, lowest = HUGE_VAL, highest = -HUGE_VAL;
  for (std::size_t k = 0; k < walk.widths.size(); ++k) {
    // the sides alternate; the controller only moves the foot within its side
    EXPECT_EQ(walk.widths[k] > 0, k % 2 == 0) << "step " << k;
    EXPECT_DOUBLE_EQ(std::fabs(walk.widths[k]), walk.magnitudes[k]);
    mean += walk.magnitudes[k] / 1000;
    lowest = std::fmin(lowest, walk.magnitudes[k]);
    highest = std::fmax(highest, walk.magnitudes[k]);
  }
  for (double m : walk.magnitudes) spread += (m - mean) * (m - mean) / 1000;
  std::printf("controlled: 1000 steps, width %.6f m mean, %.3g m spread, from %.6f to %.6f\n", mean,
              std::sqrt(spread), lowest, highest);
  EXPECT_NEAR(mean, kWidth, 1e-4);
  EXPECT_GT(lowest, 0.09);
  EXPECT_LT(highest, 0.11);
  // the walker settles on the gait, and no energy is made: the step period stays the gait's
  for (int i = 0; i < engine::kSpatialReduced; ++i)
    EXPECT_NEAR(walk.z.back()[i], design.gait.x[i], 1e-9) << "element " << i;
  EXPECT_NEAR(walk.periods.back(), design.gait.period, 1e-9);

  // the walker of the opposite width, started from the mirror image, walks the mirror image
  const auto mirror = engine::walkSpatialControlled(walkerOfWidth(-kWidth), controlled,
                                                    engine::mirrorSpatial(start), 50, settings);
  ASSERT_EQ(mirror.steps, 50);
  for (int k = 0; k < 50; ++k) {
    EXPECT_NEAR(mirror.widths[k], -walk.widths[k], 1e-10) << "step " << k;
    EXPECT_NEAR(mirror.x[k][0], -walk.x[k][0], 1e-10) << "step " << k;
  }

  // a gain so high that a milliradian asks for a width across the stance leg: the walk ends
  // there, not with the legs crossed
  SpatialController reckless = controlled;
  reckless.K[0] = -1000;
  const auto crossed = engine::walkSpatialControlled(params, reckless, start, 10, settings);
  EXPECT_EQ(crossed.status, Status::NotFound);
  EXPECT_EQ(crossed.steps, 0);
  EXPECT_NE(std::string(crossed.detail).find("legs would cross"), std::string::npos);

  // a width that does not belong to the controller's gait is refused
  const auto wrong = engine::walkSpatialControlled(walkerOfWidth(0.2), controlled, start, 5, {});
  EXPECT_EQ(wrong.status, Status::BadInput);
  EXPECT_STRNE(wrong.detail, "");
}

TEST(SpatialControl, RollBasinIsTheSameOnOneCoreAsOnThree) {
  const SpatialParams params = walkerOfWidth(kWidth);
  const engine::SpatialLqrResult design =
      engine::designSpatialLqr(params, gaitOfWidth(kWidth), identity(), 1, Settings{});
  ASSERT_EQ(design.status, Status::Ok);
  // a plane of roll and roll rate around the gait
  std::vector<SpatialReduced> starts;
  for (double rate : {-0.05, 0.0, 0.05})
    for (double roll : {-0.01, 0.0, 0.01}) {
      SpatialReduced x = design.gait.x;
      x[0] += roll;
      x[2] += rate;
      starts.push_back(x);
    }
  Settings one, three;
  one.Threads = 1;
  three.Threads = 3;
  one.MaxSteps = three.MaxSteps = 100;
  // weights that do not see the state leave the roll unstable: no stabilising gain, and it says so
  const engine::SpatialLqrResult blind =
      engine::designSpatialLqr(params, design.gait.x, Matrix5{}, 1, Settings{});
  EXPECT_EQ(blind.status, Status::NotFound);
  EXPECT_TRUE(blind.controllable);
  EXPECT_TRUE(std::isnan(blind.K[0]));
  EXPECT_STRNE(blind.detail, "");

  const SpatialController passive{design.gait.x, kWidth, {}};
  const SpatialController controlled{design.gait.x, kWidth, design.K};
  const engine::BasinResult a = engine::spatialBasinCells(params, passive, starts, one);
  const engine::BasinResult b = engine::spatialBasinCells(params, passive, starts, three);
  const engine::BasinResult c = engine::spatialBasinCells(params, controlled, starts, three);
  ASSERT_EQ(a.status, Status::Ok);
  ASSERT_EQ(b.status, Status::Ok);
  ASSERT_EQ(c.status, Status::Ok);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    EXPECT_EQ(a.cells[k].outcome, b.cells[k].outcome) << "start " << k;
    EXPECT_EQ(a.cells[k].steps, b.cells[k].steps) << "start " << k;
    EXPECT_EQ(c.cells[k].outcome, engine::BasinOutcome::ReachesGait) << "start " << k;
    if (k == 4) continue;  // the gait itself
    // passively every start off the gait rolls over within a few steps
    EXPECT_EQ(a.cells[k].outcome, engine::BasinOutcome::Falls) << "start " << k;
    EXPECT_EQ(a.cells[k].status, Status::RolledOver) << "start " << k;
    EXPECT_LE(a.cells[k].steps, 3) << "start " << k;
  }
}

// dP/dw, the controller's input, converges with the integration's tolerance: between RelTol
// 1e-12 and 1e-13 to 1e-12 relative on the gait at w = 0.1 (measured 1.4e-13; on this state the
// central differences of the model gave 2.5e-13 too).
TEST(SpatialControl, WidthSensitivityConvergesWithTheTolerance) {
  Settings fine, finer;
  fine.RelTol = 1e-12;
  fine.AbsTol = 1e-13;
  finer.RelTol = 1e-13;
  finer.AbsTol = 1e-14;
  const SpatialReduced gait = gaitOfWidth(kWidth);
  const auto a = engine::spatialWidthMap(walkerOfWidth(kWidth), gait, fine);
  const auto b = engine::spatialWidthMap(walkerOfWidth(kWidth), gait, finer);
  ASSERT_EQ(a.status, Status::Ok);
  ASSERT_EQ(b.status, Status::Ok);
  double worst = 0;
  for (int i = 0; i < engine::kSpatialReduced; ++i)
    worst = std::fmax(worst, std::fabs(a.widthJacobian[i] - b.widthJacobian[i]) /
                                 (1 + std::fabs(b.widthJacobian[i])));
  std::printf("dP/dw, RelTol 1e-12 against 1e-13: %.1e (relative)\n", worst);
  EXPECT_LT(worst, 1e-12);
}

}  // namespace
