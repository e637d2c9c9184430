// SPDX-License-Identifier: BSD-3-Clause
// The walker with its leg masses anywhere along the legs, through its description alone: with the
// masses at mid-leg and no leg inertia it is the planar walker (gait, multipliers and first period
// doubling to rounding, and on rough terrain); elsewhere its Jacobian is the map's derivative, its
// gait and first doubling move with the mass position, and its walks on rough terrain are its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cascade_analysis.h"
#include "gait_analysis.h"
#include "planar_ab_walker.h"
#include "terrain_analysis.h"

namespace {

using engine::PlanarABWalker;
using engine::Reduced;
using engine::Settings;
using engine::Status;

constexpr double kDegree = M_PI / 180;
const Reduced kGuess{-0.27, 1.08, 0.30};

engine::FixedPointResult gaitOf(const PlanarABParams& p, const Reduced& guess) {
  return engine::detail::checkedGait<PlanarABWalker>(p, guess, Settings{}, {});
}

// The period doubling along the slope nearest `from` (where the gait `guess` is), searched towards
// `to`, as locatePeriodDoubling reports it for the planar walker.
engine::PeriodDoublingResult doublingOf(const PlanarABParams& p, const Reduced& guess, double from,
                                        double to) {
  return engine::doublingOf(engine::detail::checkedBranch<PlanarABWalker>(
      p, guess, PlanarABWalker::Parameter::Slope, from, to, 0.25 * kDegree, Settings{}, true, {}));
}

double largest(std::initializer_list<double> differences) {
  double m = 0;
  for (const double d : differences) m = std::fmax(m, std::fabs(d));
  return m;
}

// The planar walker (alpha 0, its auxiliary rate zero on every gait) and this one with the leg
// masses at mid-leg and no leg inertia evaluate the same equations in different arithmetic, so
// they agree to rounding: the states (P(x), the gait, its step time) to a few units of 1e-14, as
// far as the integration carries the rounding; the Jacobians and the multipliers to ~1e-13, both
// walkers' variational equations, guard gradients and impact derivatives being exact to rounding
// (dual numbers through the closed forms, swing.h); the first doubling's slope (located to
// ParamTol = 1e-9) to ~1e-10.
TEST(EnginePlanarAB, AtMidLegWithoutInertiaItIsThePlanarWalker) {
  PlanarABParams ab;
  ab.a = ab.L / 2;
  ab.I = 0;
  const engine::PlanarParams planar;
  ASSERT_EQ(ab.slope, planar.slope);

  const auto theirs = engine::findFixedPoint(planar, kGuess, Settings{});
  ASSERT_EQ(theirs.status, Status::Ok) << theirs.detail;
  const auto map = engine::detail::checkedStepMap<PlanarABWalker>(ab, theirs.x, Settings{}, true);
  const auto planarMap = engine::stepMap(planar, theirs.x, Settings{}, true);
  ASSERT_EQ(map.status, Status::Ok);
  ASSERT_EQ(planarMap.status, Status::Ok);
  double mapDifference = 0, jacobianDifference = 0;
  for (int i = 0; i < 3; ++i) {
    mapDifference = std::fmax(mapDifference, std::fabs(map.next[i] - planarMap.next[i]));
    for (int k = 0; k < 3; ++k)
      jacobianDifference =
          std::fmax(jacobianDifference, std::fabs(map.jacobian[i][k] - planarMap.jacobian[i][k]));
  }

  const auto mine = gaitOf(ab, kGuess);
  ASSERT_EQ(mine.status, Status::Ok) << mine.detail;
  const double gaitDifference =
      largest({mine.x[0] - theirs.x[0], mine.x[1] - theirs.x[1], mine.x[2] - theirs.x[2],
               mine.period - theirs.period, mine.stepLength - theirs.stepLength});
  double multiplierDifference = 0;
  for (int i = 0; i < 3; ++i)
    multiplierDifference =
        std::fmax(multiplierDifference, std::abs(mine.eigenvalues[i] - theirs.eigenvalues[i]));

  const auto pd = doublingOf(ab, mine.x, 3 * kDegree, 8 * kDegree);
  const auto planarPd =
      engine::locatePeriodDoubling(planar, theirs.x, engine::Parameter::Slope, 3 * kDegree,
                                   8 * kDegree, 0.25 * kDegree, Settings{});
  ASSERT_EQ(pd.status, Status::Ok) << pd.detail;
  ASSERT_EQ(planarPd.status, Status::Ok) << planarPd.detail;
  const double doublingDifference = std::fabs(pd.value - planarPd.value);

  std::printf(
      "a = L/2, I = 0 against the planar walker: P(x) %.1e, dP/dx %.1e, gait (x, step time, "
      "length) %.1e, multipliers %.1e, first doubling's slope %.1e (at %.9f deg)\n",
      mapDifference, jacobianDifference, gaitDifference, multiplierDifference, doublingDifference,
      pd.value / kDegree);
  EXPECT_LT(mapDifference, 1e-13);
  EXPECT_LT(gaitDifference, 1e-12);
  EXPECT_LT(jacobianDifference, 1e-12);
  EXPECT_LT(multiplierDifference, 1e-12);
  EXPECT_LT(doublingDifference, 1e-10);
  EXPECT_NEAR(pd.gait.eigenvalues[0].real(), -1, 1e-6);
}

// The variational Jacobian with the contact-time correction, through the four-element chart,
// against central differences of the map, with the mass off mid-leg and the legs' inertia on.
TEST(EnginePlanarAB, JacobianIsTheDerivativeOfTheMap) {
  PlanarABParams p;
  p.a = 0.35;
  p.I = 0.05;
  const Reduced x{-0.25, 1.0, 0.4};
  const auto m = engine::detail::checkedStepMap<PlanarABWalker>(p, x, Settings{}, true);
  ASSERT_EQ(m.status, Status::Ok) << m.detail;
  const double h = 1e-5;
  for (int k = 0; k < 3; ++k) {
    Reduced up = x, down = x;
    up[k] += h;
    down[k] -= h;
    const auto a = engine::detail::checkedStepMap<PlanarABWalker>(p, up, Settings{}, false);
    const auto b = engine::detail::checkedStepMap<PlanarABWalker>(p, down, Settings{}, false);
    ASSERT_EQ(a.status, Status::Ok);
    ASSERT_EQ(b.status, Status::Ok);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(m.jacobian[i][k], (a.next[i] - b.next[i]) / (2 * h), 1e-6) << i << k;
  }
  // the step conserves the energy along the swing and loses kinetic energy at the impact
  const auto alone = engine::detail::checkedStepMap<PlanarABWalker>(p, x, Settings{}, false);
  ASSERT_EQ(alone.status, Status::Ok);
  const auto start = PlanarABWalker::energy(p, PlanarABWalker::expand(p, x));
  EXPECT_NEAR(alone.step.Tminus + alone.step.Vminus, start.kinetic + start.potential, 1e-8);
  EXPECT_GT(alone.step.lost, 0);
}

// At three mass positions: the gait on the 3-degree slope (followed there from mid-leg along
// a / L) and the first period doubling up the slope from 1 degree (the gait followed down to it
// first), printed for the record. The higher the leg masses sit, the faster and shorter the step
// and the steeper the slope the period-one gait keeps its stability to.
TEST(EnginePlanarAB, GaitAndFirstDoublingMoveWithTheMassPosition) {
  using Parameter = PlanarABWalker::Parameter;
  const PlanarABParams mid;
  const auto start = gaitOf(mid, kGuess);
  ASSERT_EQ(start.status, Status::Ok) << start.detail;
  engine::FixedPointResult lower;
  engine::PeriodDoublingResult lowerDoubling;
  for (const double position : {0.3, 0.5, 0.7}) {
    const auto along = engine::detail::checkedBranch<PlanarABWalker>(
        mid, start.x, Parameter::MassPosition, 0.5, position, 0.05, Settings{}, false, {});
    ASSERT_EQ(along.status, Status::Ok) << position << ": " << along.detail;
    const auto& gait = along.points.back();
    const PlanarABParams p = PlanarABWalker::withValue(mid, Parameter::MassPosition, position);
    const auto down = engine::detail::checkedBranch<PlanarABWalker>(
        p, gait.x, Parameter::Slope, 3 * kDegree, 1 * kDegree, 0.25 * kDegree, Settings{}, false,
        {});
    ASSERT_EQ(down.status, Status::Ok) << position << ": " << down.detail;
    const auto pd = doublingOf(p, down.points.back().x, 1 * kDegree, 8 * kDegree);
    ASSERT_EQ(pd.status, Status::Ok) << position << ": " << pd.detail;
    EXPECT_TRUE(pd.losesStability);
    EXPECT_NEAR(pd.gait.eigenvalues[0].real(), -1, 1e-6);
    std::printf(
        "a/L = %.1f at 3 deg: gait x = [%.9f; %.9f; %.9f], step %.9f s, length %.9f m, |λ| = "
        "%.6f; first period doubling at slope %.9f deg\n",
        position, gait.x[0], gait.x[1], gait.x[2], gait.period, gait.stepLength,
        gait.spectralRadius, pd.value / kDegree);
    if (position > 0.3) {
      EXPECT_LT(gait.period, lower.period) << position;
      EXPECT_GT(pd.value, lowerDoubling.value) << position;
    }
    lower = gait;
    lowerDoubling = pd;
  }
}

// Parameters outside the rows of the model's table, and a leg mass at the hip with no inertia
// (the swing leg would have none about the hip), are bad input before any swing.
TEST(EnginePlanarAB, ParametersOutsideTheTableAreBadInput) {
  const auto with = [](double PlanarABParams::*field, double value) {
    PlanarABParams p;
    p.*field = value;
    return p;
  };
  PlanarABParams atHip;
  atHip.a = atHip.L;
  const PlanarABParams bad[] = {with(&PlanarABParams::M, 0),
                                with(&PlanarABParams::a, 1.01),
                                with(&PlanarABParams::a, -0.1),
                                with(&PlanarABParams::I, -1e-3),
                                with(&PlanarABParams::g, NAN),
                                with(&PlanarABParams::slope, 0.6),
                                atHip};
  for (const PlanarABParams& p : bad) {
    const auto gait = gaitOf(p, kGuess);
    EXPECT_EQ(gait.status, Status::BadInput);
    EXPECT_STRNE(gait.detail, "");
    EXPECT_EQ(gait.stats.rhsEvaluations, 0);
  }
  // at the hip with inertia it walks
  atHip.I = 0.05;
  EXPECT_EQ(PlanarABWalker::checkParams(atHip), nullptr);
}

// The cascade through the description: at mid-leg without leg inertia its first two doublings
// along the slope are the planar walker's, each located to ParamTol.
TEST(EnginePlanarAB, CascadeAtMidLegIsThePlanarWalkers) {
  const PlanarABParams ab;
  const auto start = gaitOf(ab, kGuess);
  ASSERT_EQ(start.status, Status::Ok) << start.detail;
  const Settings s;
  const auto mine = engine::detail::periodic::cascadeOf<PlanarABWalker>(
      ab, {start.x}, PlanarABWalker::Parameter::Slope, 3 * kDegree, 5.1 * kDegree, 0.1 * kDegree, 2,
      s, {});
  const auto theirs =
      engine::followCascade(engine::PlanarParams{}, {start.x}, engine::Parameter::Slope,
                            3 * kDegree, 5.1 * kDegree, 0.1 * kDegree, 2, s);
  ASSERT_EQ(mine.status, Status::Ok) << mine.detail;
  ASSERT_EQ(theirs.status, Status::Ok) << theirs.detail;
  ASSERT_EQ(mine.doublings.size(), 2u);
  ASSERT_EQ(theirs.doublings.size(), 2u);
  for (std::size_t n = 0; n < 2; ++n)
    EXPECT_NEAR(mine.doublings[n], theirs.doublings[n], s.ParamTol) << n;
  // the branch of period two starts stable
  ASSERT_GE(mine.branches.size(), 2u);
  EXPECT_TRUE(mine.branches[1].points.front().stable);
}

// The terrain analyses through the description. At mid-leg without leg inertia: the Monte Carlo's
// steps per walker are the planar walker's (whole numbers: rounding moves no fall by a step), and
// the mean, the sensitivity norm, the largest single steps and the chain's figures agree to
// rounding (the chain's mesh cells, drawn from the visited states, are the same cells).
TEST(EnginePlanarAB, OnRoughTerrainAtMidLegItIsThePlanarWalker) {
  using engine::detail::largestSingleStepOf;
  using engine::detail::terrainChainOf;
  using engine::detail::terrainWalkersOf;
  const PlanarABParams ab;
  const engine::PlanarParams planar;
  const auto mine = gaitOf(ab, kGuess);
  const auto theirs = engine::findFixedPoint(planar, kGuess, Settings{});
  ASSERT_EQ(mine.status, Status::Ok) << mine.detail;
  ASSERT_EQ(theirs.status, Status::Ok) << theirs.detail;
  Settings s;
  s.MaxSteps = 300;
  const double sigma = 0.004;

  const auto walkers = terrainWalkersOf<PlanarABWalker>(ab, mine.q, sigma, 42, 1, 40, s, {});
  const auto planarWalkers = engine::terrainWalkers(planar, theirs.q, sigma, 42, 1, 40, s);
  ASSERT_EQ(walkers.status, Status::Ok) << walkers.detail;
  EXPECT_EQ(walkers.steps, planarWalkers.steps);
  EXPECT_GT(walkers.falls, 30u);
  EXPECT_NEAR(walkers.mean, planarWalkers.mean, 1e-12 * planarWalkers.mean);

  const auto sensitivity = engine::detail::gaitSensitivityOf<PlanarABWalker>(ab, mine.q, 40, s);
  const auto planarSensitivity = engine::gaitSensitivity(planar, theirs.q, 40, s);
  ASSERT_EQ(sensitivity.status, Status::Ok) << sensitivity.detail;
  EXPECT_NEAR(sensitivity.norm, planarSensitivity.norm, 1e-8 * planarSensitivity.norm);

  const engine::SurvivalScan scan{-0.03, 0.03, 1e-3};
  const double tol = 1e-6;
  const auto largest = largestSingleStepOf<PlanarABWalker>(ab, mine.q, tol, scan, s, {});
  const auto planarLargest = engine::largestSingleStep(planar, theirs.q, tol, scan, s);
  ASSERT_EQ(largest.status, planarLargest.status) << largest.detail;
  EXPECT_NEAR(largest.down, planarLargest.down, tol);
  EXPECT_NEAR(largest.up, planarLargest.up, tol);
  EXPECT_EQ(largest.downReturnSteps, planarLargest.downReturnSteps);

  engine::ChainSettings chain;
  chain.nodes = 300;
  chain.heights = 12;
  chain.explorers = 8;
  chain.exploreSteps = 200;
  const auto markov = terrainChainOf<PlanarABWalker>(ab, mine.q, 0.005, chain, s, {}, {});
  const auto planarMarkov = engine::terrainChain(planar, theirs.q, 0.005, chain, s);
  ASSERT_EQ(markov.status, Status::Ok) << markov.why();
  ASSERT_EQ(planarMarkov.status, Status::Ok) << planarMarkov.why();
  EXPECT_EQ(markov.nodes.size(), planarMarkov.nodes.size());
  EXPECT_NEAR(markov.lambda2, planarMarkov.lambda2, 1e-9);
  EXPECT_NEAR(markov.meanFromGait, planarMarkov.meanFromGait, 1e-7 * planarMarkov.meanFromGait);
  std::printf(
      "rough terrain, a = L/2, I = 0 against the planar walker: mean steps %.1e, sensitivity "
      "norm %.1e, largest step down %.1e, lambda2 %.1e, chain's mean from the gait %.1e\n",
      walkers.mean - planarWalkers.mean, sensitivity.norm - planarSensitivity.norm,
      largest.down - planarLargest.down, markov.lambda2 - planarMarkov.lambda2,
      markov.meanFromGait - planarMarkov.meanFromGait);
}

// With the leg masses high on the legs (a stable gait) the walker's terrain is its own: its Monte
// Carlo falls are not the planar walker's, each walker replays from its seed and index, a
// footfall's impact takes kinetic energy and never gives it, and the terrain step at dh = 0 is its
// ramp step to the bit.
TEST(EnginePlanarAB, OnRoughTerrainWithTheMassHighItWalksItsOwn) {
  using Parameter = PlanarABWalker::Parameter;
  const PlanarABParams mid;
  const auto start = gaitOf(mid, kGuess);
  ASSERT_EQ(start.status, Status::Ok) << start.detail;
  const auto along = engine::detail::checkedBranch<PlanarABWalker>(
      mid, start.x, Parameter::MassPosition, 0.5, 0.7, 0.05, Settings{}, false, {});
  ASSERT_EQ(along.status, Status::Ok) << along.detail;
  const PlanarABParams high = PlanarABWalker::withValue(mid, Parameter::MassPosition, 0.7);
  const auto gait = gaitOf(high, along.points.back().x);
  ASSERT_EQ(gait.status, Status::Ok) << gait.detail;
  Settings s;
  s.MaxSteps = 300;
  const double sigma = 0.004;
  const auto walkers =
      engine::detail::terrainWalkersOf<PlanarABWalker>(high, gait.q, sigma, 42, 1, 24, s, {});
  const auto planar =
      engine::terrainWalkers(engine::PlanarParams{}, gaitOf(mid, kGuess).q, sigma, 42, 1, 24, s);
  ASSERT_EQ(walkers.status, Status::Ok) << walkers.detail;
  EXPECT_NE(walkers.steps, planar.steps);
  for (const std::size_t i : {0u, 5u, 17u}) {
    const auto dh = engine::terrainHeights(42, 1 + i, sigma, s.MaxSteps);
    const auto walk = engine::detail::terrainWalkOf<PlanarABWalker>(high, gait.q, dh, s, {});
    EXPECT_EQ(walk.strikes, walkers.steps[i]) << "walker " << i + 1;
    for (const auto& step : walk.steps) {
      if (step.status == Status::Ok) {
        EXPECT_LE(step.Tplus, step.Tminus * (1 + 1e-12));
      }
    }
  }
  const auto flat = engine::detail::terrainStepOf<PlanarABWalker>(high, gait.q, 0, s);
  const auto ramp = PlanarABWalker::step(high, gait.q, s);
  EXPECT_EQ(std::memcmp(&flat.qplus, &ramp.qplus, sizeof flat.qplus), 0);
  const auto sensitivity = engine::detail::gaitSensitivityOf<PlanarABWalker>(high, gait.q, 40, s);
  ASSERT_EQ(sensitivity.status, Status::Ok) << sensitivity.detail;
  EXPECT_GT(sensitivity.norm, 0);
  std::printf(
      "rough terrain, a/L = 0.7: mean steps before the fall %.1f (%zu of 24 fell), "
      "sensitivity norm %.6f\n",
      walkers.mean, walkers.falls, sensitivity.norm);
}

}  // namespace
