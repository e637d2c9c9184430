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

// The model parameters, named after the host globals that supply them.
struct PlanarParams {
  double M;      // mass of each leg, at mid-leg
  double Mp;     // hip mass
  double g;      // gravitational acceleration
  double L;      // leg length
  double alpha;  // angle subtracted from slope
  double slope;  // slope angle
  double c;      // damping coefficient of q4
};

using PlanarResult = std::array<double, 5>;

// Time derivative of the state during the swing phase.
PlanarResult computePlanarDynamics(const PlanarState& q, const PlanarParams& p);

// State just after heel strike, with the legs' roles exchanged.
PlanarResult computePlanarImpact(const PlanarState& q, const PlanarParams& p);

// Height of the swing foot above the line through the stance foot, L*(cos q0 - cos q1).
double computePlanarGuard(const PlanarState& q, const PlanarParams& p);
