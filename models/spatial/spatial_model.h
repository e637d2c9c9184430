// SPDX-License-Identifier: BSD-3-Clause
// The spatial compass-gait walker: swing dynamics, heel-strike impact and guard.
//
// Two straight legs of length l with point feet, joined at the top by a rigid hip bar of signed
// width w. Point masses: M at the middle of each leg, Mp at the middle of the hip bar; nothing
// else carries mass. The walker stands on one foot on level ground, rolls about the fore-aft axis
// through that foot (q0) and pitches its legs in planes parallel to its own x-z plane (q1, q2);
// there is no yaw.
//
// Walker frame (x fore-aft, y lateral, z up along the walker), rolled by q0 about the ground's X:
//   X = x,  Y = y cos q0 + z sin q0,  Z = z cos q0 - y sin q0.
// Points in walker coordinates: stance hip H1 = (l s1, 0, l c1), swing hip H2 = (l s1, w, l c1),
// swing foot F2 = (l s1 - l s12, w, l c1 - l c12), with s1 = sin q1, s12 = sin(q1 + q2), ...
//
// Arithmetic: state and parameters are long double (x87 extended on x86-64) and every
// intermediate that involves them stays extended; sin, cos and pow get their argument rounded to
// double and return a double (sinOf, cosOf, squareOf below). Results are rounded to double on
// return. Nothing is tested: NaN, infinities and singular states go through IEEE arithmetic
// unchanged. Pure functions: no host calls, no allocation, no branches.
#pragma once

#include <array>
#include <cmath>

// The state q, in storage order.
struct SpatialState {
  long double q0;  // roll of the whole walker about the fore-aft axis through the stance foot
  long double q1;  // stance-leg angle from the walker's up axis, positive with the hip ahead
  long double q2;  // inter-leg angle: swing leg relative to stance leg (swing leg at q1 + q2)
  long double q3;  // roll rate dq0/dt
  long double q4;  // stance-leg rate dq1/dt
  long double q5;  // inter-leg rate dq2/dt
};

// The model parameters, named after the host globals that supply them.
struct SpatialParams {
  long double M;   // mass of each leg, at mid-leg
  long double Mp;  // hip mass, at the middle of the hip bar
  long double g;   // gravitational acceleration
  long double l;   // leg length, foot to hip
  long double w;   // hip width, signed: lateral offset of the swing leg's plane along walker y
};

using SpatialResult = std::array<double, 6>;

// Time derivative of the state during the swing phase: (q3, q4, q5, a0, a1, a2). The third
// equation of motion is solved per unit leg mass, so massless legs (M = 0) give the finite limit.
SpatialResult computeSpatialDynamics(const SpatialState& q, const SpatialParams& p);

// State just after heel strike, legs exchanged: (q0, q1 + q2, -q2, new rates). It belongs to the
// laterally mirrored walker, so the next step is evaluated with hip width -w.
SpatialResult computeSpatialImpact(const SpatialState& q, const SpatialParams& p);

// Height of the swing foot above the ground plane through the stance foot, Z(F2).
double computeSpatialGuard(const SpatialState& q, const SpatialParams& p);

// The walker's trigonometry and squares work in double: the extended argument is rounded to
// double first and the double function is called. A partial result built only from such doubles
// and integer constants stays a double; once it meets a state or parameter value the arithmetic
// is extended again. Shared by the model and by anything that must evaluate it the same way.
inline double sinOf(long double x) { return std::sin(static_cast<double>(x)); }
inline double cosOf(long double x) { return std::cos(static_cast<double>(x)); }
// x squared as pow(x, 2) of the double-rounded x: an exactly rounded x*x in double.
inline double squareOf(long double x) { return std::pow(static_cast<double>(x), 2); }
