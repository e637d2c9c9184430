// SPDX-License-Identifier: BSD-3-Clause
// The terrain command of tavik_walk: reads the analysis and the terrain struct (with the engine's
// argument reader, engine/arguments.h), finds the gait, runs the engine's terrain analysis and
// returns its result as a struct. A rejected input ends the call through the main gateway's
// reject, which throws, and arrays made for the result are the host's, which reclaims them.
#include "tavik_walk_terrain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "gateway_internal.h"
#include "terrain.h"

namespace terrain_gateway {

namespace {

namespace request = engine::request;
using Analysis = request::TerrainAnalysis;
using gateway::created;
using gateway::newColumn;
using gateway::newLogical;
using gateway::newMatrix;
using gateway::newScalar;
using gateway::newStats;
using gateway::newText;
using gateway::ProgressLines;
using gateway::reasonOf;

// The result's mark for a number that was not obtained: the step count of a cancelled walker, the
// bounds of a cancelled search, the norms and chain figures of an analysis that did not end Ok.
// Tests on it need isnan, since NaN compares unequal to itself.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A row of values.
mxArray* newRow(const std::vector<double>& v) {
  // An empty vector gives a 1-by-0 array, so a field made from it keeps its row shape.
  mxArray* a = newMatrix(1, v.size());
  std::copy(v.begin(), v.end(), mxGetPr(a));
  return a;
}

// A 1-by-1 struct with these fields, set afterwards with mxSetField.
mxArray* newStruct(const std::vector<const char*>& names) {
  // ResultStruct is a temporary here and only its array is handed on. The field names fix what
  // mxSetField can set later, so a name used below has to be in the list given here.
  return gateway::ResultStruct(names).array();
}

// One terrain request from start to end. run() finds the gait into gait_, then the branch for the
// analysis runs the engine from that gait and copies the answer into a struct. The branches share
// the settings, the request, the interrupted flag and the label what_, and they depend on gait_
// being set first.
class TerrainCall {
 public:
  // The walker's parameters are copied, but options, in and interrupted are kept as references,
  // and settings_ refers into options. They have to outlive this object, as they do in
  // terrainCommand, where the object is a temporary used within one statement.
  TerrainCall(const engine::PlanarParams& params, const gateway::Options& options,
              const request::TerrainRequest& in, bool& interrupted)
      : params_(params),
        options_(options),
        settings_(options.settings),
        in_(in),
        interrupted_(interrupted) {}

  mxArray* run() {
    // This has to come before the switch: the analyses start at gait_.q, and gaitField() copies it
    // into their results. If no gait is found the call is rejected here, so the branches can count
    // on a converged gait.
    findGait();
    switch (in_.analysis) {
      // Replay and Heights share one branch because both arrive as a list of footfall heights in
      // in_.dh; the walk itself does not depend on where the list came from.
      case Analysis::Walkers:
        return walkers();
      case Analysis::Replay:
      case Analysis::Heights:
        return walkOver(in_.dh);
      case Analysis::Largest:
        return largest();
      case Analysis::Sensitivity:
        return sensitivity();
      case Analysis::Markov:
        return markov();
    }
    // Reached only when in_.analysis matches no case above. There is no return after it, so the
    // function relies on reject throwing.
    gateway::reject("unknown analysis");
  }

 private:
  // Every analysis starts from the period-one gait, found from the guess terrain.gait.
  void findGait() {
    gait_ = engine::findFixedPoint(params_, in_.gait, settings_);
    if (gait_.status != engine::Status::Ok)
      gateway::reject(request::gaitNotFound(engine::statusText(gait_.status)));
  }

  // The full five-number state of the gait, not the shorter guess it was found from.
  mxArray* gaitField() const { return newColumn(gait_.q.data(), 5); }

  // Walks many walkers from the gait over random terrain and returns their step counts, the
  // engine's estimate of the mean with its interval, and a survival curve that is worked out here
  // from the finished walkers.
  mxArray* walkers() {
    const double s = in_.sigma;
    const std::uint64_t terrainSeed = in_.seed;
    const double count = static_cast<double>(in_.walkers);
    const double first = static_cast<double>(in_.first);
    ProgressLines lines = progress("walkers");
    const engine::TerrainWalkers w = engine::terrainWalkers(
        params_, gait_.q, s, terrainSeed, in_.first, in_.walkers, settings_, std::ref(lines));
    // Bad input is a caller's mistake and ends the call with a message. Other endings,
    // cancellation among them, still yield a struct, with the outcome told by its reason field.
    if (w.status == engine::Status::BadInput)
      gateway::reject(std::string("bad input to the walkers: ") + w.detail);

    const std::size_t n = w.steps.size();
    mxArray* r = newStruct({"reason", "sigma", "seed", "first", "walkers", "steps", "fell", "mean",
                            "stderr", "ci", "estimate", "note", "falls", "censored", "steps_walked",
                            "survival", "MaxSteps", "gait", "stats"});
    mxSetField(r, 0, "reason", newText(reasonOf(w.status)));
    mxSetField(r, 0, "sigma", newScalar(s));
    mxSetField(r, 0, "seed", newScalar(static_cast<double>(terrainSeed)));
    mxSetField(r, 0, "first", newScalar(first));
    mxSetField(r, 0, "walkers", newScalar(count));
    mxArray* steps = newMatrix(1, n);
    mxArray* fell = created(mxCreateLogicalMatrix(1, static_cast<mwSize>(n)));
    // survival(k + 1): fraction of the walkers with at least k steps before the fall
    std::vector<double> survival(static_cast<std::size_t>(settings_.MaxSteps) + 1, 0);
    std::size_t finished = 0;
    // One pass fills steps and fell and counts, in survival[k], the finished walkers that took
    // exactly k steps. The vector has MaxSteps + 1 entries so that a walker that reaches the limit
    // still has a slot.
    for (std::size_t i = 0; i < n; ++i) {
      const bool cancelled = w.endings[i] == engine::Status::Cancelled;
      mxGetPr(steps)[i] = cancelled ? kNaN : w.steps[i];
      // A walker that ended Ok did not fall, and a cancelled one is not counted as fallen either:
      // its NaN in steps is what tells it from a walker that kept going.
      mxGetLogicals(fell)[i] = !cancelled && w.endings[i] != engine::Status::Ok;
      if (cancelled) continue;
      ++finished;
      survival[static_cast<std::size_t>(w.steps[i])] += 1;
    }
    // Turns the counts into fractions in place. With four finished walkers of 0, 2, 2 and 3 steps
    // and MaxSteps 3 the counts are 1, 0, 2, 1 and the curve becomes 1, 0.75, 0.75, 0.25. The
    // count is saved in here before v is overwritten, and is subtracted only afterwards, so that
    // entry k still includes walkers with exactly k steps.
    double remaining = static_cast<double>(finished);
    for (double& v : survival) {
      const double here = v;
      v = finished > 0 ? remaining / static_cast<double>(finished) : kNaN;
      remaining -= here;
    }
    mxSetField(r, 0, "steps", steps);
    mxSetField(r, 0, "fell", fell);
    mxSetField(r, 0, "mean", newScalar(w.mean));
    mxSetField(r, 0, "stderr", newScalar(w.standardError));
    mxSetField(r, 0, "ci", newRow({w.lower, w.upper}));
    mxSetField(r, 0, "estimate", newText(w.estimate));
    mxSetField(r, 0, "note", newText(w.note.c_str()));
    mxSetField(r, 0, "steps_walked", newScalar(w.stepsWalked));
    mxSetField(r, 0, "falls", newScalar(static_cast<double>(w.falls)));
    mxSetField(r, 0, "censored", newScalar(static_cast<double>(w.censored)));
    mxSetField(r, 0, "survival", newRow(survival));
    mxSetField(r, 0, "MaxSteps", newScalar(settings_.MaxSteps));
    mxSetField(r, 0, "gait", gaitField());
    mxSetField(r, 0, "stats", newStats(w.stats));
    return r;
  }

  // The walk from the gait over the footfalls dh: every step, the last also when it failed.
  mxArray* walkOver(const std::vector<double>& dh) {
    ProgressLines lines = progress("steps");
    const engine::TerrainWalkResult w =
        engine::terrainWalk(params_, gait_.q, dh, settings_, std::ref(lines));
    if (w.status == engine::Status::BadInput)
      gateway::reject(std::string("bad input to the terrain walk: ") + w.detail);
    // Strikes counts completed heel strikes, while w.steps can hold one record more, that of the
    // step that failed. The per-step arrays are therefore sized by n and not by w.steps.size().
    const std::size_t n = static_cast<std::size_t>(w.strikes);
    mxArray* r = newStruct({"reason", "steps", "dh", "period", "ahead", "half_angle", "qminus",
                            "qplus", "lost", "tend", "qend", "gait", "stats"});
    // a step that failed (not a walk stopped by the user, which ends after its last heel strike)
    const bool stopped = w.status != engine::Status::Ok &&
                         w.status != engine::Status::BudgetExhausted &&
                         w.status != engine::Status::Cancelled;
    // BudgetExhausted means here that the walk went over the whole list without falling, so it is
    // reported as completed.
    mxSetField(
        r, 0, "reason",
        newText(w.status == engine::Status::BudgetExhausted ? "completed" : reasonOf(w.status)));
    mxSetField(r, 0, "steps", newScalar(static_cast<double>(n)));
    // the footfalls met, and the one the walker fell before reaching
    const std::size_t used = std::min(dh.size(), n + (stopped ? 1 : 0));
    // With ten heights and a fall in the fourth step, n is 3 and used is 4, so the height that
    // felled the walker is included. The min above keeps the end of the copy within dh.
    mxSetField(r, 0, "dh", newRow(std::vector<double>(dh.begin(), dh.begin() + used)));
    mxArray* period = newMatrix(1, n);
    mxArray* ahead = newMatrix(1, n);
    mxArray* half = newMatrix(1, n);
    mxArray* lost = newMatrix(1, n);
    mxArray* qminus = newMatrix(5, n);
    mxArray* qplus = newMatrix(5, n);
    for (std::size_t k = 0; k < n; ++k) {
      const engine::StepResult& s = w.steps[k];
      mxGetPr(period)[k] = s.period;
      mxGetPr(ahead)[k] = s.ahead;
      mxGetPr(half)[k] = s.halfAngle;
      mxGetPr(lost)[k] = s.lost;
      // MATLAB arrays are stored by column, so strike k fills elements 5k to 5k + 4. Strike 2,
      // counted from zero, starts at element 10.
      std::copy(s.qminus.begin(), s.qminus.begin() + 5, mxGetPr(qminus) + 5 * k);
      std::copy(s.qplus.begin(), s.qplus.begin() + 5, mxGetPr(qplus) + 5 * k);
    }
    mxSetField(r, 0, "period", period);
    mxSetField(r, 0, "ahead", ahead);
    mxSetField(r, 0, "half_angle", half);
    mxSetField(r, 0, "qminus", qminus);
    mxSetField(r, 0, "qplus", qplus);
    mxSetField(r, 0, "lost", lost);
    const engine::StepResult* last = w.steps.empty() ? nullptr : &w.steps.back();
    mxSetField(r, 0, "tend", newScalar(last != nullptr ? last->tend : 0.0));
    // After a failed step qend is the state where that step broke off; otherwise it is the state
    // the walk ended in. The null test covers a walk without a single step record.
    mxSetField(r, 0, "qend", newColumn(stopped && last ? last->qend.data() : w.q.data(), 5));
    mxSetField(r, 0, "gait", gaitField());
    mxSetField(r, 0, "stats", newStats(w.stats));
    return r;
  }

  // Searches for the largest single step down and up that the walker survives. The result holds
  // the bounds, the surviving intervals found by the scan, and how many steps the return to the
  // gait took.
  mxArray* largest() {
    const double tol = in_.tol;
    const engine::SurvivalScan scan = in_.scan;
    ProgressLines lines = progress("walks");
    const engine::LargestStepResult l =
        engine::largestSingleStep(params_, gait_.q, tol, scan, settings_, std::ref(lines));
    if (l.status == engine::Status::BadInput)
      gateway::reject(std::string("bad input to the largest step: ") + l.detail);
    mxArray* r = newStruct({"reason", "down", "up", "survived", "farthest_down", "farthest_up",
                            "scan", "down_return_steps", "up_return_steps", "small_return_steps",
                            "return_tol", "tol", "evaluations", "gait", "stats"});
    // NotFound is the one status whose own detail text becomes the reason, so the user reads what
    // was not found; other endings use the common wording.
    mxSetField(r, 0, "reason",
               newText(l.status == engine::Status::NotFound ? l.detail : reasonOf(l.status)));
    // a search stopped by the user has found no bound
    const bool cancelled = l.status == engine::Status::Cancelled;
    const auto found = [cancelled](double v) { return newScalar(cancelled ? kNaN : v); };
    mxSetField(r, 0, "down", found(l.down));
    mxSetField(r, 0, "up", found(l.up));
    mxArray* set = newMatrix(l.lows.size(), 2);
    // Column order again: the lows fill the first column and the highs the second. With three
    // intervals the highs start at element 3, and row i reads low, high of interval i.
    std::copy(l.lows.begin(), l.lows.end(), mxGetPr(set));
    std::copy(l.highs.begin(), l.highs.end(), mxGetPr(set) + l.lows.size());
    mxSetField(r, 0, "survived", set);
    mxSetField(r, 0, "farthest_down", found(l.farthestDown));
    mxSetField(r, 0, "farthest_up", found(l.farthestUp));
    mxSetField(r, 0, "scan", newRow({l.scan.from, l.scan.to, l.scan.step}));
    mxSetField(r, 0, "down_return_steps", found(l.downReturnSteps));
    mxSetField(r, 0, "up_return_steps", found(l.upReturnSteps));
    mxSetField(r, 0, "small_return_steps", found(l.smallReturnSteps));
    // The engine's tolerance is relative to the leg length, so it is scaled by L to report it as a
    // length.
    mxSetField(r, 0, "return_tol", newScalar(engine::kReturnTol * params_.L));
    mxSetField(r, 0, "tol", newScalar(tol));
    mxSetField(r, 0, "evaluations", newScalar(l.evaluations));
    mxSetField(r, 0, "gait", gaitField());
    mxSetField(r, 0, "stats", newStats(l.stats));
    return r;
  }

  mxArray* sensitivity() {
    const engine::SensitivityResult s =
        engine::gaitSensitivity(params_, gait_.q, in_.steps, settings_);
    if (s.status == engine::Status::BadInput)
      gateway::reject(std::string("bad input to the sensitivity: ") + s.detail);
    // Anything but Ok turns the norms and the matrix A into NaN, so that leftover numbers are not
    // read as results. The gait's own period and step length come from findGait and stay valid.
    const bool ok = s.status == engine::Status::Ok;
    mxArray* r =
        newStruct({"reason", "norm", "norm_after", "period_norm", "length_norm", "period_response",
                   "length_response", "A", "B", "period", "step_length", "gait"});
    mxSetField(r, 0, "reason", newText(ok ? "completed" : engine::statusText(s.status)));
    mxSetField(r, 0, "norm", newScalar(ok ? s.norm : kNaN));
    mxSetField(r, 0, "norm_after", newScalar(ok ? s.normAfter : kNaN));
    mxSetField(r, 0, "period_norm", newScalar(ok ? s.periodNorm : kNaN));
    mxSetField(r, 0, "length_norm", newScalar(ok ? s.lengthNorm : kNaN));
    mxSetField(r, 0, "period_response", newRow(s.periodResponse));
    mxSetField(r, 0, "length_response", newRow(s.lengthResponse));
    mxArray* A = newMatrix(4, 4);
    // The engine indexes A by row and column, MATLAB stores it by column: A[1][2] goes to element
    // 4 * 2 + 1 = 9.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) mxGetPr(A)[4 * j + i] = ok ? s.map.A[i][j] : kNaN;
    mxSetField(r, 0, "A", A);
    mxSetField(r, 0, "B", newColumn(s.map.B.data(), 4));
    mxSetField(r, 0, "period", newScalar(gait_.period));
    mxSetField(r, 0, "step_length", newScalar(gait_.stepLength));
    mxSetField(r, 0, "gait", gaitField());
    return r;
  }

  // Builds the Markov chain of the walk on a mesh of states and reports its second eigenvalue,
  // mean first passage time and mesh figures. The engine works in phases, which get separate
  // progress lines.
  mxArray* markov() {
    const engine::ChainSettings& chain = in_.chain;
    const double s = in_.sigma;
    // the explorers' walks, then the mesh and its rows, each phase with its own time left
    ProgressLines explorers = progress("explorers");
    // Made directly and not through progress(), which has just set what_ to the same label for the
    // explorers.
    ProgressLines rows(what_.c_str(), "mesh nodes", options_, interrupted_);
    // Forwards the explorers' progress and, when they are done, restarts the clock of rows, which
    // was made before the exploring began; otherwise that time would count in the mesh's time
    // left. The answer of explorers is returned after that, so a wish to stop still reaches the
    // engine.
    const auto exploring = [&](std::size_t done, std::size_t total) {
      const bool goOn = explorers(done, total);
      if (done >= total) rows.restart();
      return goOn;
    };
    const engine::ChainResult c =
        engine::terrainChain(params_, gait_.q, s, chain, settings_, std::ref(rows), exploring);
    if (c.status == engine::Status::BadInput)
      gateway::reject(std::string("bad input to the Markov chain: ") + c.detail);
    // the chain's last sparse solve (3 s at 16,000 nodes) cannot be stopped inside Eigen: an
    // interrupt during it ends the call just after it, with the whole answer (saved by SaveTo)
    if (host::interruptPending()) interrupted_ = true;
    const bool ok = c.status == engine::Status::Ok;
    mxArray* r =
        newStruct({"reason", "sigma", "lambda2", "mfpt", "mean_from_gait", "distribution", "nodes",
                   "visited", "nonzeros", "transitions", "build_seconds", "eigen_seconds",
                   "solve_seconds", "megabytes", "off_mesh", "adequate", "note", "gait"});
    mxSetField(r, 0, "reason", newText(ok ? "completed" : c.why()));
    mxSetField(r, 0, "sigma", newScalar(s));
    mxSetField(r, 0, "lambda2", newScalar(ok ? c.lambda2 : kNaN));
    mxSetField(r, 0, "mfpt", newScalar(ok ? c.mfpt : kNaN));
    mxSetField(r, 0, "mean_from_gait", newScalar(ok ? c.meanFromGait : kNaN));
    mxSetField(r, 0, "distribution", newRow(c.distribution));
    // One column of three numbers per mesh node; the array is 3-by-0 if the engine made no mesh.
    mxArray* nodes = newMatrix(3, c.nodes.size());
    for (std::size_t k = 0; k < c.nodes.size(); ++k)
      std::copy(c.nodes[k].begin(), c.nodes[k].end(), mxGetPr(nodes) + 3 * k);
    mxSetField(r, 0, "nodes", nodes);
    mxSetField(r, 0, "visited", newScalar(static_cast<double>(c.visited)));
    mxSetField(r, 0, "nonzeros", newScalar(static_cast<double>(c.nonzeros)));
    mxSetField(r, 0, "transitions", newScalar(static_cast<double>(c.transitions)));
    mxSetField(r, 0, "build_seconds", newScalar(c.buildSeconds));
    mxSetField(r, 0, "eigen_seconds", newScalar(c.eigenSeconds));
    mxSetField(r, 0, "solve_seconds", newScalar(c.solveSeconds));
    mxSetField(r, 0, "megabytes", newScalar(c.megabytes));
    mxSetField(r, 0, "off_mesh", newScalar(ok ? c.offMesh : kNaN));
    // False also when the chain failed, so adequate can be tested without reading the reason
    // first.
    mxSetField(r, 0, "adequate", newLogical(ok && c.adequate));
    mxSetField(r, 0, "note", newText(ok ? c.note.c_str() : ""));
    mxSetField(r, 0, "gait", gaitField());
    return r;
  }

  // progress lines of this analysis, "tavik_walk terrain walkers: 1200 of 10000 walkers, ..."
  ProgressLines progress(const char* unit) {
    // The label is kept in a member because ProgressLines is given a bare character pointer: a
    // local string would be gone when this function returns.
    what_ = std::string("terrain ") + in_.name;
    return ProgressLines(what_.c_str(), unit, options_, interrupted_);
  }

  const engine::PlanarParams params_;
  const gateway::Options& options_;
  const engine::Settings& settings_;
  const request::TerrainRequest& in_;
  bool& interrupted_;
  std::string what_;
  engine::FixedPointResult gait_;
};

}  // namespace

mxArray* terrainCommand(const engine::PlanarParams& params, const gateway::Options& options,
                        const mxArray* analysis, const mxArray* terrain, bool& interrupted) {
  // Only a 1-by-1 struct counts as a record. Anything else, a struct array included, goes to the
  // reader with no fields, and the reader decides on the message.
  const bool record = mxIsStruct(terrain) && mxGetNumberOfElements(terrain) == 1;
  std::vector<std::string> fields;
  for (int k = 0; record && k < mxGetNumberOfFields(terrain); ++k)
    fields.emplace_back(mxGetFieldNameByNumber(terrain, k));
  request::TerrainRequest in;
  const request::Rejection r = request::readTerrain(
      gateway::valueOf(analysis), record, fields,
      [terrain, record](const char* name, request::Argument& argument) {
        // mxGetField gives null for a field that is missing or was never set, and both are
        // answered as not given. The host's array is turned into an argument only for a field the
        // reader asks for.
        const mxArray* field = record ? mxGetField(terrain, 0, name) : nullptr;
        if (field == nullptr) return false;
        argument = gateway::argumentOf(field);
        return true;
      },
      params, options.settings, in);
  // The request is used only after the reader reports no fault; a rejected one may be half filled.
  if (r.fault != request::Fault::None) gateway::reject(r.message);
  return TerrainCall(params, options, in, interrupted).run();
}

}  // namespace terrain_gateway
