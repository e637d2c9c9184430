// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker on a ramp: the level walker at slope 0 to the bit, energy with the ramp's
// potential along a swing and through heel strike, and the planar walker in its pitch motion
// when the hip has no width and the walker does not roll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine.h"
#include "planar_model.h"
#include "spatial_model.h"
#include "spatial_ramp_model.h"

namespace {

using engine::Settings;
using engine::State;
using engine::Status;
using engine::Walker;

const double kDegree = M_PI / 180;

SpatialRampParams onRamp(const SpatialParams& p, long double slope) {
  return {p.M, p.Mp, p.g, p.l, p.w, slope};
}

Walker spatialWalker(double M, double Mp, double l, double w, double slope) {
  Walker walker;
  walker.record = engine::SpatialParams{M, Mp, 9.81, l, slope, w};
  return walker;
}

// The plug-in's own reference states (M, Mp, g, l, w; q0..q5).
struct LevelRow {
  SpatialParams params;
  SpatialState state;
};
const LevelRow kLevelRows[] = {
    {{5, 10, 9.81, 1, 0.1}, {0, 0, 0, 0, 0, 0}},
    {{5, 10, 9.81, 1, 0.1}, {0.03, 0.05, -0.1, -0.1, 0.6, -1.5}},
    {{5, 10, 9.81, 1, 0.1}, {0.01, -0.2, 0.4, 0.05, 0.9, -0.3}},
    {{5, 10, 9.81, 1, -0.1}, {-0.05, 0.1, -0.25, 0.2, 0.7, -1.0}},
    {{3, 7, 9.81, 0.8, 0.25}, {0.3, -0.7, 1.1, 0.8, -1.3, 2.1}},
    {{0, 10, 9.81, 1, 0.1}, {0.05, 0.2, -0.4, 0.1, -0.5, 0.8}},
};

TEST(SpatialRamp, AtSlopeZeroIsThePlugInsDynamicsToTheBit) {
  for (const LevelRow& row : kLevelRows) {
    const SpatialResult level = computeSpatialDynamics(row.state, row.params);
    const SpatialResult ramp = computeSpatialRampDynamics(row.state, onRamp(row.params, 0));
    EXPECT_EQ(std::memcmp(level.data(), ramp.data(), sizeof level), 0)
        << "q1 = " << double(row.state.q1) << ": a1 " << level[4] << " vs " << ramp[4];
  }
}

TEST(SpatialRamp, MatchesLagrangesEquationsInTheRampsFrame) {
  // 20-digit solutions of the ramp's equations (tools/derive_spatial.py)
  struct Row {
    SpatialParams params;
    long double slope;
    SpatialState state;
    std::array<double, 3> accel;
  };
  const Row rows[] = {
      {{5, 10, 9.81, 1, 0.1},
       0.05L,
       {0.03, 0.05, -0.1, -0.1, 0.6, -1.5},
       {1.1045890649001536658, 1.5103348939735970113, 1.411382929559381768}},
      {{3, 7, 9.81, 0.8, 0.25},
       0.1L,
       {0.3, -0.7, 1.1, 0.8, -1.3, 2.1},
       {8.7688544655888465733, -6.5386876045018422601, -5.4284560461413193777}},
      {{0, 10, 9.81, 1, 0.1},
       -0.2L,
       {0.05, 0.2, -0.4, 0.1, -0.5, 0.8},
       {0.95477902530388850121, -0.013818481043901606501, 7.3893834568357985343}},
  };
  for (const Row& row : rows) {
    const SpatialResult out = computeSpatialRampDynamics(row.state, onRamp(row.params, row.slope));
    // to rounding of the accelerations' size (a1 of the last row is the small difference of
    // large terms)
    const double size = std::fmax(std::fabs(row.accel[0]),
                                  std::fmax(std::fabs(row.accel[1]), std::fabs(row.accel[2])));
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(out[3 + i], row.accel[i], 4e-15 * size)
          << "a" << i << " on slope " << double(row.slope);
  }
}

TEST(SpatialRamp, WithoutHipWidthOrRollThePitchIsThePlanarWalkersOnTheSameSlope) {
  // (a1, a1 + a2) are the planar walker's leg accelerations; the roll stays zero
  const double slopes[] = {-0.1, 0.02, 3 * kDegree, 0.2};
  const SpatialState states[] = {
      {0, 0.2, -0.4, 0, 1.0, -1.5}, {0, -0.3, 0.5, 0, 0.8, 0.4}, {0, 0.05, 0.7, 0, -0.6, 2.0}};
  for (double slope : slopes) {
    for (const SpatialState& q : states) {
      const SpatialResult out = computeSpatialRampDynamics(q, {5, 10, 9.81, 1, 0, slope});
      const PlanarResult planar = computePlanarDynamics(
          {double(q.q1), double(q.q1 + q.q2), double(q.q4), double(q.q4 + q.q5), 0},
          {5, 10, 9.81, 1, 0, slope, 0});
      const std::string where =
          "slope " + std::to_string(slope) + ", q1 " + std::to_string(double(q.q1));
      EXPECT_EQ(out[3], 0.0) << where;
      const double scale = std::fmax(std::fabs(planar[2]), std::fabs(planar[3]));
      EXPECT_NEAR(out[4], planar[2], 1e-13 * scale) << "stance leg, " << where;
      EXPECT_NEAR(out[4] + out[5], planar[3], 1e-13 * scale) << "swing leg, " << where;
    }
  }
}

double total(const Walker& walker, const State& q) {
  const engine::Energy e = engine::walkerEnergy(walker, q);
  return e.kinetic + e.potential;
}

TEST(SpatialRamp, SwingConservesEnergyAndHeelStrikeLosesKineticEnergyOnly) {
  struct Case {
    const char* what;
    Walker walker;
    State start;
  };
  const Case cases[] = {
      {"3 degrees, w = 0.1",
       spatialWalker(5, 10, 1, 0.1, 3 * kDegree),
       {-0.05, -0.15, 0.30, 0, 0.80, -1.00}},
      {"steep, w = -0.15, light legs",
       spatialWalker(3, 7, 0.8, -0.15, 0.15),
       {0.05, -0.15, 0.30, 0.2, 0.80, -1.00}},
      {"massless legs, uphill",
       spatialWalker(0, 10, 1, 0.05, -0.03),
       {-0.05, -0.15, 0.30, 0.1, 0.80, -1.00}},
  };
  for (const Case& c : cases) {
    Walker walker = c.walker;
    const Walker before = walker;
    const engine::StepResult r = engine::step(walker, c.start, Settings{});
    ASSERT_EQ(r.status, Status::Ok) << c.what << ": " << engine::statusText(r.status);
    const double E0 = total(before, c.start);
    const double scale = engine::walkerEnergy(before, c.start).kinetic + std::fabs(E0);
    const double drift = std::fabs(total(before, r.qminus) - E0) / scale;
    std::printf("%s: energy drift along the swing %.2g of its scale, %.3g J lost at heel strike\n",
                c.what, drift, r.lost);
    EXPECT_LT(drift, 1e-10) << c.what;
    // the impact takes kinetic energy and gives none ...
    EXPECT_GT(r.lost, 0) << c.what;
    EXPECT_LE(r.Tplus, r.Tminus) << c.what;
    // ... and the potential moves only with its datum, the new stance foot, r.ahead further down
    // the ramp (the contact is on the ramp, so the foot's height does not count)
    const double mass = std::get<engine::SpatialParams>(before.record).M * 2 +
                        std::get<engine::SpatialParams>(before.record).Mp;
    const double descent =
        mass * 9.81 * std::sin(std::get<engine::SpatialParams>(before.record).slope) * r.ahead;
    EXPECT_NEAR(r.Vplus - r.Vminus, descent, 1e-10 * scale) << c.what;
  }
}

TEST(SpatialRamp, WithoutHipWidthTheGaitIsThePlanarGaitOnThreeDegrees) {
  // the planar walker's 3-degree gait (post-impact stance angle, stance rate, swing rate)
  const engine::Reduced gait{-0.271028680498840, 1.092383589884323, 0.377373948908717};
  const State start{0, gait[0], -2 * gait[0], 0, gait[1], gait[2] - gait[1]};
  Walker walker = spatialWalker(5, 10, 1, 0, 3 * kDegree);
  const engine::StepResult r = engine::step(walker, start, Settings{});
  ASSERT_EQ(r.status, Status::Ok) << engine::statusText(r.status);
  EXPECT_NEAR(r.period, 0.734346391, 1e-9);
  EXPECT_EQ(r.qplus[0], 0.0) << "no roll";
  EXPECT_EQ(r.qplus[3], 0.0) << "no roll rate";
  for (int i : {1, 2, 4, 5}) EXPECT_NEAR(r.qplus[i], start[i], 1e-9) << "element " << i;
  // on level ground the same start has no gait: it walks downhill only on the ramp
  Walker level = spatialWalker(5, 10, 1, 0, 0);
  const engine::StepResult flat = engine::step(level, start, Settings{});
  EXPECT_GT(std::fabs(flat.qend[4] - r.qend[4]), 1e-3);
}

}  // namespace
