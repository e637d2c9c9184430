// SPDX-License-Identifier: BSD-3-Clause
// The planar compass-gait walker on a slope: swing dynamics, heel-strike impact and guard.
//
// Two straight legs of length L joined at a free hip; point masses M at the middle of each leg
// and Mp at the hip; gravity g tilted by phi = slope - alpha. Leg angles are measured from the
// surface normal, positive down the slope. Pure functions: no host calls, no allocation.
#pragma once

#include <array>
#include <cmath>

// The state q, in storage order, in any scalar S (the engine carries derivatives through the same
// closed forms); the plug-ins' state is of double.
template <class S>
struct BasicPlanarState {
  S q0;  // stance-leg angle
  S q1;  // swing-leg angle
  S q2;  // stance-leg rate dq0/dt
  S q3;  // swing-leg rate dq1/dt
  S q4;  // damped auxiliary rate, decays under c and feeds nothing else
};
using PlanarState = BasicPlanarState<double>;

// The model parameters, named after the host globals that supply them; the defaults are the
// walker of the walking library (the engine's and the Python module's default record too).
struct PlanarParams {
  double M = 5;                        // mass of each leg, at mid-leg (kg)
  double Mp = 10;                      // hip mass (kg)
  double g = 9.81;                     // gravitational acceleration (m/s^2)
  double L = 1;                        // leg length (m)
  double alpha = 0;                    // angle subtracted from slope (rad)
  double slope = 0.05235987755982988;  // slope angle (rad), 3 degrees
  double c = 0.5;                      // damping coefficient of q4
};

using PlanarResult = std::array<double, 5>;

// The closed forms in any scalar S; computePlanarDynamics, computePlanarImpact and
// computePlanarGuard below are these at S = double.
template <class S>
std::array<S, 5> planarDynamicsOf(const BasicPlanarState<S>& q, const PlanarParams& p) {
  using std::cos;
  using std::pow;
  using std::sin;
  const double M = p.M, Mp = p.Mp, g = p.g, L = p.L, c = p.c;
  // gravity tilt, formed once
  const double phi = p.slope - p.alpha;
  const S delta = q.q0 - q.q1;
  const S D = -3 * M - 4 * Mp + 2 * M * cos(2 * delta);
  const S q2sq = pow(q.q2, 2);
  const S q3sq = pow(q.q3, 2);

  // stance-leg acceleration: gravity on the whole walker, centripetal coupling of the legs
  const S stanceAccel =
      2 *
      (-2 * g * (M + Mp) * sin(phi + q.q0) + L * M * (2 * cos(delta) * q2sq - q3sq) * sin(delta) +
       g * M * sin((phi - q.q0) + 2 * q.q1)) /
      (L * D);

  // swing-leg acceleration
  const S swingAccel =
      (2 * L * (5 * M + 4 * Mp) * q2sq * sin(delta) - 2 * L * M * q3sq * sin(2 * delta) -
       2 * g * (3 * M + 2 * Mp) * sin((phi + 2 * q.q0) - q.q1) +
       4 * g * (M + Mp) * sin(phi + q.q1)) /
      (L * D);

  // q4 decays as -c q4 / J; the denominator is 8J, J the point masses' moment of inertia about
  // the fore-aft axis through the stance foot, written with double angles
  const S eightJ = (6 * M + 4 * Mp) * L * L + ((5 * M + 4 * Mp) * cos(2 * q.q0) -
                                               8 * M * cos(q.q0) * cos(q.q1) + M * cos(2 * q.q1)) *
                                                  L * L;
  const S auxRate = -8 * c * q.q4 / eightJ;

  return {q.q2, q.q3, stanceAccel, swingAccel, auxRate};
}

template <class S>
std::array<S, 5> planarImpactOf(const BasicPlanarState<S>& q, const PlanarParams& p) {
  using std::cos;
  using std::pow;
  using std::sin;
  const double M = p.M, Mp = p.Mp;
  const S delta = q.q0 - q.q1;
  const S D = -3 * M - 4 * Mp + 2 * M * cos(2 * delta);

  // Angular momentum of the whole walker about the swing foot, and of the old stance leg's mass
  // about the hip, are conserved through the plastic impact; solved for the new rates.
  const S newStanceRate = (-2 * (M + 2 * Mp) * cos(delta) * q.q2 + M * q.q3) / D;
  const S newSwingRate =
      ((M - 4 * (M + Mp) * cos(2 * delta)) * q.q2 + 2 * M * cos(delta) * q.q3) / D;

  // the old swing leg becomes the stance leg
  return {q.q1, q.q0, newStanceRate, newSwingRate, q.q4};
}

template <class S>
S planarGuardOf(const BasicPlanarState<S>& q, const PlanarParams& p) {
  using std::cos;
  return p.L * (cos(q.q0) - cos(q.q1));
}

// Time derivative of the state during the swing phase.
PlanarResult computePlanarDynamics(const PlanarState& q, const PlanarParams& p);

// State just after heel strike, with the legs' roles exchanged.
PlanarResult computePlanarImpact(const PlanarState& q, const PlanarParams& p);

// Height of the swing foot above the line through the stance foot, L*(cos q0 - cos q1).
double computePlanarGuard(const PlanarState& q, const PlanarParams& p);

// Kinetic and potential energy of a state (J).
struct PlanarEnergy {
  double kinetic;    // 1/2 (q2, q3) H (q2, q3)' with H the swing phase's inertia matrix
  double potential;  // of the three masses in the tilted gravity, measured from the stance foot
};

// The energy of the legs and the hip; the auxiliary rate q4 carries none.
PlanarEnergy computePlanarEnergy(const PlanarState& q, const PlanarParams& p);
