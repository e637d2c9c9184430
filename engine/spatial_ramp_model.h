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
template <class P>
struct BasicSpatialRampParams {
  P M;      // mass of each leg, at mid-leg
  P Mp;     // hip mass, at the middle of the hip bar
  P g;      // gravitational acceleration
  P l;      // leg length, foot to hip
  P w;      // hip width, signed: lateral offset of the swing leg's plane along walker y
  P slope;  // ramp angle (rad), descending along +X
};
using SpatialRampParams = BasicSpatialRampParams<long double>;

// The closed form (spatial_ramp_model.cpp says what it is) in the state's scalar S and the
// parameters' P, as spatialDynamicsOf; computeSpatialRampDynamics is it in long double.
template <class S, class P>
std::array<typename SpatialArithmetic<S>::Result, 6> spatialRampDynamicsOf(
    const BasicSpatialState<S>& q, const BasicSpatialRampParams<P>& p) {
  using E = typename SpatialArithmetic<S>::Extended;
  using R = typename SpatialArithmetic<S>::Rounded;
  using Out = typename SpatialArithmetic<S>::Result;
  using PE = typename SpatialArithmetic<P>::Extended;
  const PE M = p.M, Mp = p.Mp, l = p.l, w = p.w;
  const E q3 = q.q3, q4 = q.q4, q5 = q.q5;

  // gravity across the ramp (-Z) and down it (+X)
  const PE gz = p.g * cosOf(p.slope);
  const PE gx = p.g * sinOf(p.slope);

  // shorthand for the roll, the stance angle, the inter-leg angle and the swing-leg angle
  const R s0 = sinOf(q.q0), c0 = cosOf(q.q0);
  const R s1 = sinOf(q.q1), c1 = cosOf(q.q1);
  const R s2 = sinOf(q.q2), c2 = cosOf(q.q2);
  const R s12 = sinOf(q.q1 + q.q2), c12 = cosOf(q.q1 + q.q2);
  const PE l2 = squareOf(l), w2 = squareOf(w);

  // walker coordinates x and z of the swing-leg mass
  const E xb = l * (s1 - s12 / 2);
  const E zb = l * (c1 - c12 / 2);

  // the mass matrix D (level ground's) and row 2 per unit leg mass
  const E D00 = (M + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c1) + M * squareOf(zb);
  const E D01 = (w * l / 2) * ((2 * M + Mp) * s1 - M * s12);
  const E D02 = -(M * w * l / 2) * s12;
  const E D11 = (Mp + 3 * M / 2 - M * c2) * l2;
  const E K20 = -(w * l / 2) * s12;
  const E K21 = (l2 / 4) * (1 - 2 * c2);

  // E1, E2: change of the roll inertia D00 with the stance angle and with the inter-leg angle
  const E E1 = -(M / 2 + 2 * Mp) * l2 * s1 * c1 - 2 * M * xb * zb;
  const E E2 = M * l * zb * s12;

  // f0: roll forces; the downhill pull has no moment about the roll axis (it is parallel to it)
  const E f0 = -q3 * (E1 * q4 + E2 * q5) -
               (w * l / 2) * ((2 * M + Mp) * c1 * squareOf(q4) - M * c12 * squareOf(q4 + q5)) +
               gz * l * s0 * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12) + gz * w * c0 * (M + Mp / 2);
  // f1: stance-leg forces, with the downhill pull on all three masses about the stance foot
  const E f1 = (E1 / 2) * squareOf(q3) - (M * l2 / 2) * s2 * (2 * q4 * q5 + squareOf(q5)) +
               gz * l * c0 * ((3 * M / 2 + Mp) * s1 - (M / 2) * s12) +
               gx * l * ((3 * M / 2 + Mp) * c1 - (M / 2) * c12);
  // h2: inter-leg forces per unit leg mass, with the downhill pull on the swing leg about its hip
  const E h2 = (l * zb / 2) * s12 * squareOf(q3) + (l2 / 2) * s2 * squareOf(q4) -
               (gz * l / 2) * c0 * s12 - (gx * l / 2) * c12;

  // cofactors of the scaled system (see models/spatial/spatial_dynamics.cpp)
  const E C00 = (l2 * l2 / 16) * (M + 4 * Mp + 4 * M * squareOf(s2));
  const E C01 = (l2 * l * w / 8) * (2 * M * s2 * c12 - Mp * s1);
  const E C02 = D01 * K21 - D11 * K20;
  const E C11 = (l2 / 4) * ((M * squareOf(c12) + Mp / 4) * w2 + (M / 4 + Mp) * l2 * squareOf(c1) +
                            M * squareOf(zb));
  const E C12 = D01 * K20 - D00 * K21;
  const E C22 = D00 * D11 - squareOf(D01);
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
