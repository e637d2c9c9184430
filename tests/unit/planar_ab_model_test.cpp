// SPDX-License-Identifier: BSD-3-Clause
// The equations of the planar walker with its legs' mass at any point: the laws of physics they
// must obey, the planar walker they reduce to, and the derivation's reference values.
#include "planar_ab_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>

#include "planar_model.h"

namespace {

// M, Mp, g, L, a, I, slope (tools/derive_planar_ab.py's sets)
const PlanarABParams kSetD{5, 10, 9.81, 1, 0.5, 0, 0.05};        // the planar walker
const PlanarABParams kSetA{5, 10, 9.81, 1, 0.3, 0, 0.05};        // the legs' mass low
const PlanarABParams kSetB{2, 15, 9.81, 0.8, 0.6, 0.05, -0.04};  // high, with inertia, uphill
const PlanarABParams kSetC{3, 7, 1.62, 1.3, 0, 0.2, 0.3};        // at the feet, with inertia
const PlanarABParams kSetE{4, 6, 9.81, 1, 1, 0.1, 0};            // at the hip, with inertia
const PlanarABParams kWalkers[] = {kSetD, kSetA, kSetB, kSetC, kSetE};

const PlanarABState kStates[] = {{0.2, -0.3, -1.1, 0.4},
                                 {-0.15, 0.25, 0.9, -1.8},
                                 {0.6, -1.1, 3, -4},
                                 {-0.27, 0.27, 1.08, 0.4},
                                 {0.3, -0.3, 0, 2}};

struct ReferenceRow {
  PlanarABParams params;
  PlanarABState state;
  double stanceAccel, swingAccel, newStanceRate, newSwingRate, kinetic, potential;
};

// 30-digit solutions of the equations as Lagrange and the momentum balances give them, rounded
// to 17 digits (tools/derive_planar_ab.py). kSetD's first two are the planar walker's reference
// values (planar_model_test) to all ten of their digits.
const ReferenceRow kReference[] = {
    {kSetD,
     {0.2, -0.3, -1.1, 0.4},
     4.0945240465233364,
     1.0880421682090939e+1,
     -1.0135101775143411,
     -6.7887771617000377e-1,
     1.089659081807941e+1,
     1.4257546285472138e+2},
    {kSetA,
     {0.2, -0.3, -1.1, 0.4},
     4.1742960096216007,
     7.8717390354118123,
     -9.9329052601725615e-1,
     -7.7384920646237081e-1,
     1.0894727145311174e+1,
     1.2356540114075853e+2},
    {kSetA,
     {-0.15, 0.25, 0.9, -1.8},
     -2.8973271239865395,
     -7.5031991012118524,
     1.0191598494566929,
     9.5529769141201756e-1,
     1.5448665835996358e+1,
     1.2825487085859996e+2},
    {kSetB,
     {0.2, -0.3, -1.1, 0.4},
     2.3164586024122912,
     1.364225043811353e+1,
     -9.7300512077339951e-1,
     -4.9419649629728357e-1,
     7.1822136247141645,
     1.3963418551120729e+2},
    {kSetB,
     {0.6, -1.1, 3, -4},
     7.044316157739787,
     3.2234180899619068,
     -3.0180545204363641e-1,
     -4.2888960717681365,
     5.2970237141905185e+1,
     1.2137263422428326e+2},
    {kSetC,
     {-0.15, 0.25, 0.9, -1.8},
     -3.6713779911099005e-1,
     -6.4849451202731192e-1,
     7.4108750051458506e-1,
     6.9083776558369678e-1,
     2.3027942368143296e+1,
     1.5437268970961093e+1},
    {kSetE,
     {0.2, -0.3, -1.1, 0.4},
     1.9351238220846601,
     0.0,
     -9.5565754986608084e-1,
     -1.1,
     8.5385,
     1.3460234380071613e+2},
};

TEST(PlanarABModel, MatchesTheDerivationsReferenceValues) {
  double worst = 0;
  for (const ReferenceRow& row : kReference) {
    const PlanarABResult d = computePlanarABDynamics(row.state, row.params);
    const PlanarABResult i = computePlanarABImpact(row.state, row.params);
    const PlanarABEnergy e = computePlanarABEnergy(row.state, row.params);
    const double got[] = {d[2], d[3], i[2], i[3], e.kinetic, e.potential};
    const double want[] = {row.stanceAccel,  row.swingAccel, row.newStanceRate,
                           row.newSwingRate, row.kinetic,    row.potential};
    // an acceleration or rate that vanishes is held to the scale of its neighbour
    const double scale[] = {std::abs(want[0]) + std::abs(want[1]),
                            std::abs(want[0]) + std::abs(want[1]),
                            std::abs(want[2]) + std::abs(want[3]),
                            std::abs(want[2]) + std::abs(want[3]),
                            std::abs(want[4]),
                            std::abs(want[5])};
    for (int k = 0; k < 6; ++k) {
      const double error = std::abs(got[k] - want[k]) / scale[k];
      EXPECT_LT(error, 8e-16) << "column " << k;
      worst = std::max(worst, error);
    }
    EXPECT_EQ(d[0], row.state.q2);
    EXPECT_EQ(d[1], row.state.q3);
    EXPECT_EQ(i[0], row.state.q1);
    EXPECT_EQ(i[1], row.state.q0);
  }
  std::printf("worst relative error against the 17-digit values: %.3g\n", worst);
}

TEST(PlanarABModel, IsThePlanarWalkerWithItsLegsMassAtMidLeg) {
  // At a = L/2, I = 0 every result is the planar walker's (alpha = 0; its q4 carries nothing),
  // written differently, so to rounding.
  double worst = 0;
  for (const PlanarParams& planar : {PlanarParams{}, PlanarParams{2, 15, 3.7, 0.8, 0, -0.2, 0},
                                     PlanarParams{7, 0.5, 9.81, 1.6, 0, 0.45, 0}}) {
    const PlanarABParams ab{planar.M, planar.Mp, planar.g, planar.L, planar.L / 2, 0, planar.slope};
    for (const PlanarABState& q : kStates) {
      const PlanarState pq{q.q0, q.q1, q.q2, q.q3, 0};
      const PlanarResult d = computePlanarDynamics(pq, planar), i = computePlanarImpact(pq, planar);
      const PlanarABResult dab = computePlanarABDynamics(q, ab), iab = computePlanarABImpact(q, ab);
      const PlanarEnergy e = computePlanarEnergy(pq, planar);
      const PlanarABEnergy eab = computePlanarABEnergy(q, ab);
      const double accelScale = planar.g / planar.L + q.q2 * q.q2 + q.q3 * q.q3;
      const double rateScale = std::abs(q.q2) + std::abs(q.q3);
      const double energyScale = e.kinetic + (2 * planar.M + planar.Mp) * planar.g * planar.L;
      const double differences[] = {
          std::abs(dab[2] - d[2]) / accelScale,
          std::abs(dab[3] - d[3]) / accelScale,
          std::abs(iab[2] - i[2]) / std::max(rateScale, 1e-300),
          std::abs(iab[3] - i[3]) / std::max(rateScale, 1e-300),
          std::abs(eab.kinetic - e.kinetic) / energyScale,
          std::abs(eab.potential - e.potential) / energyScale,
          std::abs(computePlanarABGuard(q, ab) - computePlanarGuard(pq, planar)) / planar.L,
      };
      for (double difference : differences) {
        EXPECT_LT(difference, 1e-13);
        worst = std::max(worst, difference);
      }
      EXPECT_EQ(dab[0], d[0]);
      EXPECT_EQ(dab[1], d[1]);
      EXPECT_EQ(iab[0], i[0]);
      EXPECT_EQ(iab[1], i[1]);
    }
  }
  std::printf("worst scaled difference from the planar walker: %.3g\n", worst);
}

PlanarABState rk4Step(const PlanarABState& q, const PlanarABParams& p, double h) {
  auto shifted = [](const PlanarABState& s, const PlanarABResult& d, double f) {
    return PlanarABState{s.q0 + f * d[0], s.q1 + f * d[1], s.q2 + f * d[2], s.q3 + f * d[3]};
  };
  const PlanarABResult k1 = computePlanarABDynamics(q, p);
  const PlanarABResult k2 = computePlanarABDynamics(shifted(q, k1, h / 2), p);
  const PlanarABResult k3 = computePlanarABDynamics(shifted(q, k2, h / 2), p);
  const PlanarABResult k4 = computePlanarABDynamics(shifted(q, k3, h), p);
  PlanarABResult sum;
  for (int k = 0; k < 4; ++k) sum[k] = (k1[k] + 2 * k2[k] + 2 * k3[k] + k4[k]) / 6;
  return shifted(q, sum, h);
}

double totalEnergy(const PlanarABState& q, const PlanarABParams& p) {
  const PlanarABEnergy e = computePlanarABEnergy(q, p);
  return e.kinetic + e.potential;
}

TEST(PlanarABModel, SwingConservesEnergy) {
  // Neither leg is driven nor damped, so T + V is constant along a swing: 0.4 s of RK4 at 1e-4 s,
  // whose own error (about 1e-14 of the scale) is far below the bound (an error in a sign or a
  // factor of H or f is not).
  double worst = 0;
  for (const PlanarABParams& p : kWalkers) {
    for (PlanarABState q : kStates) {
      const double e0 = totalEnergy(q, p);
      const double scale = std::abs(e0) + (2 * p.M + p.Mp) * p.g * p.L;
      for (int step = 0; step < 4000; ++step) q = rk4Step(q, p, 1e-4);
      EXPECT_NEAR(totalEnergy(q, p), e0, 1e-11 * scale);
      worst = std::max(worst, std::abs(totalEnergy(q, p) - e0) / scale);
    }
  }
  std::printf("worst energy drift along a swing: %.3g of the energy scale\n", worst);
}

// The walker drawn from its masses, independently of the model: positions and velocities with
// the stance foot at the origin, x down the slope and z along its normal.
struct Body {
  double m, x, z, vx, vz;
};

struct Kinematics {
  Body stanceMass, hip, swingMass;
  double stanceSpin, swingSpin;  // the legs' angular velocities in the (x, z) plane
  double footX, footZ;           // the swing foot
};

Kinematics kinematics(const PlanarABState& q, const PlanarABParams& p) {
  const double s0 = std::sin(q.q0), c0 = std::cos(q.q0), s1 = std::sin(q.q1), c1 = std::cos(q.q1);
  const double b = p.L - p.a;
  Kinematics k;
  k.stanceMass = {p.M, p.a * s0, p.a * c0, p.a * c0 * q.q2, -p.a * s0 * q.q2};
  k.hip = {p.Mp, p.L * s0, p.L * c0, p.L * c0 * q.q2, -p.L * s0 * q.q2};
  k.swingMass = {p.M, k.hip.x - b * s1, k.hip.z - b * c1, k.hip.vx - b * c1 * q.q3,
                 k.hip.vz + b * s1 * q.q3};
  // a leg turning its angle (from the normal towards +x) at rate r turns at -r from x towards z
  k.stanceSpin = -q.q2;
  k.swingSpin = -q.q3;
  k.footX = p.L * (s0 - s1);
  k.footZ = p.L * (c0 - c1);
  return k;
}

double momentAbout(const Body& body, double px, double pz) {
  return body.m * ((body.x - px) * body.vz - (body.z - pz) * body.vx);
}

double kineticOf(const Kinematics& k, const PlanarABParams& p) {
  double t = p.I * (k.stanceSpin * k.stanceSpin + k.swingSpin * k.swingSpin) / 2;
  for (const Body& body : {k.stanceMass, k.hip, k.swingMass})
    t += body.m * (body.vx * body.vx + body.vz * body.vz) / 2;
  return t;
}

TEST(PlanarABModel, HeelStrikeConservesMomentaAndLosesTheJumpsKineticEnergy) {
  double worstMomentum = 0, worstLoss = 0;
  for (const PlanarABParams& p : kWalkers) {
    for (const PlanarABState& q : kStates) {
      const PlanarABResult r = computePlanarABImpact(q, p);
      const PlanarABState post{r[0], r[1], r[2], r[3]};
      const Kinematics before = kinematics(q, p), after = kinematics(post, p);
      const double fx = before.footX, fz = before.footZ;  // the new pivot
      // after the impact the walker stands on that foot: shift its drawing there
      Kinematics moved = after;
      for (Body* body : {&moved.stanceMass, &moved.hip, &moved.swingMass}) {
        body->x += fx;
        body->z += fz;
      }
      // the masses keep their places, the legs' roles exchanged
      EXPECT_NEAR(moved.swingMass.x, before.stanceMass.x, 1e-15);
      EXPECT_NEAR(moved.stanceMass.z, before.swingMass.z, 1e-15);
      EXPECT_NEAR(moved.hip.x, before.hip.x, 1e-15);

      // the whole walker about the landing foot: the old stance foot leaves without an impulse
      const double walkerBefore =
          momentAbout(before.stanceMass, fx, fz) + momentAbout(before.hip, fx, fz) +
          momentAbout(before.swingMass, fx, fz) + p.I * (before.stanceSpin + before.swingSpin);
      const double walkerAfter =
          momentAbout(moved.stanceMass, fx, fz) + momentAbout(moved.hip, fx, fz) +
          momentAbout(moved.swingMass, fx, fz) + p.I * (moved.stanceSpin + moved.swingSpin);
      // the old stance leg about the hip: the free hip transmits a force, no torque
      const double legBefore =
          momentAbout(before.stanceMass, before.hip.x, before.hip.z) + p.I * before.stanceSpin;
      const double legAfter =
          momentAbout(moved.swingMass, moved.hip.x, moved.hip.z) + p.I * moved.swingSpin;
      const double scale =
          ((2 * p.M + p.Mp) * p.L * p.L + 2 * p.I) * (std::abs(q.q2) + std::abs(q.q3));
      EXPECT_NEAR(walkerAfter, walkerBefore, 1e-14 * scale);
      EXPECT_NEAR(legAfter, legBefore, 1e-14 * scale);
      worstMomentum = std::max({worstMomentum, std::abs(walkerAfter - walkerBefore) / scale,
                                std::abs(legAfter - legBefore) / scale});

      // the model's kinetic energy is the masses' and the spins', before and after
      const double tBefore = kineticOf(before, p), tAfter = kineticOf(after, p);
      EXPECT_NEAR(computePlanarABEnergy(q, p).kinetic, tBefore, 1e-14 * tBefore);
      EXPECT_NEAR(computePlanarABEnergy(post, p).kinetic, tAfter, 1e-14 * tBefore);
      // a plastic impact gains none, and loses exactly the kinetic energy of the jumps of the
      // masses' velocities and of the legs' spins (Carnot)
      double lost = p.I *
                    (std::pow(before.stanceSpin - moved.swingSpin, 2) +
                     std::pow(before.swingSpin - moved.stanceSpin, 2)) /
                    2;
      const Body pairs[3][2] = {{before.stanceMass, moved.swingMass},
                                {before.hip, moved.hip},
                                {before.swingMass, moved.stanceMass}};
      for (const auto& pair : pairs)
        lost += pair[0].m *
                (std::pow(pair[0].vx - pair[1].vx, 2) + std::pow(pair[0].vz - pair[1].vz, 2)) / 2;
      EXPECT_LE(tAfter, tBefore * (1 + 1e-15));
      EXPECT_NEAR(tBefore - tAfter, lost, 1e-14 * tBefore);
      worstLoss =
          std::max(worstLoss, std::abs(tBefore - tAfter - lost) / std::max(tBefore, 1e-300));
    }
  }
  std::printf("worst momentum balance %.3g, worst energy-loss balance %.3g\n", worstMomentum,
              worstLoss);
}

TEST(PlanarABModel, ScalesWithSizeGravityAndMassAndMirrorsWithTheSlope) {
  // Lengths times lambda, gravity times gamma, masses times mu: time scales with sqrt(L/g), so
  // at rates times k = sqrt(gamma/lambda) the accelerations are k^2 times as large, the impact's
  // rates k times, the guard lambda times and the energies mu gamma lambda times.
  const double lambda = 1.7, gamma = 0.37, mu = 3.1, k = std::sqrt(gamma / lambda);
  // Mirrored (angles, rates and slope negated), the walker mirrors: accelerations and rates
  // negated, the guard and the energies the same.
  for (const PlanarABParams& p : kWalkers) {
    const PlanarABParams scaled{mu * p.M,     mu * p.Mp,    gamma * p.g,
                                lambda * p.L, lambda * p.a, mu * lambda * lambda * p.I,
                                p.slope};
    PlanarABParams mirrored = p;
    mirrored.slope = -p.slope;
    for (const PlanarABState& q : kStates) {
      const PlanarABState fast{q.q0, q.q1, k * q.q2, k * q.q3};
      const PlanarABState mirror{-q.q0, -q.q1, -q.q2, -q.q3};
      const PlanarABResult d = computePlanarABDynamics(q, p), i = computePlanarABImpact(q, p);
      const PlanarABResult ds = computePlanarABDynamics(fast, scaled);
      const PlanarABResult is = computePlanarABImpact(fast, scaled);
      const PlanarABResult dm = computePlanarABDynamics(mirror, mirrored);
      const PlanarABResult im = computePlanarABImpact(mirror, mirrored);
      const double accelScale = std::abs(d[2]) + std::abs(d[3]);
      const double rateScale = std::abs(i[2]) + std::abs(i[3]) + 1e-300;
      for (int n = 2; n < 4; ++n) {
        EXPECT_NEAR(ds[n], k * k * d[n], 1e-14 * k * k * accelScale);
        EXPECT_NEAR(is[n], k * i[n], 1e-14 * k * rateScale);
        EXPECT_NEAR(dm[n], -d[n], 1e-14 * accelScale);
        EXPECT_NEAR(im[n], -i[n], 1e-14 * rateScale);
      }
      const double guard = computePlanarABGuard(q, p);
      EXPECT_NEAR(computePlanarABGuard(fast, scaled), lambda * guard, 1e-15 * lambda * p.L);
      EXPECT_EQ(computePlanarABGuard(mirror, mirrored), guard);
      const PlanarABEnergy e = computePlanarABEnergy(q, p),
                           es = computePlanarABEnergy(fast, scaled);
      const PlanarABEnergy em = computePlanarABEnergy(mirror, mirrored);
      const double energyScale = e.kinetic + std::abs(e.potential);
      EXPECT_NEAR(es.kinetic, mu * gamma * lambda * e.kinetic,
                  1e-14 * mu * gamma * lambda * energyScale);
      EXPECT_NEAR(es.potential, mu * gamma * lambda * e.potential,
                  1e-14 * mu * gamma * lambda * energyScale);
      EXPECT_NEAR(em.kinetic, e.kinetic, 1e-15 * energyScale);
      EXPECT_NEAR(em.potential, e.potential, 1e-15 * energyScale);
    }
  }
}

TEST(PlanarABModel, TheLegsMassAtTheHip) {
  // At a = L (b = 0) with I > 0 the swing leg's mass sits at the hip: the leg turns freely,
  // without acceleration, and keeps its spin through heel strike (the hip passes no torque);
  // the stance leg is an inverted pendulum carrying all three masses at L, and its own spin.
  const PlanarABParams p = kSetE;
  for (const PlanarABState& q : kStates) {
    const PlanarABResult d = computePlanarABDynamics(q, p), i = computePlanarABImpact(q, p);
    EXPECT_EQ(d[3], 0.0);
    EXPECT_NEAR(i[3], q.q2, 1e-15 * std::abs(q.q2));
    const double pendulum = p.g * (2 * p.M + p.Mp) * p.L * std::sin(q.q0 + p.slope) /
                            ((2 * p.M + p.Mp) * p.L * p.L + p.I);
    EXPECT_NEAR(d[2], pendulum, 1e-15 * std::abs(p.g / p.L));
  }
  // an impact at rest leaves the walker at rest, whatever g and the slope
  PlanarABParams other = kSetB;
  other.g = 1.62;
  other.slope = 0.4;
  const PlanarABResult rest = computePlanarABImpact({0.2, -0.2, 0, 0}, other);
  EXPECT_EQ(rest[2], 0.0);
  EXPECT_EQ(rest[3], 0.0);
  EXPECT_EQ(computePlanarABImpact(kStates[0], other), computePlanarABImpact(kStates[0], kSetB));
}

TEST(PlanarABModel, ParameterTable) {
  // one row for each field of the record (the defaults' range is checked where the model is built)
  static_assert(kPlanarABParameterCount * sizeof(double) == sizeof(PlanarABParams));
  for (const PlanarABParameter& row : kPlanarABParameters) {
    for (const PlanarABParameter& other : kPlanarABParameters) {
      if (&other == &row) continue;
      EXPECT_NE(other.member, row.member) << row.name;
      EXPECT_NE(std::string(other.name), row.name);
    }
  }
  // the ends of the ranges the walker is defined on, and what lies beyond them
  struct Case {
    const char* name;
    double value;
    bool inRange;
  };
  const double sixthOfPi = std::acos(-1.0) / 6;
  const Case cases[] = {
      {"M", 0, false},
      {"M", 1e-9, true},
      {"Mp", 0, true},
      {"Mp", -1e-9, false},
      {"g", 0, false},
      {"L", 0, false},
      {"a", 0, true},
      {"a", 1, true},
      {"a", 1 + 1e-12, false},
      {"a", -1e-12, false},
      {"I", 0, true},
      {"I", -1e-12, false},
      {"slope", sixthOfPi, true},
      {"slope", -sixthOfPi, true},
      {"slope", 0.53, false},
      {"slope", std::nan(""), false},
  };
  for (const Case& c : cases) {
    const PlanarABParameter* row =
        std::find_if(std::begin(kPlanarABParameters), std::end(kPlanarABParameters),
                     [&](const PlanarABParameter& r) { return std::string(r.name) == c.name; });
    ASSERT_NE(row, std::end(kPlanarABParameters)) << c.name;
    PlanarABParams p;
    p.*row->member = c.value;
    EXPECT_EQ(inPlanarABRange(*row, p), c.inRange) << c.name << " = " << c.value;
  }
}

}  // namespace
