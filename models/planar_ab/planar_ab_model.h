// SPDX-License-Identifier: BSD-3-Clause
// The planar compass-gait walker with its legs' mass at any point: swing dynamics, heel-strike
// impact, guard and energy.
//
// Two straight legs of length L joined at a free hip; on each leg a point mass M at distance a
// from the foot and b = L - a from the hip, with the leg's moment of inertia I about that point;
// a point mass Mp at the hip; on a slope. Leg angles are measured from the slope's normal,
// positive down the slope, as the planar walker's (models/planar), which this walker is at
// a = L/2, I = 0. Pure functions: no host calls, no allocation.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

// The state q, in storage order, in any scalar S (the engine carries derivatives through the same
// closed forms); the plug-ins' state is of double.
template <class S>
struct BasicPlanarABState {
  S q0;  // stance-leg angle
  S q1;  // swing-leg angle
  S q2;  // stance-leg rate dq0/dt
  S q3;  // swing-leg rate dq1/dt
};
using PlanarABState = BasicPlanarABState<double>;

// The model parameters; the initialisers are the defaults (those of the planar walker).
struct PlanarABParams {
  double M = 5;                        // mass of each leg (kg)
  double Mp = 10;                      // hip mass (kg)
  double g = 9.81;                     // gravitational acceleration (m/s^2)
  double L = 1;                        // leg length (m)
  double a = 0.5;                      // leg mass from the foot (m); b = L - a from the hip
  double I = 0;                        // each leg's moment of inertia about its mass (kg m^2)
  double slope = 0.05235987755982988;  // rad
};

using PlanarABResult = std::array<double, 4>;

// The closed forms in any scalar S; computePlanarABDynamics, computePlanarABImpact and
// computePlanarABGuard below are these at S = double.
template <class S>
std::array<S, 4> planarABDynamicsOf(const BasicPlanarABState<S>& q, const PlanarABParams& p) {
  using std::cos;
  using std::sin;
  const double M = p.M, Mp = p.Mp, g = p.g, L = p.L, a = p.a, I = p.I;
  const double b = L - a;
  const S delta = q.q0 - q.q1;
  const S c = cos(delta);
  const double coupling = M * L * b;  // of the two legs' rates, through the hip
  const S couplingSin = coupling * sin(delta);

  const double H11 = M * a * a + (M + Mp) * L * L + I;
  const S H12 = -coupling * c;
  const double H22 = M * b * b + I;
  const S det = M * b * b * (M * a * a + Mp * L * L) + couplingSin * couplingSin +
                I * (M * (a * a + b * b) + (M + Mp) * L * L + I);

  // generalised forces: the other leg's centripetal pull through the hip, and gravity on the
  // whole walker (stance leg) or on the swing leg's mass (swing leg)
  const S f1 = couplingSin * q.q3 * q.q3 + g * (M * a + (M + Mp) * L) * sin(q.q0 + p.slope);
  const S f2 = -couplingSin * q.q2 * q.q2 - g * M * b * sin(q.q1 + p.slope);

  // Cramer's rule with H's cofactors
  return {q.q2, q.q3, (H22 * f1 - H12 * f2) / det, (H11 * f2 - H12 * f1) / det};
}

template <class S>
std::array<S, 4> planarABImpactOf(const BasicPlanarABState<S>& q, const PlanarABParams& p) {
  using std::cos;
  using std::sin;
  const double M = p.M, Mp = p.Mp, L = p.L, a = p.a, I = p.I;
  const double b = L - a;
  const S delta = q.q0 - q.q1;
  const S c = cos(delta);
  const double coupling = M * L * b;
  const S couplingSin = coupling * sin(delta);

  const double H11 = M * a * a + (M + Mp) * L * L + I;
  const double H22 = M * b * b + I;
  const S det = M * b * b * (M * a * a + Mp * L * L) + couplingSin * couplingSin +
                I * (M * (a * a + b * b) + (M + Mp) * L * L + I);

  // The plastic impact of the swing foot conserves the angular momentum of the whole walker about
  // that foot (the old stance foot leaves without an impulse) and that of the old stance leg
  // about the hip (the free hip transmits a force, no torque). Before the impact these are
  // (k + hipArm c) q2 + k q3 and k q2, k = I - M a b the old stance leg's about the hip per unit
  // rate and hipArm the hip's and the stance mass's about the landing foot; after it they are
  // the new angles' mass matrix's rows summed, and its second row: solved for the new rates.
  const double k = I - M * a * b;
  const double hipArm = Mp * L * L + 2 * M * a * L;
  const S newStanceRate = (c * (H22 * hipArm + coupling * k) * q.q2 + H22 * k * q.q3) / det;
  const S newSwingRate =
      ((H11 * k + coupling * hipArm * c * c) * q.q2 + coupling * k * c * q.q3) / det;

  // the old swing leg becomes the stance leg
  return {q.q1, q.q0, newStanceRate, newSwingRate};
}

template <class S>
S planarABGuardOf(const BasicPlanarABState<S>& q, const PlanarABParams& p) {
  using std::cos;
  return p.L * (cos(q.q0) - cos(q.q1));
}

// Time derivative of the state during the swing phase.
PlanarABResult computePlanarABDynamics(const PlanarABState& q, const PlanarABParams& p);

// State just after heel strike, with the legs' roles exchanged as the planar walker's: the old
// swing leg's angle first.
PlanarABResult computePlanarABImpact(const PlanarABState& q, const PlanarABParams& p);

// Height of the swing foot above the line through the stance foot, L (cos q0 - cos q1).
double computePlanarABGuard(const PlanarABState& q, const PlanarABParams& p);

// Kinetic and potential energy of a state (J).
struct PlanarABEnergy {
  double kinetic;    // of the three masses and the legs' spin
  double potential;  // of the three masses in the tilted gravity, measured from the stance foot
};

PlanarABEnergy computePlanarABEnergy(const PlanarABState& q, const PlanarABParams& p);

// --- the parameters -----------------------------------------------------------------------------

// One parameter: its name (the field of PlanarABParams), the field, its default (the record's
// initialiser), its unit, its range and one line of help. A value v is in range when
// lowest <= v <= highest, with lowest itself excluded when aboveLowest and highest replaced by
// the value of the field atMost when that is given (a <= L).
struct PlanarABParameter {
  const char* name;
  double PlanarABParams::*member;
  double defaultValue;
  const char* unit;
  double lowest, highest;
  bool aboveLowest;
  double PlanarABParams::*atMost;
  const char* help;
};

// The rows' kinds: a quantity above zero, one not below zero, one within fixed ends, one from
// zero to another field's value.
namespace planar_ab_rows {
inline constexpr double kNoBound = std::numeric_limits<double>::infinity();
inline constexpr double kSixthOfPi = 0.5235987755982988;  // 30 degrees

constexpr PlanarABParameter row(const char* name, double PlanarABParams::*member, const char* unit,
                                double lowest, double highest, bool aboveLowest,
                                double PlanarABParams::*atMost, const char* help) {
  return {name, member, PlanarABParams{}.*member, unit, lowest, highest, aboveLowest, atMost, help};
}
constexpr PlanarABParameter positive(const char* name, double PlanarABParams::*member,
                                     const char* unit, const char* help) {
  return row(name, member, unit, 0, kNoBound, true, nullptr, help);
}
constexpr PlanarABParameter nonNegative(const char* name, double PlanarABParams::*member,
                                        const char* unit, const char* help) {
  return row(name, member, unit, 0, kNoBound, false, nullptr, help);
}
constexpr PlanarABParameter within(const char* name, double PlanarABParams::*member,
                                   const char* unit, double lowest, double highest,
                                   const char* help) {
  return row(name, member, unit, lowest, highest, false, nullptr, help);
}
constexpr PlanarABParameter upTo(const char* name, double PlanarABParams::*member, const char* unit,
                                 double PlanarABParams::*atMost, const char* help) {
  return row(name, member, unit, 0, kNoBound, false, atMost, help);
}
}  // namespace planar_ab_rows

// In the order of the record's fields.
inline constexpr PlanarABParameter kPlanarABParameters[] = {
    planar_ab_rows::positive("M", &PlanarABParams::M, "kg",
                             "mass of each leg, at distance a from its foot"),
    planar_ab_rows::nonNegative("Mp", &PlanarABParams::Mp, "kg", "hip mass"),
    planar_ab_rows::positive("g", &PlanarABParams::g, "m/s^2", "gravitational acceleration"),
    planar_ab_rows::positive("L", &PlanarABParams::L, "m", "leg length, foot to hip"),
    planar_ab_rows::upTo("a", &PlanarABParams::a, "m", &PlanarABParams::L,
                         "leg mass from the foot, at most L (b = L - a from the hip); a = L "
                         "needs I > 0"),
    planar_ab_rows::nonNegative("I", &PlanarABParams::I, "kg m^2",
                                "each leg's moment of inertia about its mass"),
    planar_ab_rows::within("slope", &PlanarABParams::slope, "rad", -planar_ab_rows::kSixthOfPi,
                           planar_ab_rows::kSixthOfPi,
                           "slope angle, 3 degrees; positive: the walker walks downhill"),
};
inline constexpr std::size_t kPlanarABParameterCount = std::size(kPlanarABParameters);

// Whether the parameter `row` of `p` is in its range (NaN never is).
constexpr bool inPlanarABRange(const PlanarABParameter& row, const PlanarABParams& p) {
  const double v = p.*row.member;
  const double highest = row.atMost ? p.*row.atMost : row.highest;
  return (row.aboveLowest ? v > row.lowest : v >= row.lowest) && v <= highest;
}
