// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's step map and symmetric gait in the tavik_walk gateway: 'map' and
// 'fixedpoint' with kind 'spatial'. The main gateway reads the walker and the options and hands
// them here with the state input; these read it and build the results.
#pragma once

#include "engine.h"
#include "gateway_internal.h"
#include "mex_host.h"

namespace spatial_gateway {

// r = tavik_walk('map', 'spatial', params, x, opts)
mxArray* mapCommand(const engine::SpatialParams& params, const gateway::Options& options,
                    const mxArray* x);

// r = tavik_walk('fixedpoint', 'spatial', params, x0, opts)
mxArray* gaitCommand(const engine::SpatialParams& params, const gateway::Options& options,
                     const mxArray* x0, bool& interrupted);

}  // namespace spatial_gateway
