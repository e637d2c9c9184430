// SPDX-License-Identifier: BSD-3-Clause
// Period-k gaits by multiple shooting, the cascade of period doublings along the slope, and the
// largest Lyapunov exponent of a walk, for the default walker (M 5, Mp 10, L 1); the tails of a
// heavy-hipped walker's cascade (M 3, Mp 15, L 0.8), followed on the arclength.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "cascade.h"
#include "cascade_analysis.h"
#include "engine.h"

namespace {

using engine::BifurcationKind;
using engine::Parameter;
using engine::PlanarParams;
using engine::Reduced;
using engine::Settings;
using engine::Status;

constexpr double kDegree = M_PI / 180;
const Reduced kGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};  // at 3 degrees

PlanarParams onSlope(double degrees) {
  PlanarParams p;
  p.slope = degrees * kDegree;
  return p;
}

// The reduced state after `steps` steps of the map from x.
Reduced walked(const PlanarParams& p, Reduced x, int steps) {
  for (int k = 0; k < steps; ++k) {
    const auto m = engine::stepMap(p, x, Settings{}, false);
    EXPECT_EQ(m.status, Status::Ok);
    x = m.next;
  }
  return x;
}

// A state near the period-one gait of the slope (followed there from 3 degrees), off it by a
// little, from which the walk finds the slope's attractor as the sweep's walks do.
Reduced nearGait(double degrees) {
  const auto c = engine::continueGait(PlanarParams{}, kGait, Parameter::Slope, 3 * kDegree,
                                      degrees * kDegree, 0.25 * kDegree, Settings{});
  EXPECT_EQ(c.status, Status::Ok) << c.detail;
  Reduced x = c.points.back().x;
  x[0] += 1e-4;
  return x;
}

double spectralRadius(const Eigen::Matrix3d& m) { return m.eigenvalues().cwiseAbs().maxCoeff(); }

TEST(EngineCascade, PeriodTwoGaitIsTheCycleTheWalkSettlesOn) {
  const PlanarParams p = onSlope(4.6);
  // the attractor the sweep settles on, with blocks repeating to far below the test's tolerance
  Settings tight;
  tight.RepeatTol = 1e-12;
  tight.MaxSteps = 4096;
  const Reduced start = nearGait(4.6);
  const auto sweep = engine::sweepAttractor(p, Parameter::Slope, {p.slope}, {start}, tight);
  ASSERT_EQ(sweep.points[0].status, Status::Ok);
  ASSERT_TRUE(sweep.points[0].settled);
  ASSERT_EQ(sweep.points[0].period, 2);

  // Newton from one state of the walk, the other taken by the map
  const Reduced onCycle = walked(p, start, 600);
  const auto gait = engine::findPeriodicGait(p, {onCycle}, 2, Settings{});
  ASSERT_EQ(gait.status, Status::Ok) << gait.detail;
  EXPECT_EQ(gait.leastPeriod, 2);
  EXPECT_TRUE(gait.stable);
  const Reduced next = walked(p, onCycle, 1);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(gait.x[0][r], onCycle[r], 1e-9);
    EXPECT_NEAR(gait.x[1][r], next[r], 1e-9);
  }
  // the sweep's half angles alternate between the cycle's two
  for (int k = 0; k < sweep.points[0].block; ++k) {
    const double a = sweep.points[0].angles[k];
    EXPECT_NEAR(std::fmin(std::fabs(a - gait.halfAngles[0]), std::fabs(a - gait.halfAngles[1])), 0,
                1e-9);
  }
  EXPECT_GT(std::fabs(gait.halfAngles[0] - gait.halfAngles[1]), 1e-3);
  EXPECT_NEAR(gait.cycleTime, gait.stepTimes[0] + gait.stepTimes[1], 1e-15);

  // the multipliers are those of the product of the two steps' Jacobians from the map
  Eigen::Matrix3d product = Eigen::Matrix3d::Identity();
  for (const Reduced& x : gait.x) {
    const auto m = engine::stepMap(p, x, Settings{}, true);
    Eigen::Matrix3d j;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) j(r, c) = m.jacobian[r][c];
    product = j * product;
  }
  const Eigen::Vector3cd expected = product.eigenvalues();
  for (const auto& e : gait.eigenvalues) {
    double nearest = HUGE_VAL;
    for (int i = 0; i < 3; ++i) nearest = std::fmin(nearest, std::abs(e - expected(i)));
    EXPECT_LT(nearest, 1e-8) << e;
  }
  EXPECT_NEAR(gait.spectralRadius, spectralRadius(product), 1e-8);
}

// One unknown state per step: the period-one search is the fixed point's, a period-2 search
// started on the period-one gait stays there (and says so), and a period-4 search started on the
// period-2 gait lands on it repeated.
TEST(EngineCascade, LeastPeriodOfTheCycleFound) {
  struct Case {
    double slope;
    int period;
    int leastPeriod;
  };
  const Case cases[] = {{3, 1, 1}, {3, 2, 1}, {4.6, 2, 2}, {4.6, 4, 2}, {4.95, 4, 4}};
  for (const Case& c : cases) {
    const PlanarParams p = onSlope(c.slope);
    const Reduced start = walked(p, nearGait(c.slope), 800);  // on the attractor of the slope
    const auto gait = engine::findPeriodicGait(p, {start}, c.period, Settings{});
    ASSERT_EQ(gait.status, Status::Ok) << c.slope << " " << gait.detail;
    EXPECT_EQ(gait.period, c.period);
    EXPECT_EQ(gait.leastPeriod, c.leastPeriod) << c.slope << " " << c.period;
    EXPECT_TRUE(gait.stable);
    if (c.period == 1) {
      const auto fp = engine::findFixedPoint(p, start, Settings{});
      for (int r = 0; r < 3; ++r) EXPECT_NEAR(gait.x[0][r], fp.x[r], 1e-12);
      EXPECT_NEAR(gait.spectralRadius, fp.spectralRadius, 1e-12);
    }
  }
}

TEST(EngineCascade, DoublingsAlongTheSlope) {
  Settings s;
  const auto cascade = engine::followCascade(PlanarParams{}, {kGait}, Parameter::Slope, 3 * kDegree,
                                             5.1 * kDegree, 0.1 * kDegree, 4, s);
  ASSERT_EQ(cascade.status, Status::Ok) << cascade.detail;
  ASSERT_EQ(cascade.doublings.size(), 4u);
  // the first is the period-one continuation's, to ParamTol
  const auto pd = engine::locatePeriodDoubling(PlanarParams{}, kGait, Parameter::Slope, 3 * kDegree,
                                               5 * kDegree, 0.25 * kDegree, s);
  ASSERT_EQ(pd.status, Status::Ok);
  EXPECT_NEAR(cascade.doublings[0], pd.value, s.ParamTol);
  EXPECT_NEAR(cascade.doublings[0] / kDegree, 4.3909, 1e-4);
  // the next inside the brackets of the sweep started on the gait at each slope, widened by
  // 1e-4 degree: next to a doubling a walk settles slowly (a multiplier near -1), so 512 steps
  // show the period-2 gait at 4.914 degrees (multiplier -0.9997) as four angles
  const double brackets[][2] = {{4.913, 4.914}, {5.012, 5.013}, {5.033, 5.034}};
  for (int n = 0; n < 3; ++n) {
    EXPECT_GT(cascade.doublings[n + 1] / kDegree, brackets[n][0] - 1e-4) << n;
    EXPECT_LT(cascade.doublings[n + 1] / kDegree, brackets[n][1] + 1e-4) << n;
  }
  // and the doubling gait's multiplier crosses -1 there: above it just before, below just after
  for (std::size_t n = 0; n < 4; ++n)
    for (const double side : {-1.0, 1.0}) {
      PlanarParams p;
      p.slope = cascade.doublings[n] + side * 1e-8;
      const auto g = engine::findPeriodicGait(p, cascade.doublingGaits[n].x, 1 << n, s);
      ASSERT_EQ(g.status, Status::Ok);
      EXPECT_EQ(g.eigenvalues[0].real() < -1, side > 0) << n << " " << g.eigenvalues[0];
    }
  // the branches double their period; each doubling gait has a multiplier -1
  ASSERT_GE(cascade.branches.size(), 4u);
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_EQ(cascade.branches[n].period, 1 << n);
    EXPECT_NEAR(cascade.doublingGaits[n].eigenvalues[0].real(), -1, 1e-5);
  }
  // the spacings shrink towards Feigenbaum's ratio
  ASSERT_EQ(cascade.ratios.size(), 2u);
  for (const double ratio : cascade.ratios) {
    EXPECT_GT(ratio, 3.5);
    EXPECT_LT(ratio, 6);
  }
}

// Any parameter the continuation takes, either way: at 4.3 degrees the gait doubles its period
// both as the hip grows heavier (Mp/M up from 2) and as it grows light (Mp/M down towards 0.05).
TEST(EngineCascade, DoublingsAlongTheMassRatioEitherWay) {
  const Settings s;
  const PlanarParams p = onSlope(4.3);
  const auto gait = engine::findFixedPoint(p, nearGait(4.3), s);
  struct Case {
    double from, to, step;
  };
  for (const Case c : {Case{2, 10, 0.1}, Case{2, 0.02, -0.05}}) {
    const auto cascade =
        engine::followCascade(p, {gait.x}, Parameter::MassRatio, c.from, c.to, c.step, 2, s);
    ASSERT_GE(cascade.doublings.size(), 1u) << c.step << " " << cascade.detail;
    const auto one =
        engine::locatePeriodDoubling(p, gait.x, Parameter::MassRatio, c.from, c.to, c.step / 2, s);
    ASSERT_EQ(one.status, Status::Ok);
    // each located to ParamTol; along Mp/M the test function's noise (Newton's residual, from
    // different predictors) moves its zero by up to about 1e-9 more
    EXPECT_NEAR(cascade.doublings[0], one.value, 4 * s.ParamTol) << c.step;
    // the period-2 branch starts on the far side of the doubling, stable
    ASSERT_GE(cascade.branches.size(), 2u) << c.step;
    const auto& doubled = cascade.branches[1];
    EXPECT_GT((doubled.values.front() - cascade.doublings[0]) * c.step, 0) << c.step;
    EXPECT_TRUE(doubled.points.front().stable) << c.step;
  }
}

// Just past the first doubling the period-one gait, followed on, is unstable through a
// multiplier below -1, and the period-2 gait that starts there is stable.
TEST(EngineCascade, PastTheFirstDoublingPeriodTwoTakesOver) {
  const auto cascade = engine::followCascade(PlanarParams{}, {kGait}, Parameter::Slope, 4 * kDegree,
                                             4.6 * kDegree, 0.1 * kDegree, 1, Settings{});
  ASSERT_EQ(cascade.status, Status::Ok) << cascade.detail;
  ASSERT_EQ(cascade.branches.size(), 1u);
  const double past = cascade.doublings[0] + 0.02 * kDegree;
  const auto one =
      engine::findPeriodicGait(onSlope(past / kDegree), cascade.doublingGaits[0].x, 1, Settings{});
  ASSERT_EQ(one.status, Status::Ok);
  EXPECT_FALSE(one.stable);
  EXPECT_LT(one.eigenvalues[0].real(), -1);
  EXPECT_EQ(one.eigenvalues[0].imag(), 0);
  // the branch of period one goes on past the doubling, unstable
  const auto& branch = cascade.branches[0];
  EXPECT_NEAR(branch.values.back(), 4.6 * kDegree, 1e-12);
  EXPECT_FALSE(branch.points.back().stable);

  const auto two = engine::followCascade(PlanarParams{}, {kGait}, Parameter::Slope, 4 * kDegree,
                                         4.6 * kDegree, 0.1 * kDegree, 2, Settings{});
  ASSERT_GE(two.branches.size(), 2u);
  const auto& doubled = two.branches[1];
  EXPECT_EQ(doubled.period, 2);
  EXPECT_NEAR(doubled.startsAt, cascade.doublings[0], 1e-12);
  ASSERT_FALSE(doubled.points.empty());
  for (const auto& g : doubled.points) {
    EXPECT_TRUE(g.stable);
    EXPECT_EQ(g.leastPeriod, 2);
  }
}

// The heavy-hipped walker's cascade from 3 to 6 degrees: six doublings, each branch followed on
// past its doubling to the end of the range.
class HeavyHipCascade : public ::testing::Test {
 protected:
  static PlanarParams walker(double slope = 3 * kDegree) {
    PlanarParams p;
    p.M = 3;
    p.Mp = 15;
    p.L = 0.8;
    p.slope = slope;
    return p;
  }
  static void SetUpTestSuite() {
    const auto gait = engine::findFixedPoint(walker(), {-0.27, 1.09, 0.38}, Settings{});
    ASSERT_EQ(gait.status, Status::Ok);
    cascade_ = new engine::CascadeResult(engine::followCascade(
        walker(), {gait.x}, Parameter::Slope, 3 * kDegree, 6 * kDegree, 0.1 * kDegree, 6, {}));
  }
  static void TearDownTestSuite() { delete cascade_; }
  static const engine::CascadeResult& cascade() { return *cascade_; }

  // The branch of this period followed from `start` (its gait at `value`) up to `to` in steps
  // of at most maxStep, on its own.
  static engine::CascadeBranch followed(const engine::PeriodicGaitResult& start, double value,
                                        double to, double maxStep, int* refused = nullptr) {
    engine::CascadeResult scratch;
    const Settings s;
    const engine::Progress none;
    engine::detail::periodic::CycleBranch<engine::PlanarWalker> cycles(
        walker(), Parameter::Slope, s, scratch, none, 1, 3 * kDegree, to);
    engine::CascadeBranch b;
    b.period = start.period;
    b.values = {value};
    b.points = {start};
    cycles.follow(b, to, maxStep, false, nullptr);
    if (refused) *refused = cycles.refusedJumps();
    return b;
  }

  // The largest difference of the states of `coarse` at a few of its values in (from, to) from
  // the gaits of `fine` there (Newton at each value from the fine point just before it). Only
  // where the branch is single-valued in the parameter.
  static double largestOffset(const engine::CascadeBranch& coarse,
                              const engine::CascadeBranch& fine, double from, double to,
                              int* compared) {
    engine::CascadeResult scratch;
    const Settings s;
    const engine::Progress none;
    engine::detail::periodic::CycleBranch<engine::PlanarWalker> cycles(
        walker(), Parameter::Slope, s, scratch, none, 1, 3 * kDegree, 6 * kDegree);
    double worst = 0;
    *compared = 0;
    for (std::size_t i = 0; i < coarse.values.size(); ++i) {
      const double v = coarse.values[i];
      if (!(v > from && v < to)) continue;
      std::size_t j = 0;
      while (j + 1 < fine.values.size() && fine.values[j + 1] <= v) ++j;
      const auto g = cycles.solve(v, fine.points[j].x);
      EXPECT_EQ(g.status, Status::Ok) << v / kDegree;
      if (g.status != Status::Ok) continue;
      ++*compared;
      for (std::size_t m = 0; m < g.x.size(); ++m)
        for (int r = 0; r < 3; ++r)
          worst = std::fmax(worst, std::fabs(g.x[m][r] - coarse.points[i].x[m][r]));
    }
    return worst;
  }

  static engine::CascadeResult* cascade_;
};
engine::CascadeResult* HeavyHipCascade::cascade_ = nullptr;

// Every tail is the orbit that a continuation in a tenth of its step finds from its doubling:
// compared on the first 0.2 degree past each doubling (where the old natural steps jumped onto
// another period-32 orbit at 4.5667 degrees), the states agree to 1e-6.
TEST_F(HeavyHipCascade, TailsAreTheOrbitsOfTheirDoublings) {
  const auto& c = cascade();
  ASSERT_EQ(c.status, Status::Ok) << c.detail;
  ASSERT_EQ(c.doublings.size(), 6u);
  const double published[] = {3.8894, 4.3921, 4.4932, 4.5148, 4.5194, 4.5204};
  for (std::size_t n = 0; n < 6; ++n) {
    EXPECT_NEAR(c.doublings[n] / kDegree, published[n], 1e-4) << n;
    const auto& branch = c.branches[n];
    // each tail reaches the end of the range
    EXPECT_EQ(branch.status, Status::Ok) << n << " " << branch.detail;
    EXPECT_EQ(branch.values.back(), 6 * kDegree) << n;
    const double tailStep =
        std::fmax(0.1 * kDegree / std::pow(4, n), (6 * kDegree - c.doublings[n]) / 32);
    const double window = c.doublings[n] + 0.2 * kDegree;
    const auto fine = followed(c.doublingGaits[n], c.doublings[n], window, tailStep / 10);
    ASSERT_NEAR(fine.values.back(), window, 1e-12) << n << " " << fine.detail;
    int compared = 0;
    EXPECT_LT(largestOffset(branch, fine, c.doublings[n], window, &compared), 1e-6) << n;
    EXPECT_GE(compared, 3) << n;
  }
}

// The tails' tests change sign only where a multiplier crosses: the events are the six doublings
// and nothing else, each confirmed by the multipliers of its gait recomputed from the factors at
// a tighter tolerance, and no sign change was left unreported for want of resolution.
TEST_F(HeavyHipCascade, EveryEventIsAMultiplierThatCrosses) {
  const auto& c = cascade();
  ASSERT_EQ(c.bifurcations.size(), 6u);
  Settings fine;
  fine.RelTol = 1e-13;
  fine.AbsTol = 1e-14;
  for (const auto& b : c.bifurcations) {
    EXPECT_EQ(b.kind, BifurcationKind::PeriodDoubling);
    const auto again = engine::findPeriodicGait(walker(b.value), b.gait.x, b.gait.period, fine);
    ASSERT_EQ(again.status, Status::Ok) << b.period;
    double nearest = HUGE_VAL;
    for (const auto& e : again.eigenvalues) nearest = std::fmin(nearest, std::abs(e + 1.0));
    EXPECT_LT(nearest, 1e-6) << b.period;
  }
  for (const auto& branch : c.branches) EXPECT_EQ(branch.unresolved, 0) << branch.unresolvedWhy;
}

// Past the period-32 doubling the multiplier through -1 grows to thousands within 0.05 degree.
// Newton at the tail's natural step from the branch's tangent at the doubling lands on another
// orbit (a multiplier of 2679 where the doubling's orbit has 2738); the arclength steps of that
// length refuse such landings and stay on the orbit of the doubling.
TEST_F(HeavyHipCascade, AJumpToAnotherOrbitIsRefused) {
  const auto& c = cascade();
  ASSERT_EQ(c.doublings.size(), 6u);
  const double d = c.doublings[5], tailStep = (6 * kDegree - d) / 32, to = d + 2 * tailStep;
  const auto fine = followed(c.doublingGaits[5], d, to, tailStep / 10);
  ASSERT_NEAR(fine.values.back(), to, 1e-12) << fine.detail;
  // Newton at the natural step from the branch's tangent there (the secant through the
  // doubling gait and the gait a thousandth of the step past it)
  engine::PlanarParams at = walker();
  at.slope = d + tailStep / 1000;
  const auto near = engine::findPeriodicGait(at, c.doublingGaits[5].x, 32, {});
  ASSERT_EQ(near.status, Status::Ok);
  std::vector<Reduced> tangent(32);
  for (std::size_t i = 0; i < 32; ++i)
    for (int r = 0; r < 3; ++r)
      tangent[i][r] =
          c.doublingGaits[5].x[i][r] + 1000 * (near.x[i][r] - c.doublingGaits[5].x[i][r]);
  at.slope = d + tailStep;
  engine::CascadeBranch natural;
  natural.values = {at.slope};
  natural.points = {engine::findPeriodicGait(at, tangent, 32, {})};
  ASSERT_EQ(natural.points[0].status, Status::Ok) << natural.points[0].detail;
  int compared = 0;
  EXPECT_GT(largestOffset(natural, fine, d, to, &compared), 1e-2);
  EXPECT_EQ(compared, 1);
  // the arclength steps of that length: some landings refused, every point on the orbit
  int refused = 0;
  const auto stepped = followed(c.doublingGaits[5], d, to, tailStep, &refused);
  ASSERT_NEAR(stepped.values.back(), to, 1e-12) << stepped.detail;
  EXPECT_GT(refused, 0);
  EXPECT_LT(largestOffset(stepped, fine, d, to, &compared), 1e-6);
  EXPECT_GE(compared, 3);
  // whose multiplier through -1 stays negative as it grows
  for (const auto& g : stepped.points) EXPECT_LT(g.eigenvalues[0].real(), -0.9);
}

// The largest exponent on stable period-k gaits is log of the spectral radius per k steps; in
// the chaotic band it is positive.
TEST(EngineCascade, LyapunovExponentOfTheWalk) {
  struct Case {
    double slope;
    int period;  // of the stable gait there; 0 in the chaotic band
  };
  const Case cases[] = {{3, 1}, {4.6, 2}, {4.95, 4}, {5.045, 0}};
  for (const Case& c : cases) {
    const PlanarParams p = onSlope(c.slope);
    const auto l = engine::lyapunovExponent(p, nearGait(c.slope), 600, 1024, Settings{});
    ASSERT_EQ(l.status, Status::Ok) << c.slope << " " << l.detail;
    EXPECT_EQ(l.steps, 1024);
    EXPECT_GT(l.perStepError, 0);
    EXPECT_NEAR(l.perSecond, l.perStep * l.steps / l.time, 1e-12);
    if (c.period == 0) {
      EXPECT_GT(l.perStep, 3 * l.perStepError) << c.slope;
      continue;
    }
    const auto gait = engine::findPeriodicGait(p, {l.x}, c.period, Settings{});
    ASSERT_EQ(gait.status, Status::Ok);
    const double expected = std::log(gait.spectralRadius) / c.period;
    EXPECT_LT(l.perStep, 0) << c.slope;
    EXPECT_NEAR(l.perStep, expected, 3 * l.perStepError + 1e-3) << c.slope;
  }
}

// The sweep measures it on request, at every value, on the attractor it settled on.
TEST(EngineCascade, SweepMeasuresTheExponentWhenAsked) {
  const std::vector<double> values{4.6 * kDegree, 5.045 * kDegree};
  const std::vector<Reduced> starts{nearGait(4.6), nearGait(5.045)};
  Settings s;
  const auto plain = engine::sweepAttractor(PlanarParams{}, Parameter::Slope, values, starts, s);
  for (const auto& point : plain.points) EXPECT_TRUE(std::isnan(point.lyapunov));
  s.LyapunovSteps = 512;
  const auto with = engine::sweepAttractor(PlanarParams{}, Parameter::Slope, values, starts, s);
  ASSERT_EQ(with.status, Status::Ok);
  EXPECT_LT(with.points[0].lyapunov, -3 * with.points[0].lyapunovError);
  EXPECT_GT(with.points[1].lyapunov, 3 * with.points[1].lyapunovError);
  for (const auto& point : with.points) EXPECT_GT(point.lyapunovPerSecond * point.lyapunov, 0);
  // the walks themselves are the same
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < s.Block; ++k)
      EXPECT_EQ(with.points[i].angles[k], plain.points[i].angles[k]);
  s.LyapunovSteps = 8;
  EXPECT_EQ(engine::sweepAttractor(PlanarParams{}, Parameter::Slope, values, starts, s).status,
            Status::BadInput);
}

TEST(EngineCascade, BadInputIsNamed) {
  const Settings s;
  EXPECT_EQ(engine::findPeriodicGait(PlanarParams{}, {kGait}, 0, s).status, Status::BadInput);
  EXPECT_EQ(engine::findPeriodicGait(PlanarParams{}, {kGait, kGait}, 3, s).status,
            Status::BadInput);
  EXPECT_EQ(engine::findPeriodicGait(PlanarParams{}, {{NAN, 0, 0}}, 1, s).status, Status::BadInput);
  EXPECT_EQ(engine::followCascade(PlanarParams{}, {kGait}, Parameter::Slope, 0.05, 0.05, 0.01, 1, s)
                .status,
            Status::BadInput);
  EXPECT_EQ(engine::followCascade(PlanarParams{}, {kGait}, Parameter::Slope, 0.05, 0.08, 0.01, 0, s)
                .status,
            Status::BadInput);
  EXPECT_EQ(engine::lyapunovExponent(PlanarParams{}, kGait, 0, 8, s).status, Status::BadInput);
  // a walker that falls at once has no exponent
  const auto falls = engine::lyapunovExponent(PlanarParams{}, {-0.27, 5, 0.3}, 0, 64, s);
  EXPECT_NE(falls.status, Status::Ok);
  EXPECT_NE(falls.status, Status::BadInput);
}

}  // namespace
