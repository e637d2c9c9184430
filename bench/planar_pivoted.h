// SPDX-License-Identifier: BSD-3-Clause
// The planar walker evaluated the generic way: the 2x2 systems of the swing phase and of the
// impact assembled entry by entry from the mechanics, and solved by Gaussian elimination with
// partial pivoting, in double. It is what a straightforward implementation computes, and the
// yardstick the closed forms of planar_model.cpp are timed against.
#pragma once

#include "planar_model.h"

// Time derivative of the state: H (dq2, dq3) = (f1, f2) solved by pivoted elimination; the
// auxiliary rate with J written as the masses' sum of m z^2.
PlanarResult pivotedPlanarDynamics(const PlanarState& q, const PlanarParams& p);

// State just after heel strike: the two conserved angular momenta, A r = B v, solved by pivoted
// elimination; the legs exchange roles.
PlanarResult pivotedPlanarImpact(const PlanarState& q, const PlanarParams& p);
