// SPDX-License-Identifier: BSD-3-Clause
// The planar compass-gait walker on a slope: swing dynamics, heel-strike impact and guard.
//
// Two straight legs of length L joined at a free hip; point masses M at the middle of each leg
// and Mp at the hip; gravity g tilted by phi = slope - alpha. Leg angles are measured from the
// surface normal, positive down the slope. Pure functions: no host calls, no allocation.
#pragma once

#include <array>

// The state q, in storage order.
struct PlanarState {
  double q0;  // stance-leg angle
  double q1;  // swing-leg angle
  double q2;  // stance-leg rate dq0/dt
  double q3;  // swing-leg rate dq1/dt
  double q4;  // damped auxiliary rate, decays under c and feeds nothing else
};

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
