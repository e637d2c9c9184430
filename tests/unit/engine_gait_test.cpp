// SPDX-License-Identifier: BSD-3-Clause
// The planar step map, its Jacobian, the period-one gait and its eigenvalues, the gait followed
// along a parameter, and the first period doubling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine.h"

namespace {

using engine::Parameter;
using engine::PlanarParams;
using engine::Reduced;
using engine::Settings;
using engine::Status;

constexpr double kDegree = M_PI / 180;

// The 3-degree gait and its eigenvalues, from the ode45 loop at RelTol 1e-11 with a refined
// contact: agreement to ~1e-9 in the state and ~1e-6 in the eigenvalues is what that allows.
const Reduced kGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};
const double kGaitPeriod = 0.734346391;
const std::complex<double> kComplexPair{-0.199726118, 0.544476065};
const double kRealEigenvalue = 0.131572606;

// Central differences of P, each column from two evaluations of the map.
engine::Matrix3 differencedJacobian(const PlanarParams& p, const Reduced& x, double h) {
  engine::Matrix3 J{};
  for (int k = 0; k < 3; ++k) {
    Reduced up = x, down = x;
    up[k] += h;
    down[k] -= h;
    const auto a = engine::stepMap(p, up, Settings{}, false);
    const auto b = engine::stepMap(p, down, Settings{}, false);
    EXPECT_EQ(a.status, Status::Ok);
    EXPECT_EQ(b.status, Status::Ok);
    for (int i = 0; i < 3; ++i) J[i][k] = (a.next[i] - b.next[i]) / (2 * h);
  }
  return J;
}

TEST(EngineGait, FixedPointPeriodAndEigenvaluesAtThreeDegrees) {
  // from the walking library's rough guess
  const auto fp = engine::findFixedPoint(PlanarParams{}, {-0.27, 1.08, 0.30}, Settings{});
  ASSERT_EQ(fp.status, Status::Ok) << fp.detail;
  EXPECT_LE(fp.residual, 1e-11);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fp.x[i], kGait[i], 1e-9) << i;
  EXPECT_NEAR(fp.period, kGaitPeriod, 1e-9);
  // eigenvalues by ascending real part: the complex pair, then the real one
  EXPECT_NEAR(fp.eigenvalues[0].real(), kComplexPair.real(), 1e-6);
  EXPECT_NEAR(std::fabs(fp.eigenvalues[0].imag()), kComplexPair.imag(), 1e-6);
  EXPECT_NEAR(fp.eigenvalues[1].real(), kComplexPair.real(), 1e-6);
  EXPECT_EQ(fp.eigenvalues[0], std::conj(fp.eigenvalues[1]));
  EXPECT_NEAR(fp.eigenvalues[2].real(), kRealEigenvalue, 1e-6);
  EXPECT_EQ(fp.eigenvalues[2].imag(), 0);
  // the gait's geometry: legs mirrored, so the half inter-leg angle is minus the stance angle
  EXPECT_NEAR(fp.halfAngle, -fp.x[0], 1e-12);
  EXPECT_NEAR(fp.speed, fp.stepLength / fp.period, 1e-15);
  EXPECT_GT(fp.stats.rhsEvaluations, 0);
}

// The variational Jacobian, contact-time correction included, against central differences of P,
// on the gait and off it (a step that is far from periodic).
TEST(EngineGait, JacobianAgreesWithCentralDifferencesOfTheMap) {
  struct Case {
    PlanarParams params;
    Reduced x;
  };
  PlanarParams steep;
  steep.slope = 4 * kDegree;
  const Case cases[] = {
      {PlanarParams{}, kGait}, {PlanarParams{}, {-0.25, 1.0, 0.45}}, {steep, {-0.3, 1.15, 0.2}}};
  for (const Case& c : cases) {
    const auto m = engine::stepMap(c.params, c.x, Settings{}, true);
    ASSERT_EQ(m.status, Status::Ok);
    ASSERT_TRUE(m.hasJacobian);
    const engine::Matrix3 fd = differencedJacobian(c.params, c.x, 1e-5);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.jacobian[i][k], fd[i][k], 1e-6) << i << k;
    // the map itself is the same with and without sensitivities
    const auto plain = engine::stepMap(c.params, c.x, Settings{}, false);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.next[i], plain.next[i], 1e-10);
  }
}

// Lengthening the legs by s with gravity kept is a change of time scale by sqrt(s): the gait's
// angles stay, its rates shrink by sqrt(s), its period grows by sqrt(s), its eigenvalues stay.
TEST(EngineGait, LegLengthScalesTimeBySquareRoot) {
  const auto base = engine::findFixedPoint(PlanarParams{}, kGait, Settings{});
  const double s = 2.25;
  // from the rough guess, its rates slowed by the same factor
  const Reduced guess{-0.27, 1.08 / std::sqrt(s), 0.30 / std::sqrt(s)};
  const auto longer =
      engine::findFixedPoint(engine::withParameter({}, Parameter::LegLength, s), guess, Settings{});
  ASSERT_EQ(base.status, Status::Ok);
  ASSERT_EQ(longer.status, Status::Ok);
  EXPECT_NEAR(longer.x[0], base.x[0], 1e-9);
  EXPECT_NEAR(longer.x[1], base.x[1] / std::sqrt(s), 1e-9);
  EXPECT_NEAR(longer.x[2], base.x[2] / std::sqrt(s), 1e-9);
  EXPECT_NEAR(longer.period, base.period * std::sqrt(s), 1e-9);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(std::abs(longer.eigenvalues[i] - base.eigenvalues[i]), 0, 1e-7);
}

// The branch at the steps taken (each at most the range's step, the last landing on its end) and,
// with OnRange, at the range's own values.
TEST(EngineGait, ContinuationFollowsTheBranchItselfNotJustItsEnds) {
  for (const bool onRange : {false, true}) {
    Settings settings;
    settings.OnRange = onRange;
    const auto branch = engine::continueGait(PlanarParams{}, kGait, Parameter::Slope, 3 * kDegree,
                                             3.5 * kDegree, 0.1 * kDegree, settings);
    ASSERT_EQ(branch.status, Status::Ok) << branch.detail;
    if (onRange) {
      ASSERT_EQ(branch.values.size(), 6u);
      for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(branch.values[i], (3 + 0.1 * static_cast<double>(i)) * kDegree, 1e-15);
    } else {
      ASSERT_GE(branch.values.size(), 6u);
      for (std::size_t i = 1; i < branch.values.size(); ++i)
        EXPECT_LE(branch.values[i] - branch.values[i - 1], 0.1 * kDegree * (1 + 1e-12));
    }
    EXPECT_EQ(branch.values.back(), 3.5 * kDegree);  // landed on the end to the bit
    for (std::size_t i = 0; i < branch.points.size(); ++i) {
      // each point a gait of its own slope, found afresh from the 3-degree guess
      const auto fresh = engine::findFixedPoint(
          engine::withParameter({}, Parameter::Slope, branch.values[i]), kGait, Settings{});
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(branch.points[i].x[k], fresh.x[k], 1e-9) << i;
      // steeper slopes walk with longer steps
      if (i > 0) {
        EXPECT_GT(branch.values[i], branch.values[i - 1]);
        EXPECT_GT(branch.points[i].halfAngle, branch.points[i - 1].halfAngle);
      }
    }
  }
  // the mass ratio at its own value is the base gait
  const auto ratio =
      engine::continueGait(PlanarParams{}, kGait, Parameter::MassRatio, 2, 2.2, 0.1, Settings{});
  ASSERT_EQ(ratio.status, Status::Ok) << ratio.detail;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ratio.points[0].x[k], kGait[k], 1e-9);
  // the damping acts on the auxiliary rate alone, which is zero on the gait: the same gait for
  // every c
  const auto damping =
      engine::continueGait(PlanarParams{}, kGait, Parameter::Damping, 0, 2, 1, Settings{});
  ASSERT_EQ(damping.status, Status::Ok) << damping.detail;
  for (const auto& point : damping.points)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(point.x[k], kGait[k], 1e-9);
}

// The leg length followed from 1.2 down to 0.3 in one call (steps of at most 0.2, where natural
// steps of 0.2 lose the gait at 0.6): the passive walker's gait scales with L, so at every step
// its angles are those at 1.2 and its rates those times sqrt(1.2 / L), its multipliers the same.
TEST(EngineGait, LegLengthFollowedFarInOneCallScalesTheGait) {
  const PlanarParams at12 = engine::withParameter({}, Parameter::LegLength, 1.2);
  const auto start = engine::findFixedPoint(at12, kGait, Settings{});
  ASSERT_EQ(start.status, Status::Ok);
  const auto branch =
      engine::continueGait(at12, start.x, Parameter::LegLength, 1.2, 0.3, 0.2, Settings{});
  ASSERT_EQ(branch.status, Status::Ok) << branch.detail;
  EXPECT_EQ(branch.values.back(), 0.3);
  ASSERT_GE(branch.values.size(), 5u);
  for (std::size_t i = 0; i < branch.points.size(); ++i) {
    const double L = branch.values[i], rate = std::sqrt(1.2 / L);
    const auto& g = branch.points[i];
    EXPECT_NEAR(g.x[0], start.x[0], 1e-10) << "L = " << L;
    EXPECT_NEAR(g.x[1], start.x[1] * rate, 1e-10) << "L = " << L;
    EXPECT_NEAR(g.x[2], start.x[2] * rate, 1e-10) << "L = " << L;
    for (int k = 0; k < 3; ++k)
      EXPECT_LT(std::abs(g.eigenvalues[k] - start.eigenvalues[k]), 1e-8) << "L = " << L;
    if (i > 0) {
      EXPECT_LT(L, branch.values[i - 1]);
    }
  }
}

// The ode45 sweep saw the gait double its period at 4.3909 degrees.
TEST(EngineGait, FirstPeriodDoublingOnTheSlope) {
  const auto pd = engine::locatePeriodDoubling(PlanarParams{}, kGait, Parameter::Slope, 3 * kDegree,
                                               5 * kDegree, 0.25 * kDegree, Settings{});
  ASSERT_EQ(pd.status, Status::Ok) << pd.detail;
  EXPECT_NEAR(pd.value / kDegree, 4.3909, 1e-4);
  // there, an eigenvalue is real and equal to -1
  EXPECT_NEAR(pd.gait.eigenvalues[0].real(), -1, 1e-6);
  EXPECT_EQ(pd.gait.eigenvalues[0].imag(), 0);
  // not found in a range before it
  const auto none = engine::locatePeriodDoubling(
      PlanarParams{}, kGait, Parameter::Slope, 3 * kDegree, 4 * kDegree, 0.5 * kDegree, Settings{});
  EXPECT_EQ(none.status, Status::NotFound);
}

TEST(EngineGait, BadInputAndLostGaitsEndInAStatus) {
  const double nan = std::nan("");
  Settings noNewton;
  noNewton.MaxNewton = 0;
  PlanarParams zeroLeg;
  zeroLeg.L = 0;
  EXPECT_EQ(engine::stepMap(PlanarParams{}, {nan, 1, 0}, Settings{}, true).status,
            Status::BadInput);
  EXPECT_EQ(engine::stepMap(zeroLeg, kGait, Settings{}, true).status, Status::BadInput);
  EXPECT_EQ(engine::findFixedPoint(PlanarParams{}, {0, nan, 0}, Settings{}).status,
            Status::BadInput);
  // a guess from which the walker falls at once
  EXPECT_EQ(engine::findFixedPoint(PlanarParams{}, {-0.3, 0.1, 0}, Settings{}).status,
            Status::Fell);
  // no Newton iterations allowed from a rough guess
  EXPECT_EQ(engine::findFixedPoint(PlanarParams{}, {-0.27, 1.08, 0.30}, noNewton).status,
            Status::BudgetExhausted);
  EXPECT_EQ(engine::continueGait(PlanarParams{}, kGait, Parameter::Slope, 0.05, 0.06, 0, Settings{})
                .status,
            Status::BadInput);
  EXPECT_EQ(
      engine::continueGait(PlanarParams{}, kGait, Parameter::LegLength, 1, -1, 0.5, Settings{})
          .status,
      Status::BadInput);
  EXPECT_EQ(
      engine::locatePeriodDoubling({}, kGait, Parameter::Slope, 0.05, nan, 0.01, Settings{}).status,
      Status::BadInput);
}

// The walker has a second, short-period gait at 3 degrees, which Newton finds from a guess with
// a faster swing; it is unstable and says so.
TEST(EngineGait, EveryGaitStatesItsStability) {
  const auto gait = engine::findFixedPoint(PlanarParams{}, kGait, Settings{});
  ASSERT_EQ(gait.status, Status::Ok);
  EXPECT_NEAR(gait.spectralRadius, std::abs(kComplexPair), 1e-6);
  EXPECT_TRUE(gait.stable);
  char text[64];
  EXPECT_STREQ(engine::stabilityText(gait, text, sizeof text), "stable");

  const auto fast = engine::findFixedPoint(PlanarParams{}, {-0.257, 1.21, 0.71}, Settings{});
  ASSERT_EQ(fast.status, Status::Ok);
  EXPECT_LT(fast.period, gait.period);
  EXPECT_GT(fast.spectralRadius, 1);
  EXPECT_FALSE(fast.stable);
  EXPECT_STREQ(engine::stabilityText(fast, text, sizeof text), "unstable (|\u03bb| = 4.29)");

  // a search that did not converge is not stable, whatever its last Jacobian says
  Settings noNewton;
  noNewton.MaxNewton = 0;
  const auto rough = engine::findFixedPoint(PlanarParams{}, {-0.27, 1.08, 0.30}, noNewton);
  EXPECT_FALSE(rough.stable);
  EXPECT_STREQ(engine::stabilityText(rough, text, sizeof text), "not converged");
}

// The first doubling on the slope, approached from either side: going up the gait loses
// stability there, going down (from a start already beyond it) it regains it; both agree to
// ParamTol.
TEST(EngineGait, PeriodDoublingFoundInEitherDirectionOfTravel) {
  const auto up = engine::locatePeriodDoubling({}, kGait, Parameter::Slope, 3 * kDegree,
                                               5 * kDegree, 0.25 * kDegree, Settings{});
  ASSERT_EQ(up.status, Status::Ok) << up.detail;
  EXPECT_TRUE(up.losesStability);
  EXPECT_STREQ(up.detail, "");
  const auto start = engine::findFixedPoint(
      engine::withParameter({}, Parameter::Slope, 5 * kDegree), kGait, Settings{});
  ASSERT_EQ(start.status, Status::Ok);
  EXPECT_FALSE(start.stable);
  const auto down = engine::locatePeriodDoubling({}, start.x, Parameter::Slope, 5 * kDegree,
                                                 3 * kDegree, 0.25 * kDegree, Settings{});
  ASSERT_EQ(down.status, Status::Ok) << down.detail;
  EXPECT_FALSE(down.losesStability);
  EXPECT_STREQ(down.detail, "an eigenvalue is already below -1 at the start of the range");
  EXPECT_NEAR(up.value, down.value, 1e-9);

  // the whole branch names it, once, as the same crossing
  const auto branch = engine::continueGait(PlanarParams{}, start.x, Parameter::Slope, 5 * kDegree,
                                           3 * kDegree, 0.25 * kDegree, Settings{});
  ASSERT_EQ(branch.status, Status::Ok);
  ASSERT_EQ(branch.bifurcations.size(), 1u);
  const auto& b = branch.bifurcations[0];
  EXPECT_EQ(b.kind, engine::BifurcationKind::PeriodDoubling);
  EXPECT_STREQ(engine::bifurcationText(b.kind), "period doubling");
  EXPECT_NEAR(b.value, up.value, 1e-9);
  EXPECT_NEAR(b.gait.eigenvalues[0].real(), -1, 1e-6);
  EXPECT_EQ(b.gait.eigenvalues[0].imag(), 0);

  // not found: the value is NaN and the reason the engine's
  const auto none = engine::locatePeriodDoubling({}, start.x, Parameter::Slope, 5 * kDegree,
                                                 4.5 * kDegree, 0.25 * kDegree, Settings{});
  EXPECT_EQ(none.status, Status::NotFound);
  EXPECT_TRUE(std::isnan(none.value));
  EXPECT_STREQ(none.detail, "an eigenvalue is already below -1 at the start of the range");
}

// The doubling boundary in (slope, Mp/M) passes through the doublings a one-parameter search
// finds at its mass ratios.
TEST(EngineGait, DoublingBoundaryFollowsTheOneParameterDoublings) {
  const auto curve =
      engine::followDoublingBoundary({}, kGait, Parameter::Slope, 3 * kDegree, 5 * kDegree,
                                     0.25 * kDegree, Parameter::MassRatio, 2, 2.6, 0.2, Settings{});
  ASSERT_EQ(curve.status, Status::Ok) << curve.detail;
  // along the curve from Mp/M = 2 to 2.6 exactly, in steps of at most 0.2
  ASSERT_GE(curve.points.size(), 4u);
  EXPECT_EQ(curve.points.front().second, 2);
  EXPECT_EQ(curve.points.back().second, 2.6);
  for (const auto& point : curve.points) {
    ASSERT_EQ(point.status, Status::Ok);
    const auto one = engine::locatePeriodDoubling(
        engine::withParameter({}, Parameter::MassRatio, point.second), kGait, Parameter::Slope,
        3 * kDegree, 5 * kDegree, 0.25 * kDegree, Settings{});
    ASSERT_EQ(one.status, Status::Ok) << point.second;
    EXPECT_NEAR(point.first, one.value, 1e-9) << "Mp/M " << point.second;
    EXPECT_NEAR(point.gait.eigenvalues[0].real(), -1, 1e-6);
  }
  // the same parameter twice is no boundary
  EXPECT_EQ(engine::followDoublingBoundary({}, kGait, Parameter::Slope, 0.05, 0.08, 0.01,
                                           Parameter::Slope, 0.05, 0.06, 0.01, Settings{})
                .status,
            Status::BadInput);
}

// A continuation can be stopped between its points; what it reached is kept.
TEST(EngineGait, ContinuationStopsWhenProgressSaysSo) {
  std::size_t calls = 0;
  const auto branch =
      engine::continueGait(PlanarParams{}, kGait, Parameter::Slope, 3 * kDegree, 4 * kDegree,
                           0.1 * kDegree, Settings{}, [&](std::size_t done, std::size_t total) {
                             EXPECT_EQ(total, 11u);
                             ++calls;
                             return done < 3;
                           });
  // done counts the range's steps covered, each step of the branch at most one of them: it stops
  // at the first call past two steps
  EXPECT_EQ(branch.status, Status::Cancelled);
  EXPECT_GE(branch.points.size(), 3u);
  EXPECT_GE(calls, 2u);
  const double covered = (branch.values.back() - 3 * kDegree) / (0.1 * kDegree);
  EXPECT_GE(covered, 2 - 1e-9);
  EXPECT_LT(covered, 3);
}

// With the variational equations, the guard's gradient and the impact's derivative exact to
// rounding, the Jacobian and the multipliers converge with the integration's tolerance as the map
// does: between RelTol 1e-12 and 1e-13 the multipliers agree to 1e-12 and the Jacobian's entries
// to a few units of 1e-12 relative (measured 3.0e-13 and 1.3e-12; central differences of the
// model left 2.9e-10 and 1.5e-10).
TEST(EngineGait, JacobianAndMultipliersConvergeWithTheTolerance) {
  Settings fine, finer;
  fine.RelTol = 1e-12;
  fine.AbsTol = 1e-13;
  finer.RelTol = 1e-13;
  finer.AbsTol = 1e-14;
  const auto gait = engine::findFixedPoint(PlanarParams{}, kGait, finer);
  ASSERT_EQ(gait.status, Status::Ok);
  const auto a = engine::stepMap(PlanarParams{}, gait.x, fine, true);
  const auto b = engine::stepMap(PlanarParams{}, gait.x, finer, true);
  ASSERT_TRUE(a.hasJacobian && b.hasJacobian);
  double jacobian = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      jacobian = std::fmax(jacobian, std::fabs(a.jacobian[i][k] - b.jacobian[i][k]) /
                                         (1 + std::fabs(b.jacobian[i][k])));
  const auto coarser = engine::findFixedPoint(PlanarParams{}, gait.x, fine);
  ASSERT_EQ(coarser.status, Status::Ok);
  double multipliers = 0;
  for (int i = 0; i < 3; ++i)
    multipliers = std::fmax(multipliers, std::abs(coarser.eigenvalues[i] - gait.eigenvalues[i]));
  std::printf("RelTol 1e-12 against 1e-13: Jacobian %.1e (relative), multipliers %.1e\n", jacobian,
              multipliers);
  EXPECT_LT(jacobian, 3e-12);
  EXPECT_LT(multipliers, 1e-12);
}

}  // namespace

// --- the walker's own gait, with no guess ------------------------------------------------------

// Each walker's own gait is a converged long step, and it is the same walker's gait whatever its
// units: M and Mp scaled together, or slope and alpha moved together, or the damping c, leave it;
// g and L scale its rates by sqrt(g / L) and leave its angles.
TEST(EngineOwnGait, AnyWalkersGaitAndItsExactScalings) {
  PlanarParams b;  // walker B
  b.M = 6;
  b.Mp = 4;
  b.L = 1.2;
  const engine::OwnGaitResult own = engine::findOwnGait(b, Settings{});
  ASSERT_TRUE(own.lost.empty()) << own.lost;
  ASSERT_EQ(own.gait.status, Status::Ok);
  EXPECT_EQ(own.gait.branch, engine::PlanarGaitBranch::LongStep);
  EXPECT_LE(own.gait.residual, 1e-10);
  struct Case {
    const char* what;
    PlanarParams p;
    double rate;  // the rates' factor against walker B's
  };
  const auto with = [&](auto change) {
    PlanarParams p = b;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"masses x10", with([](PlanarParams& p) { p.M *= 10, p.Mp *= 10; }), 1},
      {"slope and alpha +1 deg",
       with([](PlanarParams& p) { p.slope += kDegree, p.alpha = kDegree; }), 1},
      {"damping 5", with([](PlanarParams& p) { p.c = 5; }), 1},
      {"L 1", with([](PlanarParams& p) { p.L = 1; }), std::sqrt(1.2)},
      {"L 2", with([](PlanarParams& p) { p.L = 2; }), std::sqrt(1.2 / 2)},
      {"g 1.62", with([](PlanarParams& p) { p.g = 1.62; }), std::sqrt(1.62 / 9.81)},
  };
  for (const Case& c : cases) {
    const engine::OwnGaitResult r = engine::findOwnGait(c.p, Settings{});
    ASSERT_EQ(r.gait.status, Status::Ok) << c.what << ": " << r.lost;
    EXPECT_NEAR(r.gait.x[0], own.gait.x[0], 1e-9) << c.what;
    EXPECT_NEAR(r.gait.x[1], own.gait.x[1] * c.rate, 1e-9) << c.what;
    EXPECT_NEAR(r.gait.x[2], own.gait.x[2] * c.rate, 1e-9) << c.what;
  }
}

// The default walker's own gait is Newton's from make walk's guess, to the bit; a walker of
// other masses and legs, where Newton from that guess (rates scaled) fails, has one too.
TEST(EngineOwnGait, TheDefaultWalkersGaitAndOneNewtonMisses) {
  const engine::OwnGaitResult own = engine::findOwnGait(PlanarParams{}, Settings{});
  const auto newton = engine::findFixedPoint(PlanarParams{}, {-0.27, 1.09, 0.38}, Settings{});
  ASSERT_EQ(own.gait.status, Status::Ok);
  EXPECT_EQ(own.gait.x, newton.x);
  PlanarParams p;
  p.M = 6;
  p.Mp = 4;
  EXPECT_NE(engine::findFixedPoint(p, {-0.27, 1.09, 0.38}, Settings{}).status, Status::Ok);
  const engine::OwnGaitResult r = engine::findOwnGait(p, Settings{});
  ASSERT_EQ(r.gait.status, Status::Ok) << r.lost;
  EXPECT_EQ(r.gait.branch, engine::PlanarGaitBranch::LongStep);
  const auto step = engine::stepMap(p, r.gait.x, Settings{}, false);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(step.next[i], r.gait.x[i], 1e-10) << i;
}

// The planar_ab walker's own gait, through its legs' inertia and the place of their mass; at
// a = L/2, I = 0 it is the planar walker's.
TEST(EngineOwnGait, PlanarABWalkersOwnGait) {
  engine::PlanarABParams ab;
  ab.Mp = 3;
  ab.a = 0.9;
  ab.I = 0.05;
  const engine::OwnGaitResult r = engine::findOwnGait(ab, Settings{});
  ASSERT_EQ(r.gait.status, Status::Ok) << r.lost;
  EXPECT_EQ(r.gait.fullSize, 4u);
  const auto step = engine::stepMap(ab, r.gait.x, Settings{}, false);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(step.next[i], r.gait.x[i], 1e-10) << i;
  engine::PlanarABParams mid;
  mid.M = 6;
  mid.Mp = 4;
  PlanarParams planar;
  planar.M = 6;
  planar.Mp = 4;
  const auto a = engine::findOwnGait(mid, Settings{}), b = engine::findOwnGait(planar, Settings{});
  ASSERT_EQ(a.gait.status, Status::Ok) << a.lost;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.gait.x[i], b.gait.x[i], 1e-9) << i;
}

// Where no gait lies on the way, the result says where it was lost and why: uphill, the branch
// from 3 degrees folds at level ground; a bad walker is refused before any solve.
TEST(EngineOwnGait, SaysWhereTheGaitWasLost) {
  PlanarParams uphill;
  uphill.slope = -2 * kDegree;
  const engine::OwnGaitResult r = engine::findOwnGait(uphill, Settings{});
  EXPECT_EQ(r.gait.status, Status::NotFound);
  EXPECT_NE(r.lost.find("following slope (deg) from 3 to -2, at slope (deg) = "), std::string::npos)
      << r.lost;
  EXPECT_NE(r.lost.find("fold"), std::string::npos) << r.lost;
  PlanarParams bad;
  bad.L = -1;
  const engine::OwnGaitResult refused = engine::findOwnGait(bad, Settings{});
  EXPECT_EQ(refused.gait.status, Status::BadInput);
  EXPECT_FALSE(refused.lost.empty());
}
