// SPDX-License-Identifier: BSD-3-Clause
// One step and walks of the engine: heel strike located exactly, energy along the swing and
// through the impact, the spatial walker's mirrored hip width, falls and bad input as outcomes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine.h"

namespace {

using engine::Settings;
using engine::State;
using engine::Status;
using engine::Walker;
using engine::WalkerKind;

// The 3-degree gait's post-impact state, from the ode45 loop with a refined contact.
const engine::Reduced kGait{-0.271028680498840, 1.092383589884323, 0.377373948908717};
const double kGaitPeriod = 0.734346391;

// Forward speed, rolled a little: two heel strikes before the spatial walker rolls over.
const State kSpatialStart{-0.05, -0.15, 0.30, 0, 0.80, -1.00};

Walker planar() { return Walker{}; }

Walker spatial() {
  Walker w;
  w.record = engine::SpatialParams{};
  return w;
}

double totalEnergy(const Walker& walker, const State& q) {
  const engine::Energy e = engine::walkerEnergy(walker, q);
  return e.kinetic + e.potential;
}

TEST(EngineStep, PlanarGaitStepEndsInHeelStrikeLocatedExactly) {
  Walker walker = planar();
  const engine::StepResult r = engine::step(walker, engine::expandPlanar(kGait), Settings{});
  ASSERT_EQ(r.status, Status::Ok) << engine::statusText(r.status);
  EXPECT_LE(std::fabs(r.guard), 1e-13);
  EXPECT_NEAR(r.period, kGaitPeriod, 1e-9);
  // the gait repeats: the next post-impact state is the start
  const engine::Reduced next = engine::reducePlanar(r.qplus);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(next[i], kGait[i], 1e-9) << i;
  // the legs are mirrored at contact, the swing foot well ahead
  EXPECT_NEAR(r.qminus[0], -r.qminus[1], 1e-12);
  EXPECT_GT(r.ahead, 0.4);
  EXPECT_NEAR(r.halfAngle, -kGait[0], 1e-9);
  // provenance
  EXPECT_GT(r.stats.steps, 0);
  EXPECT_GT(r.stats.rhsEvaluations, r.stats.steps);
  EXPECT_GT(r.stats.eventIterations, 0);
  EXPECT_EQ(r.stats.relTol, Settings{}.RelTol);
}

TEST(EngineStep, ContactTimeIsStableUnderTighterTolerances) {
  // the located contact moves only by the integration error, not by the event logic
  Walker walker = planar();
  Settings loose, tight;
  loose.RelTol = 1e-10;
  tight.RelTol = 1e-13;
  tight.AbsTol = 1e-14;
  const auto a = engine::step(walker, engine::expandPlanar(kGait), loose);
  const auto b = engine::step(walker, engine::expandPlanar(kGait), tight);
  ASSERT_EQ(a.status, Status::Ok);
  ASSERT_EQ(b.status, Status::Ok);
  EXPECT_NEAR(a.period, b.period, 1e-9);
  EXPECT_LE(std::fabs(b.guard), 1e-13);
}

// A transient planar walk against the ode45 loop (walk_steps at RelTol 1e-11, refined contact).
TEST(EngineStep, PlanarWalkAgreesWithTheOde45Loop) {
  const double periods[] = {0.7440667126525, 0.6698817463415, 0.7028832775799};
  const engine::Reduced after[] = {{-0.24433679662694, 1.0550369117188, 0.47982338899923},
                                   {-0.26692984366549, 1.1219006494513, 0.49626717016467},
                                   {-0.28465097134889, 1.1212143284835, 0.3708734205536}};
  const double lost[] = {4.014731949648, 4.920077070881, 6.059017212673};
  Walker walker = planar();
  int k = 0;
  const auto r = engine::walk(walker, engine::expandPlanar({-0.25, 1.0, 0.45}), 3, Settings{},
                              [&](int, const engine::StepResult& s) {
                                EXPECT_NEAR(s.period, periods[k], 1e-9) << k;
                                const engine::Reduced x = engine::reducePlanar(s.qplus);
                                for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], after[k][i], 1e-9);
                                EXPECT_NEAR(s.lost, lost[k], 1e-8) << k;
                                ++k;
                                return true;
                              });
  EXPECT_EQ(r.status, Status::Ok);
  EXPECT_EQ(r.steps, 3);
}

// Energy is conserved along a swing: stop the swing early with MaxTime and compare.
TEST(EngineStep, EnergyIsConservedAlongTheSwing) {
  struct Case {
    Walker walker;
    State start;
    double until;
  };
  const std::vector<Case> cases = {
      {planar(), engine::expandPlanar(kGait), 0.2},
      {planar(), engine::expandPlanar(kGait), 0.7},
      {planar(), {-0.2, 0.25, 1.3, -0.4, 0, 0}, 0.35},
      {spatial(), kSpatialStart, 0.15},
      {spatial(), kSpatialStart, 0.4},
  };
  for (const Case& c : cases) {
    Walker walker = c.walker;
    Settings s;
    s.MaxTime = c.until;
    const auto r = engine::step(walker, c.start, s);
    const double e0 = totalEnergy(c.walker, c.start);
    ASSERT_EQ(r.status, Status::NoContact) << engine::statusText(r.status) << " until " << c.until;
    EXPECT_DOUBLE_EQ(r.tend, c.until);
    EXPECT_NEAR(totalEnergy(c.walker, r.qend), e0, 1e-10 * std::fabs(e0)) << c.until;
  }
}

// On the period-one gait the kinetic energy lost at heel strike is what the walker gains by
// descending one step: (2M + Mp) g times the drop step length * sin(slope).
TEST(EngineStep, EnergyLostPerImpactEqualsTheDescentPerStep) {
  Walker walker = planar();
  const auto r = engine::step(walker, engine::expandPlanar(kGait), Settings{});
  ASSERT_EQ(r.status, Status::Ok);
  const engine::PlanarParams& p = std::get<engine::PlanarParams>(walker.record);
  const double descent = (2 * p.M + p.Mp) * p.g * r.ahead * std::sin(p.slope - p.alpha);
  EXPECT_GT(r.lost, 0);
  EXPECT_NEAR(r.lost, descent, 1e-10 * descent);
}

TEST(EngineStep, SpatialImpactMirrorsTheWalkerAndLosesKineticEnergy) {
  Walker walker = spatial();
  const double w = std::get<engine::SpatialParams>(walker.record).w;
  const auto r = engine::step(walker, kSpatialStart, Settings{});
  ASSERT_EQ(r.status, Status::Ok) << engine::statusText(r.status);
  EXPECT_EQ(std::get<engine::SpatialParams>(walker.record).w, -w);
  EXPECT_LE(std::fabs(r.guard), 1e-13);
  EXPECT_LE(r.Tplus, r.Tminus);
  EXPECT_GT(r.lost, 0);
  // legs exchanged: the new stance angle is the old swing leg's, the inter-leg angle negated
  EXPECT_NEAR(r.qplus[1], r.qminus[1] + r.qminus[2], 1e-15);
  EXPECT_NEAR(r.qplus[2], -r.qminus[2], 1e-15);
}

TEST(EngineStep, SpatialWalkFlipsTheHipWidthAtEveryHeelStrikeUntilItRollsOver) {
  Walker walker = spatial();
  const double w = std::get<engine::SpatialParams>(walker.record).w;
  // contacts of the same walk with the ode45 loop (walk_steps at RelTol 1e-11, refined contact)
  const double periods[] = {0.540133534293, 0.578929211809};
  const State contacts[] = {{-0.0192673567671, 0.183977647169, -0.357105498638, 0.142092856451,
                             0.979467193959, -0.268221461833},
                            {-0.122346914622, 0.122040532769, -0.321033298894, -0.58805335772,
                             0.680695282738, -0.765137167025}};
  int observed = 0;
  const auto observer = [&](int k, const engine::StepResult& s) {
    EXPECT_EQ(k, ++observed);
    if (s.status == Status::Ok && k <= 2) {
      EXPECT_LE(s.Tplus, s.Tminus);
      EXPECT_NEAR(s.period, periods[k - 1], 1e-10);
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(s.qminus[i], contacts[k - 1][i], 1e-9) << k;
    }
    return true;
  };
  const auto r = engine::walk(walker, kSpatialStart, 50, Settings{}, observer);
  EXPECT_EQ(r.status, Status::RolledOver) << engine::statusText(r.status);
  EXPECT_EQ(r.steps, 2);
  EXPECT_EQ(observed, r.steps + 1);
  EXPECT_EQ(std::get<engine::SpatialParams>(walker.record).w, r.steps % 2 ? -w : w);
  // the walk's records: every heel strike and the roll-over that ended it, each with the hip
  // width it leaves in force (the mirrored walker after each impact, the same after the failure)
  ASSERT_EQ(r.records.size(), static_cast<std::size_t>(r.steps + 1));
  for (std::size_t k = 0; k < r.records.size(); ++k) {
    const bool struck = k < static_cast<std::size_t>(r.steps);
    EXPECT_EQ(r.records[k].status, struck ? Status::Ok : Status::RolledOver) << k;
    EXPECT_EQ(r.records[k].w, (k % 2 == 0) == struck ? -w : w) << k;
  }
  EXPECT_EQ(r.records.back().qend, r.q);
  EXPECT_GE(std::fabs(r.q[0]), Settings{}.RollLimit * (1 - 1e-9));
}

TEST(EngineStep, FallsAndMissedContactsAreOutcomesWithReasons) {
  struct Case {
    const char* what;
    Walker walker;
    State start;
    double maxTime;
    Status expected;
  };
  const std::vector<Case> cases = {
      // far too slow to vault over the stance foot: falls back, hip to the ground
      {"planar falls back", planar(), engine::expandPlanar({-0.3, 0.1, 0.0}), 4, Status::Fell},
      {"planar falls forward", planar(), engine::expandPlanar({0.3, 3.0, 0.0}), 4, Status::Fell},
      {"spatial rolls over", spatial(), {0.3, -0.1, 0.2, 3.0, 0.5, -0.5}, 4, Status::RolledOver},
      {"spatial rolls back", spatial(), {0.3, -0.1, 0.2, -2.0, 0.5, -0.5}, 4, Status::RolledOver},
      {"cut short", planar(), engine::expandPlanar(kGait), 0.1, Status::NoContact},
  };
  for (const Case& c : cases) {
    Walker walker = c.walker;
    Settings s;
    s.MaxTime = c.maxTime;
    const auto r = engine::step(walker, c.start, s);
    EXPECT_EQ(r.status, c.expected) << c.what << ": " << engine::statusText(r.status);
    EXPECT_GT(r.tend, 0) << c.what;
    EXPECT_LE(r.tend, c.maxTime) << c.what;
    if (const auto* before = std::get_if<engine::SpatialParams>(&c.walker.record)) {
      EXPECT_EQ(std::get<engine::SpatialParams>(walker.record).w, before->w)
          << c.what << ": no impact, no mirror";
    }
  }
}

// A swing whose foot passes under the ramp after the legs cross (under MinAhead ahead, the
// mid-swing scuff), stays under it to 0.39 L ahead, comes up at 1.734 s and lands again at
// 1.761 s, 0.00024 L above the ramp in between. The pair of crossings around that rise lies
// within one accepted step at some tolerances; the check points inside the steps find it at
// every one: heel strike at 1.761 s, then a walk on, flagged as grazing.
TEST(EngineStep, ACrossingPairInsideAnIntegratorStepIsNotSteppedOver) {
  Walker walker = planar();
  std::get<engine::PlanarParams>(walker.record).M = 4;
  std::get<engine::PlanarParams>(walker.record).Mp = 12;
  std::get<engine::PlanarParams>(walker.record).L = 0.9;
  std::get<engine::PlanarParams>(walker.record).slope = 2.5 * M_PI / 180;
  const State start{-0.273, 0.273, 0.92, 0.3914, 0, 0};
  std::vector<double> periods;
  for (double relTol : {1e-9, 1e-10, 1e-11, 1e-12, 1e-13}) {
    Settings s;
    s.RelTol = relTol;
    const auto one = engine::step(walker, start, s);
    ASSERT_EQ(one.status, Status::Ok) << relTol << ": " << engine::statusText(one.status);
    EXPECT_NEAR(one.period, 1.760977, 1e-6) << relTol;
    EXPECT_TRUE(one.grazing) << relTol;
    const auto three = engine::walk(walker, start, 3, s);
    EXPECT_EQ(three.status, Status::Ok) << relTol << ": " << engine::statusText(three.status);
    EXPECT_EQ(three.steps, 3) << relTol;
    EXPECT_GE(three.grazing, 1) << relTol;
    periods.push_back(one.period);
  }
  // and the contact converges with the tolerance like any other
  EXPECT_NEAR(periods[2], periods[4], 1e-9);

  // an ordinary step of the gait does not graze
  Walker gaitWalker = planar();
  EXPECT_FALSE(engine::step(gaitWalker, engine::expandPlanar(kGait), Settings{}).grazing);
}

// Bad input gives a status and a reason, never a crash or a hang.
TEST(EngineStep, BadInputIsRejectedWithAReason) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    Walker walker;
    Settings settings;
    State start;
  };
  const State good = engine::expandPlanar(kGait);
  std::vector<Case> cases;
  const auto add = [&](const char* what, auto change) {
    Case c{what, planar(), Settings{}, good};
    change(c);
    cases.push_back(c);
  };
  add("NaN hip mass", [&](Case& c) { std::get<engine::PlanarParams>(c.walker.record).Mp = nan; });
  add("infinite gravity",
      [&](Case& c) { std::get<engine::PlanarParams>(c.walker.record).g = INFINITY; });
  add("gravity pointing up",
      [&](Case& c) { std::get<engine::PlanarParams>(c.walker.record).g = -1; });
  add("no gravity", [&](Case& c) { std::get<engine::PlanarParams>(c.walker.record).g = 0; });
  add("zero leg length", [&](Case& c) { std::get<engine::PlanarParams>(c.walker.record).L = 0; });
  add("negative leg mass",
      [&](Case& c) { std::get<engine::PlanarParams>(c.walker.record).M = -1; });
  add("no mass at all", [&](Case& c) {
    std::get<engine::PlanarParams>(c.walker.record).M =
        std::get<engine::PlanarParams>(c.walker.record).Mp = 0;
  });
  add("zero RelTol", [&](Case& c) { c.settings.RelTol = 0; });
  add("absurd RelTol", [&](Case& c) { c.settings.RelTol = 1e-30; });
  add("NaN AbsTol", [&](Case& c) { c.settings.AbsTol = nan; });
  add("GuardTol below rounding", [&](Case& c) { c.settings.GuardTol = 1e-20; });
  add("zero AbsTol", [&](Case& c) { c.settings.AbsTol = 0; });
  add("negative MaxTime", [&](Case& c) { c.settings.MaxTime = -1; });
  add("infinite MaxTime", [&](Case& c) { c.settings.MaxTime = INFINITY; });
  add("NaN state", [&](Case& c) { c.start[2] = nan; });
  add("spatial zero leg", [&](Case& c) {
    c.walker = spatial();
    std::get<engine::SpatialParams>(c.walker.record).l = 0;
    c.start = kSpatialStart;
  });
  add("spatial NaN width", [&](Case& c) {
    c.walker = spatial();
    std::get<engine::SpatialParams>(c.walker.record).w = nan;
    c.start = kSpatialStart;
  });
  for (const Case& c : cases) {
    Walker walker = c.walker;
    const auto r = engine::step(walker, c.start, c.settings);
    EXPECT_EQ(r.status, Status::BadInput) << c.what;
    EXPECT_GT(std::string(r.detail).size(), 0u) << c.what;
    const auto wr = engine::walk(walker, c.start, 3, c.settings);
    EXPECT_EQ(wr.status, Status::BadInput) << c.what;
  }
}

TEST(EngineStep, SolverBudgetAndHopelessStatesEndInAStatus) {
  Walker walker = planar();
  Settings s;
  s.MaxSolverSteps = 3;
  EXPECT_EQ(engine::step(walker, engine::expandPlanar(kGait), s).status, Status::BudgetExhausted);
  // a state whose rates overflow the integration: finite in, non-finite along the way
  const auto r = engine::step(walker, {0.1, -0.1, 1e300, -1e300, 0, 0}, Settings{});
  EXPECT_NE(r.status, Status::Ok);
  // walks beyond MaxSteps stop there
  Settings few;
  few.MaxSteps = 2;
  const auto w = engine::walk(walker, engine::expandPlanar(kGait), 5, few);
  EXPECT_EQ(w.status, Status::BudgetExhausted);
  EXPECT_EQ(w.steps, 2);
}

}  // namespace
