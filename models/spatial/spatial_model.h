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

// The state q, in storage order, in the scalar S: long double for the plug-ins; the engine carries
// derivatives through the same closed forms in other scalars.
template <class S>
struct BasicSpatialState {
  S q0;  // roll of the whole walker about the fore-aft axis through the stance foot
  S q1;  // stance-leg angle from the walker's up axis, positive with the hip ahead
  S q2;  // inter-leg angle: swing leg relative to stance leg (swing leg at q1 + q2)
  S q3;  // roll rate dq0/dt
  S q4;  // stance-leg rate dq1/dt
  S q5;  // inter-leg rate dq2/dt
};
using SpatialState = BasicSpatialState<long double>;

// The model parameters, named after the host globals that supply them.
template <class P>
struct BasicSpatialParams {
  P M;   // mass of each leg, at mid-leg
  P Mp;  // hip mass, at the middle of the hip bar
  P g;   // gravitational acceleration
  P l;   // leg length, foot to hip
  P w;   // hip width, signed: lateral offset of the swing leg's plane along walker y
};
using SpatialParams = BasicSpatialParams<long double>;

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

// The arithmetic of the closed forms in the scalar S: Extended for what involves the state or the
// parameters, Rounded for what sinOf, cosOf and squareOf return, Result for what is returned. In
// long double these are the plug-ins' (extended, double, double); another scalar (the engine's
// dual numbers) is all three, with its own sinOf, cosOf and squareOf.
template <class S>
struct SpatialArithmetic {
  using Extended = S;
  using Rounded = S;
  using Result = S;
};
template <>
struct SpatialArithmetic<long double> {
  using Extended = long double;
  using Rounded = double;
  using Result = double;
};

// The closed forms (spatial_dynamics.cpp, spatial_impact.cpp, spatial_guard.cpp say what they
// are) in the state's scalar S and the parameters' P; computeSpatialDynamics,
// computeSpatialImpact and computeSpatialGuard are these in long double.
template <class S, class P>
std::array<typename SpatialArithmetic<S>::Result, 6> spatialDynamicsOf(
    const BasicSpatialState<S>& q, const BasicSpatialParams<P>& p) {
  using E = typename SpatialArithmetic<S>::Extended;
  using R = typename SpatialArithmetic<S>::Rounded;
  using Out = typename SpatialArithmetic<S>::Result;
  using PE = typename SpatialArithmetic<P>::Extended;
  const PE M = p.M, Mp = p.Mp, g = p.g, l = p.l, w = p.w;
  const E q3 = q.q3, q4 = q.q4, q5 = q.q5;

  // shorthand for the roll, the stance angle, the inter-leg angle and the swing-leg angle
  const R s0 = sinOf(q.q0), c0 = cosOf(q.q0);
  const R s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const R s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const R s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const PE l2 = squareOf(l), w2 = squareOf(w);

  // walker coordinates x and z of the swing-leg mass
  const E xb = l * (s1 - s12 / 2);
  const E zb = l * (c1 - c12 / 2);

  // roll-axis moment of inertia D00 of the three point masses
  const E D00 = (M + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c1) + M * squareOf(zb);
  // roll-pitch couplings D01, D02: the hip bar holds the swing leg and half the hip mass off-axis
  const E D01 = (w * l / 2) * ((2 * M + Mp) * s1 - M * s12);
  const E D02 = -(M * w * l / 2) * s12;
  // pitch inertia D11 of the walker about the stance foot
  const E D11 = (Mp + 3 * M / 2 - M * c2) * l2;
  // row 2 per unit leg mass: the swing leg's couplings to roll and stance about its hip (the rest
  // of the pitch block, D12 = M K21 and K22 = l^2 / 4, enters only through C00)
  const E K20 = -(w * l / 2) * s12;
  const E K21 = (l2 / 4) * (1 - 2 * c2);

  // E1, E2: change of the roll inertia D00 with the stance angle and with the inter-leg angle
  const E E1 = -(M / 2 + 2 * Mp) * l2 * s1 * c1 - 2 * M * xb * zb;
  const E E2 = M * l * zb * s12;

  // f0: roll forces: Coriolis from the changing roll inertia, centrifugal pull of the pitching
  // masses off the roll axis, gravity's roll torque
  const E f0 = -q3 * (E1 * q4 + E2 * q5) -
               (w * l / 2) * ((2 * M + Mp) * c1 * squareOf(q4) - M * c12 * squareOf(q4 + q5)) +
               g * l * s0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) + g * w * c0 * (M + Mp / 2);
  // f1: stance-leg forces: centrifugal from the roll, the swing leg's Coriolis, gravity's pitch
  // torque about the stance foot
  const E f1 = (E1 / 2) * squareOf(q3) - (M * l2 / 2) * s2 * (2 * q4 * q5 + squareOf(q5)) +
               g * l * c0 * ((3 * M / 2 + Mp) * s1 - (M / 2) * s12);
  // h2: inter-leg forces per unit leg mass: centrifugal from roll and stance, gravity on the
  // swing leg about its hip
  const E h2 =
      (l * zb / 2) * s12 * squareOf(q3) + (l2 / 2) * s2 * squareOf(q4) - (g * l / 2) * c0 * s12;

  // cofactor of D00: the pitch block's determinant D11 K22 - D12 K21, roll locked
  const E C00 = (l2 * l2 / 16) * (M + 4 * Mp + 4 * M * squareOf(s2));
  // cofactor of D01, and of D10 as well since D12 K20 = D02 K21
  const E C01 = (l2 * l * w / 8) * (2 * M * s2 * c12 - Mp * s1);
  // cofactor of D02; its minor holds the scaled row 2
  const E C02 = D01 * K21 - D11 * K20;
  // cofactor of D11: the roll and inter-leg block's determinant, stance leg locked
  const E C11 = (l2 / 4) * ((M * squareOf(c12) + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c1) +
                            M * squareOf(zb));
  // cofactor of D12; its minor holds the scaled row 2
  const E C12 = D01 * K20 - D00 * K21;
  // cofactor of K22: the roll and stance block's determinant, inter-leg angle locked
  const E C22 = D00 * D11 - squareOf(D01);
  // cofactors of K20 and K21: their minors leave out the scaled row 2, so with D symmetric they
  // are M times those of D02 and D12
  const E C20 = M * C02;
  const E C21 = M * C12;

  // determinant of the scaled system, by its first row
  const E det = D00 * C00 + D01 * C01 + D02 * C02;

  // accelerations of roll, stance angle and inter-leg angle (Cramer's rule)
  const E a0 = (C00 * f0 + C01 * f1 + C20 * h2) / det;
  const E a1 = (C01 * f0 + C11 * f1 + C21 * h2) / det;
  const E a2 = (C02 * f0 + C12 * f1 + C22 * h2) / det;

  return {static_cast<Out>(q3), static_cast<Out>(q4), static_cast<Out>(q5),
          static_cast<Out>(a0), static_cast<Out>(a1), static_cast<Out>(a2)};
}

template <class S, class P>
std::array<typename SpatialArithmetic<S>::Result, 6> spatialImpactOf(
    const BasicSpatialState<S>& q, const BasicSpatialParams<P>& p) {
  using E = typename SpatialArithmetic<S>::Extended;
  using R = typename SpatialArithmetic<S>::Rounded;
  using Out = typename SpatialArithmetic<S>::Result;
  using PE = typename SpatialArithmetic<P>::Extended;
  const PE M = p.M, Mp = p.Mp, l = p.l, w = p.w;
  const E q3 = q.q3, q4 = q.q4, q5 = q.q5;

  // shorthand for the stance angle, the inter-leg angle and the swing-leg angle before the impact
  const R s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const R s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const R s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const PE l2 = squareOf(l), w2 = squareOf(w);

  // A00: moment of inertia of the three masses about the fore-aft line through F2
  const E A00 =
      w2 * (M + Mp / 4) + l2 * (M / 4 + Mp) * squareOf(c12) + M * l2 * squareOf(c12 - c1 / 2);
  // A01 = A10: roll-pitch coupling about F2 of the masses held off-axis by the hip bar
  const E A01 = (w * l / 2) * (M * s1 - (2 * M + Mp) * s12);
  const E A02 = (M * w * l / 2) * s1;
  // A11: pitch inertia of the walker about F2
  const E A11 = l2 * (Mp + 3 * M / 2 - M * c2);
  // row 2 per unit leg mass: the trailing leg's couplings to roll and pitch about its hip H1 (the
  // rest of the pitch block, A12 = M A21 and A22 = l^2 / 4, enters only through C00)
  const E A20 = (w * l / 2) * s1;
  const E A21 = (l2 / 4) * (1 - 2 * c2);

  // B00: roll momentum about the fore-aft line through F2 per unit roll rate, before the impact
  const E B00 =
      (M + Mp) * l2 * c1 * c12 - (M * l2 / 4) * (squareOf(c1) + squareOf(c12)) - Mp * w2 / 4;
  // b = B v: the three momenta just before the impact
  const E b0 = B00 * q3 - (w * l / 2) * (M + Mp) * s1 * q4;
  const E b1 =
      (w * l / 2) * (M + Mp) * s12 * q3 + l2 * ((M + Mp) * c2 - M / 2) * q4 - (M * l2 / 4) * q5;
  const E b2 = -(l2 / 4) * q4;

  // cofactor of A00: the pitch block's determinant A11 A22 - A12 A21, roll locked
  const E C00 = (l2 * l2 / 16) * (M + 4 * Mp + 4 * M * squareOf(s2));
  // cofactor of A01, and of A10 as well since A12 A20 = A02 A21
  const E C01 = (l2 * l * w / 8) * (2 * M * s2 * c1 + Mp * s12);
  // cofactor of A02; its minor holds row 2
  const E C02 = A01 * A21 - A11 * A20;
  // cofactor of A11: the roll and trailing-leg block's determinant, new stance leg locked
  const E C11 = (l2 / 4) * ((M * squareOf(c1) + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c12) +
                            M * l2 * squareOf(c12 - c1 / 2));
  // cofactor of A12; its minor holds row 2
  const E C12 = A01 * A20 - A00 * A21;
  // cofactor of A22: the roll and pitch block's determinant, trailing leg locked
  const E C22 = A00 * A11 - squareOf(A01);
  // cofactors of A20 and A21: their minors leave out row 2, the one divided by M, so they are M
  // times those of A02 and A12
  const E C20 = M * C02;
  const E C21 = M * C12;

  // det A, by its first row
  const E det = A00 * C00 + A01 * C01 + A02 * C02;

  // rates of roll, new stance angle and new inter-leg angle just after the impact (Cramer's rule)
  const E r0 = (C00 * b0 + C01 * b1 + C20 * b2) / det;
  const E r1 = (C01 * b0 + C11 * b1 + C21 * b2) / det;
  const E r2 = (C02 * b0 + C12 * b1 + C22 * b2) / det;

  return {static_cast<Out>(q.q0), static_cast<Out>(q.q1 + q.q2), static_cast<Out>(-q.q2),
          static_cast<Out>(r0),   static_cast<Out>(r1),          static_cast<Out>(r2)};
}

template <class S, class P>
typename SpatialArithmetic<S>::Result spatialGuardOf(const BasicSpatialState<S>& q,
                                                     const BasicSpatialParams<P>& p) {
  using E = typename SpatialArithmetic<S>::Extended;
  using Out = typename SpatialArithmetic<S>::Result;
  // half the inter-leg angle
  const E half = q.q2 * 0.5;
  // height of the swing foot F2 above the ground plane through the stance foot
  const E G = 2 * p.l * cosOf(q.q0) * sinOf(half) * sinOf(q.q1 + half) - p.w * sinOf(q.q0);
  return static_cast<Out>(G);
}
