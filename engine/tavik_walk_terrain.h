// The terrain command of the tavik_walk gateway: the planar walker on rough terrain (Monte Carlo of
// many walkers, the replay of one, a walk over given footfalls, the largest single step, the gait
// sensitivity norm). The main gateway reads the walker and the options and hands the rest here.
#pragma once

#include <string>

#include "engine.h"
#include "mex_host.h"

namespace terrain_gateway {

// The main gateway's rejection: it throws and never returns.
using Reject = void (*)(const std::string& message);

// r = tavik_walk('terrain', 'planar', params, analysis, terrain, opts): analysis and terrain are
// the call's fourth and fifth inputs.
mxArray* terrainCommand(const engine::PlanarParams& params, const engine::Settings& settings,
                        bool progress, const mxArray* analysis, const mxArray* terrain,
                        Reject reject);

}  // namespace terrain_gateway
