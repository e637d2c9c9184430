// SPDX-License-Identifier: BSD-3-Clause
// The gateway's basin of the spatial walker (see tavik_walk_spatial.h).
#include "tavik_walk_spatial.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "spatial_continuation.h"
#include "spatial_control.h"
#include "spatial_gait.h"

namespace spatial_gateway {

namespace {

using gateway::created;
using gateway::newColumn;
using gateway::newLogical;
using gateway::newMatrix;
using gateway::newScalar;
using gateway::newStats;
using gateway::newText;
using gateway::ProgressLines;
using gateway::reject;
using gateway::ResultStruct;
constexpr int n = engine::kSpatialReduced;

// The gait's fields, as 'fixedpoint' returns them (engine/records.h).
mxArray* gaitResult(const engine::SpatialGaitResult& g, double w) {
  // The record writer needs w beside the gait, while a write function takes only the result and
  // the record, so the lambda carries w by value.
  const auto write = [w](const engine::SpatialGaitResult& x, auto& r) {
    engine::records::spatialGait(x, w, r);
  };
  return gateway::newRecords(write, std::vector<const engine::SpatialGaitResult*>{&g});
}

}  // namespace

// The cells are classified against the controller's gait, which is either given in args or
// searched for first; both cases then share the same basin run and result.
mxArray* basinCommand(const engine::SpatialParams& params, const gateway::Options& options,
                      const Arguments& args, bool& interrupted) {
  const std::vector<engine::SpatialReduced>& starts = args.spatialStates;
  // The passive case fills in only gait and w; the other fields, such as K, keep their defaults.
  engine::SpatialController controller;
  // Stays at its initial value when a controller is given, as no search is run then.
  engine::SolverStats total;
  const bool controlled = args.controlled;
  if (controlled) {
    controller = args.controller;
  } else {
    // the passive walker, classified against its gait found from the guess
    const engine::SpatialReduced& guess = args.spatialX;
    ProgressLines search("basin", "gait iterations", options, interrupted);
    const engine::SpatialGaitResult g =
        engine::findSpatialGait(params, guess, options.settings, std::ref(search));
    total = g.stats;
    // Must come before the status check: a stopped search need not end with Ok and would otherwise
    // be rejected as a gait not found. The caller then gets the gait's record, not the basin's
    // fields.
    if (interrupted) return gaitResult(g, params.w);
    if (g.status != engine::Status::Ok)
      reject(engine::request::spatialGaitNotFound(engine::statusText(g.status)));
    controller.gait = g.x;
    controller.w = params.w;
  }

  ProgressLines progress("basin", "starts", options, interrupted);
  const engine::BasinResult b =
      engine::spatialBasinCells(params, controller, starts, options.settings, std::ref(progress));
  // Other statuses, a stopped run among them, go on to the result below, where unwalked cells are
  // marked one by one.
  if (b.status == engine::Status::BadInput)
    reject(std::string("bad input to the basin: ") + b.detail);

  const std::size_t count = b.cells.size();
  ResultStruct r({"outcome", "steps", "rolled", "period", "gait", "w", "controlled", "grazing",
                  "grazed", "stats"});
  mxArray* outcome = newMatrix(1, count);
  mxArray* steps = newMatrix(1, count);
  mxArray* rolled = created(mxCreateLogicalMatrix(1, count));
  mxArray* period = newMatrix(1, count);
  mxArray* grazing = created(mxCreateLogicalMatrix(1, count));
  double grazed = 0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t k = 0; k < count; ++k) {
    const engine::BasinCell& cell = b.cells[k];
    // a cell never walked (the run was stopped) has no outcome
    const bool walked = cell.status != engine::Status::Cancelled;
    // The outcome is returned as its enum number, with NaN for an unwalked cell since a double
    // array has no other empty value.
    mxGetPr(outcome)[k] = walked ? static_cast<double>(static_cast<int>(cell.outcome)) : nan;
    mxGetPr(steps)[k] = walked ? cell.steps : nan;
    // Taken from the status, not the outcome, so an unwalked cell reads false.
    mxGetLogicals(rolled)[k] = cell.status == engine::Status::RolledOver;
    // Period and grazing are copied as the cell holds them, walked or not; NaN in outcome and
    // steps is what marks an unwalked cell.
    mxGetPr(period)[k] = cell.period;
    mxGetLogicals(grazing)[k] = cell.grazing;
    // The flag adds 0 or 1, so 3 grazing cells out of 10 give 3.
    grazed += cell.grazing;
  }
  r.set("outcome", outcome);
  r.set("steps", steps);
  r.set("rolled", rolled);
  r.set("period", period);
  // The gait used for the classification: the one found by the search, or the given controller's.
  r.set("gait", newColumn(controller.gait.data(), n));
  r.set("w", controller.w);
  r.set("controlled", newLogical(controlled));
  r.set("grazing", grazing);
  r.set("grazed", grazed);
  // Adds the basin's work to that of the gait search, so the stats cover the whole command.
  engine::accumulate(total, b.stats);
  r.set("stats", newStats(total));
  return r.array();
}

}  // namespace spatial_gateway
