// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker's basin in the tavik_walk gateway ('map', 'fixedpoint', 'continue', 'lqr'
// and 'control' of the spatial walker are the engine's runner's, engine/runner.h). The main
// gateway reads the walker, the options and the command's arguments (engine/arguments.h) and hands
// them here; this runs the engine and builds the result.
#pragma once

#include "arguments.h"
#include "engine.h"
#include "gateway_internal.h"
#include "mex_host.h"

namespace spatial_gateway {

using Arguments = engine::request::Arguments;

// b = tavik_walk('basin', 'spatial', params, X, gait, opts), gait a guess or a controller
mxArray* basinCommand(const engine::SpatialParams& params, const gateway::Options& options,
                      const Arguments& args, bool& interrupted);

}  // namespace spatial_gateway
