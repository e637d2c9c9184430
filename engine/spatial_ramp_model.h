// SPDX-License-Identifier: BSD-3-Clause
// The spatial compass-gait walker on a ramp: its swing dynamics in the ramp's frame.
//
// The ramp of angle slope descends along the walker's fore-aft axis X. In the ramp's frame gravity
// has the component g sin(slope) along +X (downhill, the way the walker walks) and g cos(slope)
// along -Z. Ground, guard and heel strike are those of spatial_model.h in the ramp's frame (the
// impact's momentum balances do not involve gravity), so only the swing equations change: the
// mass matrix is the level walker's and the forcing gains the downhill pull. At slope 0 the
// result equals computeSpatialDynamics bit for bit.
//
// Arithmetic as in spatial_model.h: long double state, parameters and intermediates; sin, cos and
// pow of the double-rounded argument; results rounded to double. Pure: no host calls, no
// allocation, no branches, nothing tested.
#pragma once

#include "spatial_model.h"

// The walker's parameters and the ramp it stands on.
struct SpatialRampParams {
  long double M;      // mass of each leg, at mid-leg
  long double Mp;     // hip mass, at the middle of the hip bar
  long double g;      // gravitational acceleration
  long double l;      // leg length, foot to hip
  long double w;      // hip width, signed: lateral offset of the swing leg's plane along walker y
  long double slope;  // ramp angle (rad), descending along +X
};

// Time derivative of the state during the swing phase on the ramp: (q3, q4, q5, a0, a1, a2).
SpatialResult computeSpatialRampDynamics(const SpatialState& q, const SpatialRampParams& p);

// Kinetic and potential energy of a state on the ramp (J).
struct SpatialEnergy {
  double kinetic;    // 1/2 v' D v, v the rates of roll, stance and inter-leg angles
  double potential;  // in the ramp's frame, measured from the stance foot
};

// The energy in double arithmetic throughout (state and parameters rounded to double first: the
// engine's records are doubles, so nothing is lost). At slope 0 the potential is the level
// walker's: gz = g exactly and the downhill term is zero.
SpatialEnergy computeSpatialRampEnergy(const SpatialState& q, const SpatialRampParams& p);
