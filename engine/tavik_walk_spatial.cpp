// SPDX-License-Identifier: BSD-3-Clause
// The gateway's spatial step map and symmetric gait (see tavik_walk_spatial.h).
#include "tavik_walk_spatial.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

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

// A column or row of five finite doubles: the reduced post-impact state.
engine::SpatialReduced readReduced(const mxArray* a, const char* what) {
  const std::string shape =
      std::string(what) +
      " must be a vector of 5 elements [roll; stance angle; roll rate; stance rate; inter-leg "
      "rate] just after heel strike";
  const bool vector = mxGetM(a) == 1 || mxGetN(a) == 1;
  if (!vector || mxGetNumberOfElements(a) != n) reject(shape);
  if (!host::isRealFullDouble(a)) reject(shape + " of real doubles");
  engine::SpatialReduced x;
  std::copy(mxGetPr(a), mxGetPr(a) + n, x.begin());
  for (double v : x)
    if (!std::isfinite(v))
      reject(std::string(what) + " must be finite (it holds a NaN or an infinity)");
  return x;
}

mxArray* newMatrix5(const engine::Matrix5& m) {
  mxArray* a = newMatrix(n, n);
  double* data = mxGetPr(a);
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n; ++col) data[col * n + row] = m[row][col];
  return a;
}

template <class Values>
mxArray* newComplexColumn(const Values& values) {
  mxArray* a = created(mxCreateDoubleMatrix(n, 1, mxCOMPLEX));
  for (int k = 0; k < n; ++k) {
    mxGetPr(a)[k] = values[k].real();
    mxGetPi(a)[k] = values[k].imag();
  }
  return a;
}

}  // namespace

mxArray* mapCommand(const engine::SpatialParams& params, const gateway::Options& options,
                    const mxArray* input) {
  const engine::SpatialReduced x = readReduced(input, "x");
  const engine::SpatialStepMapResult m = engine::spatialStepMap(params, x, options.settings, true);
  if (m.status == engine::Status::BadInput)
    reject(std::string("bad input to the step map: ") + m.detail);
  const bool ok = m.status == engine::Status::Ok;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ResultStruct r(
      {"ok", "reason", "x", "P", "J", "period", "half_angle", "w", "w_next", "detail", "stats"});
  r.set("ok", newLogical(ok));
  r.set("reason", newText(ok ? "heel strike" : engine::statusText(m.status)));
  r.set("x", newColumn(x.data(), n));
  mxArray* next = newColumn(m.next.data(), n);
  mxArray* jacobian = newMatrix5(m.jacobian);
  if (!ok) std::fill(mxGetPr(next), mxGetPr(next) + n, nan);
  if (!ok || !m.hasJacobian) std::fill(mxGetPr(jacobian), mxGetPr(jacobian) + n * n, nan);
  r.set("P", next);
  r.set("J", jacobian);
  r.set("period", ok ? m.step.period : nan);
  r.set("half_angle", ok ? m.step.halfAngle : nan);
  r.set("w", params.w);
  r.set("w_next", -params.w);
  r.set("detail", newText(m.detail));
  r.set("stats", newStats(m.step.stats));
  return r.array();
}

mxArray* gaitCommand(const engine::SpatialParams& params, const gateway::Options& options,
                     const mxArray* input, bool& interrupted) {
  const engine::SpatialReduced guess = readReduced(input, "x0");
  ProgressLines progress("fixedpoint", "iterations", options, interrupted);
  const engine::SpatialGaitResult g =
      engine::findSpatialGait(params, guess, options.settings, std::ref(progress));
  if (g.status == engine::Status::BadInput)
    reject(std::string("bad input to the fixed-point search: ") + g.detail);
  const bool ok = g.status == engine::Status::Ok;
  ResultStruct r({"converged",
                  "reason",
                  "x",
                  "q",
                  "w",
                  "residual",
                  "iterations",
                  "J",
                  "eigs",
                  "modes",
                  "roll_weight",
                  "eigs_two_step",
                  "period",
                  "step_length",
                  "speed",
                  "half_angle",
                  "spectral_radius",
                  "roll_radius",
                  "pitch_radius",
                  "stable",
                  "stability",
                  "detail",
                  "stats"});
  char text[64];
  r.set("converged", newLogical(ok));
  r.set("reason", newText(ok ? "converged" : engine::statusText(g.status)));
  r.set("x", newColumn(g.x.data(), n));
  r.set("q", newColumn(g.q.data(), 6));
  r.set("w", params.w);
  r.set("residual", g.residual);
  r.set("iterations", static_cast<double>(g.iterations));
  r.set("J", newMatrix5(g.jacobian));
  std::array<std::complex<double>, n> values;
  mxArray* modes = created(mxCreateCellMatrix(n, 1));
  mxArray* weights = newMatrix(n, 1);
  for (int k = 0; k < n; ++k) {
    values[k] = g.multipliers[k].value;
    mxSetCell(modes, k, newText(engine::modeText(g.multipliers[k].mode)));
    mxGetPr(weights)[k] = g.multipliers[k].rollWeight;
  }
  r.set("eigs", newComplexColumn(values));
  r.set("modes", modes);
  r.set("roll_weight", weights);
  r.set("eigs_two_step", newComplexColumn(g.twoStep));
  r.set("period", g.period);
  r.set("step_length", g.stepLength);
  r.set("speed", g.speed);
  r.set("half_angle", g.halfAngle);
  r.set("spectral_radius", g.spectralRadius);
  r.set("roll_radius", g.rollRadius);
  r.set("pitch_radius", g.pitchRadius);
  r.set("stable", newLogical(g.stable));
  r.set("stability", newText(engine::stabilityText(g, text, sizeof text)));
  r.set("detail", newText(ok ? "" : g.detail));
  r.set("stats", newStats(g.stats));
  return r.array();
}

}  // namespace spatial_gateway
