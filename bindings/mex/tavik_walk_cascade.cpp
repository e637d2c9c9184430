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
using gateway::newScalar;
using gateway::newStats;
using gateway::newText;
using gateway::ProgressLines;
using gateway::reasonOf;
using gateway::reject;
using gateway::ResultStruct;

// An empty vector gives a 1-by-0 row. The copy has no bound of its own: it relies on the matrix
// being made with exactly values.size() elements.
mxArray* newRow(const std::vector<double>& values) {
  mxArray* a = newMatrix(1, values.size());
  std::copy(values.begin(), values.end(), mxGetPr(a));
  return a;
}

// The list holds pointers, so the gaits must stay alive until newRecords returns. The lambda's
// second argument is auto so that the engine's record writer, which names the fields, works with
// whatever record type newRecords passes.
mxArray* periodicArray(const std::vector<const engine::PeriodicGaitResult*>& gaits) {
  const auto write = [](const engine::PeriodicGaitResult& g, auto& r) {
    engine::records::periodicGait(g, r);
  };
  return gateway::newRecords(write, gaits);
}

// One branch: its period, where it starts, and along it the values, the half angles of every
// step (k-by-n), the multipliers (3-by-n), spectral radius and stability.
mxArray* branchArray(const std::vector<engine::CascadeBranch>& branches) {
  // mxSetField finds a field by its name, so each name here must match the spelling used at the
  // end of the loop.
  const char* names[] = {"period",          "starts_at", "values", "half_angle", "eigs",
                         "spectral_radius", "stable",    "reason", "detail"};
  mxArray* a = created(mxCreateStructMatrix(1, static_cast<mwSize>(branches.size()),
                                            static_cast<int>(std::size(names)), names));
  for (std::size_t b = 0; b < branches.size(); ++b) {
    const engine::CascadeBranch& branch = branches[b];
    const std::size_t n = branch.points.size(), k = static_cast<std::size_t>(branch.period);
    mxArray* half = newMatrix(k, n);
    // mxCOMPLEX gives the array the imaginary part that mxGetPi writes to below; a real array has
    // none.
    mxArray* eigs = created(mxCreateDoubleMatrix(3, static_cast<mwSize>(n), mxCOMPLEX));
    mxArray* radius = newMatrix(1, n);
    mxArray* stable = created(mxCreateLogicalMatrix(1, static_cast<mwSize>(n)));
    for (std::size_t j = 0; j < n; ++j) {
      const engine::PeriodicGaitResult& g = branch.points[j];
      // Arrays are column-major, one column per point: with k = 4, angle i = 1 of point j = 2
      // lands at 2 * 4 + 1 = 9. The double bound keeps a point with fewer than k angles from being
      // read past its end, and one with more from spilling into the next column.
      for (std::size_t i = 0; i < k && i < g.halfAngles.size(); ++i)
        mxGetPr(half)[j * k + i] = g.halfAngles[i];
      for (std::size_t i = 0; i < 3; ++i) {
        mxGetPr(eigs)[3 * j + i] = g.eigenvalues[i].real();
        mxGetPi(eigs)[3 * j + i] = g.eigenvalues[i].imag();
      }
      mxGetPr(radius)[j] = g.spectralRadius;
      mxGetLogicals(stable)[j] = g.stable;
    }
    // Each mxSetField hands its array over to the struct, which then owns it, so none of them may
    // be destroyed separately afterwards.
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

// With no bifurcations this is a 1-by-0 struct array that still has its field names, so a caller
// can index or loop over it without a special case.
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
    // b refers into the list, so the address of its gait stays valid for the whole call.
    mxSetField(a, k, "gait", periodicArray({&b.gait}));
    mxSetField(a, k, "eigs", newEigenvalues(b.gait.eigenvalues));
  }
  return a;
}

}  // namespace

// The range is read as from, to and step without a length check here, so it must hold at least
// three values.
mxArray* cascadeCommand(const engine::PlanarParams& params, const gateway::Options& options,
                        const char* parameterName, engine::Parameter which,
                        const std::vector<double>& range, const std::vector<engine::Reduced>& guess,
                        int doublings, bool& interrupted) {
  // Passed by std::ref below, so the engine reports to this very object and the closing call after
  // the run continues with the same state.
  ProgressLines progress("cascade", "doublings", options, interrupted);
  const engine::CascadeResult c =
      engine::followCascade(params, guess, which, range[0], range[1], range[2], doublings,
                            options.settings, std::ref(progress));
  // Only bad input is rejected. Any other status still returns a result, with whatever was
  // followed so far and the status in reason and detail.
  if (c.status == engine::Status::BadInput)
    reject(std::string("bad input to the cascade: ") + c.detail);
  // Closes the progress with the number of doublings found, not the number asked for: 4 found out
  // of 6 requested reports 4 of 4.
  progress(c.doublings.size(), c.doublings.size());
  ResultStruct r({"parameter", "reason", "detail", "doublings", "ratios", "gaits", "branches",
                  "bifurcations", "evaluations", "stats"});
  r.set("parameter", newText(parameterName));
  r.set("reason", newText(reasonOf(c.status)));
  r.set("detail", newText(c.status == engine::Status::Ok ? "" : c.detail));
  r.set("doublings", newRow(c.doublings));
  r.set("ratios", newRow(c.ratios));
  // Pointers into c.doublingGaits, which is const and lives until the function returns.
  std::vector<const engine::PeriodicGaitResult*> gaits;
  for (const auto& g : c.doublingGaits) gaits.push_back(&g);
  r.set("gaits", periodicArray(gaits));
  r.set("branches", branchArray(c.branches));
  r.set("bifurcations", bifurcationArray(c.bifurcations));
  r.set("evaluations", static_cast<double>(c.evaluations));
  r.set("stats", newStats(c.stats));
  return r.array();
}

}  // namespace cascade_gateway
