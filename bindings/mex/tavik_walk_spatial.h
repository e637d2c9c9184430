// SPDX-License-Identifier: BSD-3-Clause
// The spatial walker in the tavik_walk gateway: 'continue' and 'basin' with kind 'spatial'
// ('map', 'fixedpoint', 'lqr' and 'control' are the engine's runner's, engine/runner.h). The main
// gateway reads the walker, the options and the command's arguments (engine/arguments.h) and hands
// them here; these run the engine and build the results.
#pragma once

#include "arguments.h"
#include "engine.h"
#include "gateway_internal.h"
#include "mex_host.h"

namespace spatial_gateway {

using Arguments = engine::request::Arguments;

// r = tavik_walk('continue', 'spatial', params, parameter, [from, to, step], x0, opts)
mxArray* continueCommand(const engine::SpatialParams& params, const gateway::Options& options,
                         const Arguments& args, bool& interrupted);

// b = tavik_walk('basin', 'spatial', params, X, gait, opts), gait a guess or a controller
mxArray* basinCommand(const engine::SpatialParams& params, const gateway::Options& options,
                      const Arguments& args, bool& interrupted);

}  // namespace spatial_gateway
