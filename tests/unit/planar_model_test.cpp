// SPDX-License-Identifier: BSD-3-Clause
// The planar walker's equations: reference values, and the laws of physics they must obey.
#include "planar_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

namespace {

const PlanarParams kSetA{5, 10, 9.81, 1, 0, 0.05, 0.5};
const PlanarParams kSetB{2, 15, 9.81, 0.8, 0.02, 0.06, 1.5};
const PlanarState kState1{0.2, -0.3, -1.1, 0.4, 0.25};
const PlanarState kState2{-0.15, 0.25, 0.9, -1.8, -0.6};

double relativeError(double got, double want) { return std::abs(got - want) / std::abs(want); }

struct ReferenceRow {
  PlanarParams params;
  PlanarState state;
  double stanceAccel, swingAccel, auxRate, newStanceRate, newSwingRate, guard;
};

// Values to ten significant digits, for two parameter sets and two states.
const ReferenceRow kReference[] = {
    {kSetA, kState1, 4.094524047, 10.88042168, -0.01035798135, -1.013510178, -0.6788777162,
     0.02473008872},
    {kSetA, kState2, -2.680791414, -10.10559355, 0.02444901062, 1.050274086, 1.034732988,
     0.01985865623},
    {kSetB, kState1, 3.575162404, 11.41969110, -0.03806511562, -0.9803101155, -0.6206061251,
     0.01978407097},
    {kSetB, kState2, -1.985083277, -10.03888616, 0.08978437522, 0.8962232146, 0.7509524897,
     0.01588692498},
};

TEST(PlanarModel, MatchesReferenceTable) {
  // The table carries ten digits, so a correct evaluation differs from it by at most 5e-10
  // relative; the measured worst case is printed for the record.
  double worst = 0;
  for (const ReferenceRow& row : kReference) {
    const PlanarResult d = computePlanarDynamics(row.state, row.params);
    const PlanarResult i = computePlanarImpact(row.state, row.params);
    const double g = computePlanarGuard(row.state, row.params);
    const double got[] = {d[2], d[3], d[4], i[2], i[3], g};
    const double want[] = {row.stanceAccel,   row.swingAccel,   row.auxRate,
                           row.newStanceRate, row.newSwingRate, row.guard};
    for (int k = 0; k < 6; ++k) {
      // every digit the table gives
      char gotDigits[32], wantDigits[32];
      std::snprintf(gotDigits, sizeof gotDigits, "%.9e", got[k]);
      std::snprintf(wantDigits, sizeof wantDigits, "%.9e", want[k]);
      EXPECT_STREQ(gotDigits, wantDigits) << "column " << k;
      EXPECT_LT(relativeError(got[k], want[k]), 5e-10) << "column " << k;
      worst = std::max(worst, relativeError(got[k], want[k]));
    }
    EXPECT_EQ(d[0], row.state.q2);
    EXPECT_EQ(d[1], row.state.q3);
    EXPECT_EQ(i[0], row.state.q1);
    EXPECT_EQ(i[1], row.state.q0);
    EXPECT_EQ(i[4], row.state.q4);
  }
  std::printf("worst relative error against the ten-digit table: %.3g\n", worst);
}

// The swing equations H (dq2, dq3) = (f1, f2) solved generically in long double, and the q4 rate
// from J as a sum of squares: an independent evaluation the closed forms must match to rounding.
PlanarResult genericDynamics(const PlanarState& q, const PlanarParams& p) {
  using R = long double;
  const R M = p.M, Mp = p.Mp, g = p.g, L = p.L, phi = R(p.slope) - R(p.alpha);
  const R delta = R(q.q0) - R(q.q1), q2 = q.q2, q3 = q.q3;
  const R H11 = L * L * (5 * M / 4 + Mp), H12 = -(M * L * L / 2) * std::cos(delta),
          H22 = M * L * L / 4;
  const R f1 = (M * L * L / 2) * std::sin(delta) * q3 * q3 +
               g * L * (3 * M / 2 + Mp) * std::sin(R(q.q0) + phi);
  const R f2 =
      -(M * L * L / 2) * std::sin(delta) * q2 * q2 - (g * L * M / 2) * std::sin(R(q.q1) + phi);
  const R det = H11 * H22 - H12 * H12;
  const R c0 = std::cos(R(q.q0)), c1 = std::cos(R(q.q1));
  const R J =
      M * std::pow(L / 2 * c0, 2) + Mp * std::pow(L * c0, 2) + M * std::pow(L * c0 - L / 2 * c1, 2);
  return {q.q2, q.q3, double((H22 * f1 - H12 * f2) / det), double((H11 * f2 - H12 * f1) / det),
          double(-R(p.c) * R(q.q4) / J)};
}

TEST(PlanarModel, ClosedFormsAgreeWithAGenericSolveToRounding) {
  double worst = 0;
  for (const PlanarParams& p : {kSetA, kSetB}) {
    for (const PlanarState& q :
         {kState1, kState2, PlanarState{-0.27, 0.27, 1.08, 0.4, 1},
          PlanarState{0.6, -1.1, 3, -4, -2}, PlanarState{1.3, 0.1, 0, 0, 5}}) {
      const PlanarResult closed = computePlanarDynamics(q, p), generic = genericDynamics(q, p);
      for (int k = 2; k < 5; ++k) {
        EXPECT_LT(relativeError(closed[k], generic[k]), 1e-12) << "element " << k;
        worst = std::max(worst, relativeError(closed[k], generic[k]));
      }
    }
  }
  std::printf("worst relative difference from the generic solve: %.3g\n", worst);
}

// The model's own energy: the swing equations must conserve it and the impact must not add to it.
double kineticEnergy(const PlanarState& q, const PlanarParams& p) {
  return computePlanarEnergy(q, p).kinetic;
}

double potentialEnergy(const PlanarState& q, const PlanarParams& p) {
  return computePlanarEnergy(q, p).potential;
}

PlanarState rk4Step(const PlanarState& q, const PlanarParams& p, double h) {
  auto shifted = [](const PlanarState& s, const PlanarResult& d, double f) {
    return PlanarState{s.q0 + f * d[0], s.q1 + f * d[1], s.q2 + f * d[2], s.q3 + f * d[3],
                       s.q4 + f * d[4]};
  };
  const PlanarResult k1 = computePlanarDynamics(q, p);
  const PlanarResult k2 = computePlanarDynamics(shifted(q, k1, h / 2), p);
  const PlanarResult k3 = computePlanarDynamics(shifted(q, k2, h / 2), p);
  const PlanarResult k4 = computePlanarDynamics(shifted(q, k3, h), p);
  PlanarResult sum;
  for (int k = 0; k < 5; ++k) sum[k] = (k1[k] + 2 * k2[k] + 2 * k3[k] + k4[k]) / 6;
  return shifted(q, sum, h);
}

TEST(PlanarModel, SwingConservesEnergyAndDampsAuxiliaryRate) {
  // The legs are neither driven nor damped, so T + V is constant along any swing.
  for (const PlanarParams& p : {kSetA, kSetB}) {
    for (PlanarState q : {kState1, kState2, PlanarState{-0.27, 0.27, 1.1, 0.4, 1.0}}) {
      const double e0 = kineticEnergy(q, p) + potentialEnergy(q, p);
      const double aux0 = q.q4;
      for (int step = 0; step < 4000; ++step) q = rk4Step(q, p, 1e-4);
      const double e1 = kineticEnergy(q, p) + potentialEnergy(q, p);
      EXPECT_NEAR(e1, e0, 1e-9 * std::abs(e0));
      // q4 decays toward zero without changing sign
      EXPECT_LT(std::abs(q.q4), std::abs(aux0));
      EXPECT_GE(q.q4 * aux0, 0);
    }
  }
}

// Positions and velocities of the point masses, with the stance foot at the origin.
struct Kinematics {
  double x[4], z[4], vx[4], vz[4];  // stance-leg mass, hip, swing-leg mass, swing foot
};

Kinematics kinematics(const PlanarState& q, const PlanarParams& p) {
  const double L = p.L, s0 = std::sin(q.q0), c0 = std::cos(q.q0), s1 = std::sin(q.q1),
               c1 = std::cos(q.q1);
  Kinematics k{};
  const double along[4] = {0.5, 1, 1, 1}, back[4] = {0, 0, 0.5, 1};
  for (int i = 0; i < 4; ++i) {
    k.x[i] = along[i] * L * s0 - back[i] * L * s1;
    k.z[i] = along[i] * L * c0 - back[i] * L * c1;
    k.vx[i] = along[i] * L * c0 * q.q2 - back[i] * L * c1 * q.q3;
    k.vz[i] = -along[i] * L * s0 * q.q2 + back[i] * L * s1 * q.q3;
  }
  return k;
}

// Angular momentum about (px, pz) of the masses selected (0 stance leg, 1 hip, 2 swing leg).
double angularMomentum(const Kinematics& k, const PlanarParams& p, double px, double pz,
                       std::initializer_list<int> masses) {
  double h = 0;
  for (int i : masses) {
    const double m = i == 1 ? p.Mp : p.M;
    h += m * ((k.x[i] - px) * k.vz[i] - (k.z[i] - pz) * k.vx[i]);
  }
  return h;
}

TEST(PlanarModel, ImpactConservesMomentaAndLosesKineticEnergy) {
  for (const PlanarParams& p : {kSetA, kSetB}) {
    for (const PlanarState& q : {kState1, kState2, PlanarState{-0.27, 0.27, 1.08, 0.4, 0},
                                 PlanarState{-0.3, 0.3, 0, 2, 0}}) {
      const PlanarResult r = computePlanarImpact(q, p);
      const PlanarState post{r[0], r[1], r[2], r[3], r[4]};
      const Kinematics before = kinematics(q, p), after = kinematics(post, p);
      const double fx = before.x[3], fz = before.z[3];  // the new pivot
      const double scale = (p.M + p.Mp) * p.L * p.L * (std::abs(q.q2) + std::abs(q.q3));

      // whole walker about the swing foot: the old stance foot lifts off without an impulse
      EXPECT_NEAR(angularMomentum(after, p, 0, 0, {0, 1, 2}),
                  angularMomentum(before, p, fx, fz, {0, 1, 2}), 1e-13 * scale);
      // the old stance leg's mass about the hip: the free hip transmits no torque
      EXPECT_NEAR(angularMomentum(after, p, after.x[1], after.z[1], {2}),
                  angularMomentum(before, p, before.x[1], before.z[1], {0}), 1e-13 * scale);
      // a plastic impact never gains kinetic energy
      EXPECT_LE(kineticEnergy(post, p), kineticEnergy(q, p) * (1 + 1e-14));
    }
  }
}

TEST(PlanarModel, EdgeBehaviour) {
  const PlanarParams p = kSetA;
  // the guard vanishes with the legs together and with the legs mirrored (heel strike)
  EXPECT_EQ(computePlanarGuard({0.3, 0.3, 1, 2, 3}, p), 0.0);
  EXPECT_EQ(computePlanarGuard({0.3, -0.3, 1, 2, 3}, p), 0.0);

  // no damping, or nothing to damp, leaves q4 constant
  PlanarParams undamped = p;
  undamped.c = 0;
  EXPECT_EQ(computePlanarDynamics(kState1, undamped)[4], 0.0);
  EXPECT_EQ(computePlanarDynamics({0.2, -0.3, -1.1, 0.4, 0}, p)[4], 0.0);

  // an impact at rest leaves the walker at rest, whatever g, L and the slope are
  PlanarParams other = p;
  other.g = 1.62;
  other.L = 3;
  other.slope = 0.4;
  other.c = 9;
  const PlanarResult rest = computePlanarImpact({0.2, -0.2, 0, 0, 0.7}, other);
  EXPECT_EQ(rest[2], 0.0);
  EXPECT_EQ(rest[3], 0.0);
  EXPECT_EQ(computePlanarImpact(kState1, other), computePlanarImpact(kState1, p));

  // slope and alpha enter only through their difference
  PlanarParams shifted = p;
  shifted.slope = 0.25;
  shifted.alpha = 0.2;
  const PlanarParams same{5, 10, 9.81, 1, 0.2, 0.25, 0.5};
  EXPECT_EQ(computePlanarDynamics(kState1, shifted), computePlanarDynamics(kState1, same));

  // both legs along the slope: the double-angle denominator of the q4 rate is exactly zero
  const double halfPi = std::acos(-1.0) / 2;
  EXPECT_EQ(computePlanarDynamics({halfPi, halfPi, 0, 0, 1}, p)[4],
            -std::numeric_limits<double>::infinity());
}

}  // namespace
