// SPDX-License-Identifier: BSD-3-Clause
// The gateway's spatial step map and symmetric gait (see tavik_walk_spatial.h).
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

template <class Values>
mxArray* newComplexColumn(const Values& values) {
  mxArray* a = created(mxCreateDoubleMatrix(n, 1, mxCOMPLEX));
  for (int k = 0; k < n; ++k) {
    mxGetPr(a)[k] = values[k].real();
    mxGetPi(a)[k] = values[k].imag();
  }
  return a;
}

// Multipliers with their modes, as 'fixedpoint' gives them, into columns k of eigs, modes and
// roll weights.
void setMultipliers(const engine::SpatialGaitResult& g, std::size_t k, mxArray* eigs,
                    mxArray* modes, mxArray* weights) {
  for (int i = 0; i < n; ++i) {
    const engine::SpatialMultiplier& m = g.multipliers[i];
    mxGetPr(eigs)[n * k + i] = m.value.real();
    mxGetPi(eigs)[n * k + i] = m.value.imag();
    mxSetCell(modes, n * k + i, newText(engine::modeText(m.mode)));
    mxGetPr(weights)[n * k + i] = m.rollWeight;
  }
}

mxArray* newComplexMatrix(std::size_t rows, std::size_t cols) {
  return created(
      mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxCOMPLEX));
}

}  // namespace

namespace {

// The gait's fields, as 'fixedpoint' returns them (engine/records.h).
mxArray* gaitResult(const engine::SpatialGaitResult& g, double w) {
  const auto write = [w](const engine::SpatialGaitResult& x, auto& r) {
    engine::records::spatialGait(x, w, r);
  };
  return gateway::newRecords(write, std::vector<const engine::SpatialGaitResult*>{&g});
}

}  // namespace

mxArray* continueCommand(const engine::SpatialParams& params, const gateway::Options& options,
                         const Arguments& args, bool& interrupted) {
  const engine::SpatialParameter which = args.spatialParameter;
  const std::array<double, 3>& range = args.range;
  const engine::SpatialReduced& guess = args.spatialX;
  const std::size_t expected =
      static_cast<std::size_t>(std::floor(std::fabs(range[1] - range[0]) / std::fabs(range[2]))) +
      1;
  ProgressLines progress("continue", "points", options, interrupted);
  const engine::SpatialContinuationResult c = engine::continueSpatialGait(
      params, guess, which, range[0], range[1], range[2], options.settings, std::ref(progress));
  if (c.status == engine::Status::BadInput)
    reject(std::string("bad input to the continuation: ") + c.detail);
  progress(expected, expected);

  const std::size_t count = c.points.size();
  ResultStruct r({"parameter", "reason", "values", "x", "eigs", "modes", "roll_weight", "period",
                  "half_angle", "residual", "converged", "spectral_radius", "roll_radius",
                  "pitch_radius", "stable", "bifurcations", "detail", "stats"});
  r.set("parameter", newText(args.parameterName.c_str()));
  r.set("reason", newText(gateway::reasonOf(c.status)));
  r.set("detail", newText(c.status == engine::Status::Ok ? "" : c.detail));
  mxArray* values = newMatrix(1, count);
  mxArray* x = newMatrix(n, count);
  mxArray* eigs = newComplexMatrix(n, count);
  mxArray* modes = created(mxCreateCellMatrix(n, static_cast<mwSize>(count)));
  mxArray* weights = newMatrix(n, count);
  mxArray* period = newMatrix(1, count);
  mxArray* half = newMatrix(1, count);
  mxArray* residual = newMatrix(1, count);
  mxArray* radius = newMatrix(1, count);
  mxArray* rollRadius = newMatrix(1, count);
  mxArray* pitchRadius = newMatrix(1, count);
  mxArray* converged = created(mxCreateLogicalMatrix(1, static_cast<mwSize>(count)));
  mxArray* stable = created(mxCreateLogicalMatrix(1, static_cast<mwSize>(count)));
  for (std::size_t k = 0; k < count; ++k) {
    const engine::SpatialGaitResult& g = c.points[k];
    mxGetPr(values)[k] = c.values[k];
    std::copy(g.x.begin(), g.x.end(), mxGetPr(x) + n * k);
    setMultipliers(g, k, eigs, modes, weights);
    mxGetPr(period)[k] = g.period;
    mxGetPr(half)[k] = g.halfAngle;
    mxGetPr(residual)[k] = g.residual;
    mxGetPr(radius)[k] = g.spectralRadius;
    mxGetPr(rollRadius)[k] = g.rollRadius;
    mxGetPr(pitchRadius)[k] = g.pitchRadius;
    mxGetLogicals(converged)[k] = g.status == engine::Status::Ok;
    mxGetLogicals(stable)[k] = g.stable;
  }
  r.set("values", values);
  r.set("x", x);
  r.set("eigs", eigs);
  r.set("modes", modes);
  r.set("roll_weight", weights);
  r.set("period", period);
  r.set("half_angle", half);
  r.set("residual", residual);
  r.set("converged", converged);
  r.set("spectral_radius", radius);
  r.set("roll_radius", rollRadius);
  r.set("pitch_radius", pitchRadius);
  r.set("stable", stable);

  const char* names[] = {"kind", "mode", "name", "value", "direction", "x", "eigs"};
  const std::size_t m = c.bifurcations.size();
  mxArray* list = created(mxCreateStructMatrix(1, static_cast<mwSize>(m), 7, names));
  for (std::size_t k = 0; k < m; ++k) {
    const engine::SpatialBifurcation& b = c.bifurcations[k];
    mxSetField(list, k, "kind", newText(engine::bifurcationText(b.kind)));
    mxSetField(list, k, "mode", newText(engine::modeText(b.mode)));
    mxSetField(list, k, "name", newText(engine::bifurcationName(b.kind, b.mode)));
    mxSetField(list, k, "value", newScalar(b.value));
    mxSetField(list, k, "direction",
               newText(b.losesStability ? "loses stability" : "gains stability"));
    mxSetField(list, k, "x", newColumn(b.gait.x.data(), n));
    std::array<std::complex<double>, n> values{};
    for (int i = 0; i < n; ++i) values[i] = b.gait.multipliers[i].value;
    mxSetField(list, k, "eigs", newComplexColumn(values));
  }
  r.set("bifurcations", list);
  r.set("stats", newStats(c.stats));
  return r.array();
}

mxArray* basinCommand(const engine::SpatialParams& params, const gateway::Options& options,
                      const Arguments& args, bool& interrupted) {
  const std::vector<engine::SpatialReduced>& starts = args.spatialStates;
  engine::SpatialController controller;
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
    if (interrupted) return gaitResult(g, params.w);
    if (g.status != engine::Status::Ok)
      reject(engine::request::spatialGaitNotFound(engine::statusText(g.status)));
    controller.gait = g.x;
    controller.w = params.w;
  }

  ProgressLines progress("basin", "starts", options, interrupted);
  const engine::BasinResult b =
      engine::spatialBasinCells(params, controller, starts, options.settings, std::ref(progress));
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
    mxGetPr(outcome)[k] = walked ? static_cast<double>(static_cast<int>(cell.outcome)) : nan;
    mxGetPr(steps)[k] = walked ? cell.steps : nan;
    mxGetLogicals(rolled)[k] = cell.status == engine::Status::RolledOver;
    mxGetPr(period)[k] = cell.period;
    mxGetLogicals(grazing)[k] = cell.grazing;
    grazed += cell.grazing;
  }
  r.set("outcome", outcome);
  r.set("steps", steps);
  r.set("rolled", rolled);
  r.set("period", period);
  r.set("gait", newColumn(controller.gait.data(), n));
  r.set("w", controller.w);
  r.set("controlled", newLogical(controlled));
  r.set("grazing", grazing);
  r.set("grazed", grazed);
  engine::accumulate(total, b.stats);
  r.set("stats", newStats(total));
  return r.array();
}

}  // namespace spatial_gateway
