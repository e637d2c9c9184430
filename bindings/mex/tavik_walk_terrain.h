// SPDX-License-Identifier: BSD-3-Clause
// The terrain command of the tavik_walk gateway: the planar walker on rough terrain (Monte Carlo of
// many walkers, the replay of one, a walk over given footfalls, the largest single step, the gait
// sensitivity norm). The main gateway reads the walker and the options and hands the rest here.
#pragma once

#include <string>

#include "engine.h"
#include "gateway_internal.h"
#include "mex_host.h"

namespace terrain_gateway {

// r = tavik_walk('terrain', 'planar', params, analysis, terrain, opts): analysis and terrain are
// the call's fourth and fifth inputs. A rejected input throws gateway::Rejected. An interrupted
// run sets `interrupted` and returns what it has done (unfinished entries NaN, reason
// 'cancelled').
mxArray* terrainCommand(const engine::PlanarParams& params, const gateway::Options& options,
                        const mxArray* analysis, const mxArray* terrain, bool& interrupted);

}  // namespace terrain_gateway
