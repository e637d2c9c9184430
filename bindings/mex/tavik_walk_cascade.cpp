// SPDX-License-Identifier: BSD-3-Clause
// The gateway's period-k gaits, cascade and Lyapunov exponents (see tavik_walk_cascade.h).
#include "tavik_walk_cascade.h"

#include <cmath>
#include <functional>
#include <string>

namespace cascade_gateway {

namespace {

using gateway::created;
using gateway::newEigenvalues;
using gateway::newLogical;
using gateway::newMatrix;
using gateway::newMatrix3;
using gateway::newScalar;
using gateway::newStats;
using gateway::newText;
using gateway::ProgressLines;
using gateway::reasonOf;
using gateway::reject;
using gateway::ResultStruct;

constexpr const char* kPeriodicFields[] = {
    "converged",   "reason",     "period",   "least_period", "x",
    "eigs",        "monodromy",  "J",        "step_time",    "half_angle",
    "step_length", "cycle_time", "residual", "iterations",   "spectral_radius",
    "stable",      "stability",  "detail",   "stats"};
constexpr int kPeriodicFieldCount = static_cast<int>(std::size(kPeriodicFields));

mxArray* newRow(const std::vector<double>& values) {
  mxArray* a = newMatrix(1, values.size());
  std::copy(values.begin(), values.end(), mxGetPr(a));
  return a;
}

mxArray* newStates(const std::vector<engine::Reduced>& x) {
  mxArray* a = newMatrix(3, x.size());
  for (std::size_t k = 0; k < x.size(); ++k)
    std::copy(x[k].begin(), x[k].end(), mxGetPr(a) + 3 * k);
  return a;
}

// Element i of a struct array with the period-k gait's fields.
void fillPeriodic(mxArray* a, std::size_t i, const engine::PeriodicGaitResult& g) {
  const auto set = [a, i](const char* name, mxArray* value) { mxSetField(a, i, name, value); };
  const bool ok = g.status == engine::Status::Ok;
  char text[64];
  set("converged", newLogical(ok));
  set("reason", newText(ok ? "converged" : engine::statusText(g.status)));
  set("period", newScalar(g.period));
  set("least_period", newScalar(g.leastPeriod));
  set("x", newStates(g.x));
  set("eigs", newEigenvalues(g.eigenvalues));
  set("monodromy", newMatrix3(g.monodromy));
  // the steps' Jacobians side by side: J(:, 3*i-2:3*i) at x(:, i)
  mxArray* jacobians = newMatrix(3, 3 * g.jacobians.size());
  for (std::size_t k = 0; k < g.jacobians.size(); ++k)
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        mxGetPr(jacobians)[(3 * k + static_cast<std::size_t>(col)) * 3 +
                           static_cast<std::size_t>(row)] =
            g.jacobians[k][static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  set("J", jacobians);
  set("step_time", newRow(g.stepTimes));
  set("half_angle", newRow(g.halfAngles));
  set("step_length", newRow(g.stepLengths));
  set("cycle_time", newScalar(g.cycleTime));
  set("residual", newScalar(g.residual));
  set("iterations", newScalar(g.iterations));
  set("spectral_radius", newScalar(g.spectralRadius));
  set("stable", newLogical(g.stable));
  set("stability", newText(engine::stabilityText(g, text, sizeof text)));
  set("detail", newText(ok ? "" : g.detail));
  set("stats", newStats(g.stats));
}

mxArray* periodicArray(const std::vector<const engine::PeriodicGaitResult*>& gaits) {
  mxArray* a =
      created(mxCreateStructMatrix(1, static_cast<mwSize>(gaits.size()), kPeriodicFieldCount,
                                   const_cast<const char**>(kPeriodicFields)));
  for (std::size_t k = 0; k < gaits.size(); ++k) fillPeriodic(a, k, *gaits[k]);
  return a;
}

// One branch: its period, where it starts, and along it the values, the half angles of every
// step (k-by-n), the multipliers (3-by-n), spectral radius and stability.
mxArray* branchArray(const std::vector<engine::CascadeBranch>& branches) {
  const char* names[] = {"period",          "starts_at", "values", "half_angle", "eigs",
                         "spectral_radius", "stable",    "reason", "detail"};
  mxArray* a = created(mxCreateStructMatrix(1, static_cast<mwSize>(branches.size()),
                                            static_cast<int>(std::size(names)), names));
  for (std::size_t b = 0; b < branches.size(); ++b) {
    const engine::CascadeBranch& branch = branches[b];
    const std::size_t n = branch.points.size(), k = static_cast<std::size_t>(branch.period);
    mxArray* half = newMatrix(k, n);
    mxArray* eigs = created(mxCreateDoubleMatrix(3, static_cast<mwSize>(n), mxCOMPLEX));
    mxArray* radius = newMatrix(1, n);
    mxArray* stable = created(mxCreateLogicalMatrix(1, static_cast<mwSize>(n)));
    for (std::size_t j = 0; j < n; ++j) {
      const engine::PeriodicGaitResult& g = branch.points[j];
      for (std::size_t i = 0; i < k && i < g.halfAngles.size(); ++i)
        mxGetPr(half)[j * k + i] = g.halfAngles[i];
      for (std::size_t i = 0; i < 3; ++i) {
        mxGetPr(eigs)[3 * j + i] = g.eigenvalues[i].real();
        mxGetPi(eigs)[3 * j + i] = g.eigenvalues[i].imag();
      }
      mxGetPr(radius)[j] = g.spectralRadius;
      mxGetLogicals(stable)[j] = g.stable;
    }
    mxSetField(a, b, "period", newScalar(branch.period));
    mxSetField(a, b, "starts_at", newScalar(branch.startsAt));
    mxSetField(a, b, "values", newRow(branch.values));
    mxSetField(a, b, "half_angle", half);
    mxSetField(a, b, "eigs", eigs);
    mxSetField(a, b, "spectral_radius", radius);
    mxSetField(a, b, "stable", stable);
    mxSetField(a, b, "reason", newText(reasonOf(branch.status)));
    mxSetField(a, b, "detail", newText(branch.status == engine::Status::Ok ? "" : branch.detail));
  }
  return a;
}

mxArray* bifurcationArray(const std::vector<engine::CascadeBifurcation>& list) {
  const char* names[] = {"period", "kind", "value", "direction", "gait", "eigs"};
  mxArray* a = created(mxCreateStructMatrix(1, static_cast<mwSize>(list.size()),
                                            static_cast<int>(std::size(names)), names));
  for (std::size_t k = 0; k < list.size(); ++k) {
    const engine::CascadeBifurcation& b = list[k];
    mxSetField(a, k, "period", newScalar(b.period));
    mxSetField(a, k, "kind", newText(engine::bifurcationText(b.kind)));
    mxSetField(a, k, "value", newScalar(b.value));
    mxSetField(a, k, "direction",
               newText(b.losesStability ? "loses stability" : "gains stability"));
    mxSetField(a, k, "gait", periodicArray({&b.gait}));
    mxSetField(a, k, "eigs", newEigenvalues(b.gait.eigenvalues));
  }
  return a;
}

}  // namespace

mxArray* periodicCommand(const engine::PlanarParams& params, const gateway::Options& options,
                         const std::vector<engine::Reduced>& guess, int period, bool& interrupted) {
  ProgressLines progress("periodic", "iterations", options, interrupted);
  const engine::PeriodicGaitResult g =
      engine::findPeriodicGait(params, guess, period, options.settings, std::ref(progress));
  if (g.status == engine::Status::BadInput)
    reject(std::string("bad input to the period-k gait search: ") + g.detail);
  return periodicArray({&g});
}

mxArray* cascadeCommand(const engine::PlanarParams& params, const gateway::Options& options,
                        const char* parameterName, engine::Parameter which,
                        const std::vector<double>& range, const std::vector<engine::Reduced>& guess,
                        int doublings, bool& interrupted) {
  ProgressLines progress("cascade", "doublings", options, interrupted);
  const engine::CascadeResult c =
      engine::followCascade(params, guess, which, range[0], range[1], range[2], doublings,
                            options.settings, std::ref(progress));
  if (c.status == engine::Status::BadInput)
    reject(std::string("bad input to the cascade: ") + c.detail);
  progress(c.doublings.size(), c.doublings.size());
  ResultStruct r({"parameter", "reason", "detail", "doublings", "ratios", "gaits", "branches",
                  "bifurcations", "evaluations", "stats"});
  r.set("parameter", newText(parameterName));
  r.set("reason", newText(reasonOf(c.status)));
  r.set("detail", newText(c.status == engine::Status::Ok ? "" : c.detail));
  r.set("doublings", newRow(c.doublings));
  r.set("ratios", newRow(c.ratios));
  std::vector<const engine::PeriodicGaitResult*> gaits;
  for (const auto& g : c.doublingGaits) gaits.push_back(&g);
  r.set("gaits", periodicArray(gaits));
  r.set("branches", branchArray(c.branches));
  r.set("bifurcations", bifurcationArray(c.bifurcations));
  r.set("evaluations", static_cast<double>(c.evaluations));
  r.set("stats", newStats(c.stats));
  return r.array();
}

mxArray* lyapunovCommand(const engine::PlanarParams& params, const gateway::Options& options,
                         const engine::Reduced& x0, int transient, int steps, bool& interrupted) {
  ProgressLines progress("lyapunov", "steps", options, interrupted);
  const engine::LyapunovResult l =
      engine::lyapunovExponent(params, x0, transient, steps, options.settings, std::ref(progress));
  if (l.status == engine::Status::BadInput)
    reject(std::string("bad input to the Lyapunov exponent: ") + l.detail);
  const std::size_t total = static_cast<std::size_t>(transient) + static_cast<std::size_t>(steps);
  progress(total, total);
  ResultStruct r({"reason", "detail", "per_step", "per_step_error", "per_second",
                  "per_second_error", "transient", "steps", "blocks", "time", "x", "stats"});
  r.set("reason", newText(reasonOf(l.status)));
  r.set("detail", newText(l.status == engine::Status::Ok ? "" : l.detail));
  r.set("per_step", l.perStep);
  r.set("per_step_error", l.perStepError);
  r.set("per_second", l.perSecond);
  r.set("per_second_error", l.perSecondError);
  r.set("transient", static_cast<double>(l.transient));
  r.set("steps", static_cast<double>(l.steps));
  r.set("blocks", static_cast<double>(l.blocks));
  r.set("time", l.time);
  mxArray* x = newMatrix(3, 1);
  std::copy(l.x.begin(), l.x.end(), mxGetPr(x));
  r.set("x", x);
  r.set("stats", newStats(l.stats));
  return r.array();
}

}  // namespace cascade_gateway
