// SPDX-License-Identifier: BSD-3-Clause
// The floor of each model operation: the sin, cos and pow calls it needs, on the same arguments
// formed the same way, and nothing else. The results are summed so that no call can be left out.
// A kernel can be no faster than its floor; the difference is its own arithmetic.
#pragma once

#include "planar_model.h"
#include "spatial_model.h"

double planarDynamicsFloor(const PlanarState& q, const PlanarParams& p);
double planarImpactFloor(const PlanarState& q, const PlanarParams& p);
double planarGuardFloor(const PlanarState& q, const PlanarParams& p);

double spatialDynamicsFloor(const SpatialState& q, const SpatialParams& p);
double spatialImpactFloor(const SpatialState& q, const SpatialParams& p);
double spatialGuardFloor(const SpatialState& q, const SpatialParams& p);
