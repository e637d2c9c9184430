// SPDX-License-Identifier: BSD-3-Clause
// A generic evaluation of the spatial walker, to check the closed forms against.
//
// The swing dynamics and the impact rates are assembled as matrices, entry by entry, and solved
// by Gaussian elimination with partial pivoting, in the same precision as the closed forms: long
// double intermediates, sin and cos of the double-rounded angle, results rounded to double. The
// energies and the point-mass motion come from the walker's geometry alone, not from its mass
// matrix, so they check the equations of motion independently.
#pragma once

#include <array>

#include "spatial_model.h"

// Time derivative of the state: the scaled 3x3 swing system (row 2 divided by M), pivoted solve.
SpatialResult referenceSpatialDynamics(const SpatialState& q, const SpatialParams& p);

// State just after heel strike: A r = B v assembled and solved by pivoted elimination.
SpatialResult referenceSpatialImpact(const SpatialState& q, const SpatialParams& p);

// One point mass in the ground frame, origin at the stance foot: its mass, position and velocity.
struct PointMassMotion {
  long double m;
  std::array<long double, 3> r;  // X fore-aft, Y lateral, Z up
  std::array<long double, 3> v;
};

// The three point masses in order: stance-leg mass M, hip mass Mp, swing-leg mass M.
std::array<PointMassMotion, 3> spatialPointMasses(const SpatialState& q, const SpatialParams& p);

// Kinetic energy, sum of m |v|^2 / 2 over the point masses.
long double spatialKineticEnergy(const SpatialState& q, const SpatialParams& p);

// Potential energy in gravity g along -Z, zero at the height of the stance foot.
long double spatialPotentialEnergy(const SpatialState& q, const SpatialParams& p);
