// SPDX-License-Identifier: BSD-3-Clause
// The road-to-chaos commands of the tavik_walk gateway: 'periodic' (a period-k gait by multiple
// shooting), 'cascade' (the branches of period doublings followed one after another) and
// 'lyapunov' (the largest Lyapunov exponent of a walk). The main gateway reads the walker, the
// options and the inputs and hands them here; these build the results.
#pragma once

#include <vector>

#include "cascade.h"
#include "engine.h"
#include "gateway_internal.h"
#include "mex_host.h"

namespace cascade_gateway {

// r = tavik_walk('periodic', 'planar', params, X0, k, opts)
mxArray* periodicCommand(const engine::PlanarParams& params, const gateway::Options& options,
                         const std::vector<engine::Reduced>& guess, int period, bool& interrupted);

// r = tavik_walk('cascade', 'planar', params, parameter, [from to step], X0, doublings, opts)
mxArray* cascadeCommand(const engine::PlanarParams& params, const gateway::Options& options,
                        const char* parameterName, engine::Parameter which,
                        const std::vector<double>& range, const std::vector<engine::Reduced>& guess,
                        int doublings, bool& interrupted);

// r = tavik_walk('lyapunov', 'planar', params, x0, [transient, nsteps], opts)
mxArray* lyapunovCommand(const engine::PlanarParams& params, const gateway::Options& options,
                         const engine::Reduced& x0, int transient, int steps, bool& interrupted);

}  // namespace cascade_gateway
