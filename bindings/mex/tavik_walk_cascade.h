// SPDX-License-Identifier: BSD-3-Clause
// The cascade command of the tavik_walk gateway: the branches of period doublings followed one
// after another ('periodic' and 'lyapunov' are the engine's runner's, engine/runner.h). The main
// gateway reads the walker, the options and the inputs and hands them here; this builds the
// result.
#pragma once

#include <vector>

#include "cascade.h"
#include "engine.h"
#include "gateway_internal.h"
#include "mex_host.h"

namespace cascade_gateway {

// r = tavik_walk('cascade', 'planar', params, parameter, [from to step], X0, doublings, opts)
mxArray* cascadeCommand(const engine::PlanarParams& params, const gateway::Options& options,
                        const char* parameterName, engine::Parameter which,
                        const std::vector<double>& range, const std::vector<engine::Reduced>& guess,
                        int doublings, bool& interrupted);

}  // namespace cascade_gateway
