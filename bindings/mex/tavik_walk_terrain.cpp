// SPDX-License-Identifier: BSD-3-Clause
// The terrain command of tavik_walk: reads the analysis and the terrain struct, finds the gait,
// runs the engine's terrain analysis and returns its result as a struct. Every input is checked
// here; a rejected input ends the call through the main gateway's reject, which throws, and
// arrays made for the result are the host's, which reclaims them.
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

using gateway::created;
using gateway::newColumn;
using gateway::newLogical;
using gateway::newMatrix;
using gateway::newScalar;
using gateway::newStats;
using gateway::newText;
using gateway::ProgressLines;
using gateway::reasonOf;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Analysis { Walkers, Replay, Heights, Largest, Sensitivity, Markov };

struct AnalysisInfo {
  const char* name;
  Analysis analysis;
  const char* fields;  // the terrain struct's fields it reads, gait always among them
};

const AnalysisInfo kAnalyses[] = {
    {"walkers", Analysis::Walkers, "gait sigma walkers seed first"},
    {"replay", Analysis::Replay, "gait sigma seed walker"},
    {"heights", Analysis::Heights, "gait dh"},
    {"largest", Analysis::Largest, "gait tol scan"},
    {"sensitivity", Analysis::Sensitivity, "gait steps"},
    {"markov", Analysis::Markov, "gait sigma nodes heights explorers explore_steps seed"},
};
constexpr const char* kAnalysisNames =
    "'walkers', 'replay', 'heights', 'largest', 'sensitivity' or 'markov'";

// Reading with the main gateway's rejection.
class Reader {
 public:
  Reader(const mxArray* terrain, const AnalysisInfo& info) : terrain_(terrain), info_(info) {}

  [[noreturn]] void fail(const std::string& message) const { gateway::reject(message); }

  // Every field must be one the analysis reads: a misspelt sigma would otherwise walk on a ramp.
  void checkFields() const {
    if (!mxIsStruct(terrain_) || mxGetNumberOfElements(terrain_) != 1)
      fail(std::string("the terrain must be a 1-by-1 struct; for '") + info_.name +
           "' its fields are: " + info_.fields);
    const std::string known = std::string(" ") + info_.fields + " ";
    for (int k = 0; k < mxGetNumberOfFields(terrain_); ++k) {
      const std::string name = mxGetFieldNameByNumber(terrain_, k);
      if (known.find(" " + name + " ") == std::string::npos)
        fail("unknown terrain field '" + name + "' for '" + info_.name + "': use " + info_.fields);
    }
  }

  const mxArray* field(const char* name) const { return mxGetField(terrain_, 0, name); }

  // A finite real number in [lo, hi]; the default when the field is absent (NaN: required).
  double number(const char* name, double lo, double hi, double byDefault,
                const char* meaning) const {
    const mxArray* a = field(name);
    const std::string what = std::string("terrain.") + name;
    if (a == nullptr) {
      if (std::isnan(byDefault)) fail(what + " is missing (" + meaning + ")");
      return byDefault;
    }
    if (!(mxIsNumeric(a) || mxIsLogical(a)) || mxIsComplex(a) || mxIsSparse(a) || mxIsLogical(a) ||
        mxGetNumberOfElements(a) != 1)
      fail(what + " must be a real number (" + meaning + ")");
    const double v = mxGetScalar(a);
    if (!(std::isfinite(v) && v >= lo && v <= hi)) {
      char range[128];
      std::snprintf(range, sizeof range, " must lie between %g and %g (", lo, hi);
      fail(what + range + meaning + ")");
    }
    return v;
  }

  double whole(const char* name, double lo, double hi, double byDefault,
               const char* meaning) const {
    const double v = number(name, lo, hi, byDefault, meaning);
    if (v != std::floor(v)) fail(std::string("terrain.") + name + " must be a whole number");
    return v;
  }

  // A vector of finite real doubles.
  std::vector<double> vector(const char* name, std::size_t lo, std::size_t hi,
                             const char* meaning) const {
    const mxArray* a = field(name);
    const std::string what = std::string("terrain.") + name;
    if (a == nullptr) fail(what + " is missing (" + meaning + ")");
    const std::size_t n = mxGetNumberOfElements(a);
    if (!host::isRealFullDouble(a) || (mxGetM(a) != 1 && mxGetN(a) != 1) || n < lo || n > hi)
      fail(what + " must be a vector of " + std::to_string(lo) + " to " + std::to_string(hi) +
           " real doubles (" + meaning + ")");
    const double* data = mxGetPr(a);
    std::vector<double> v(data, data + n);
    for (double x : v)
      if (!std::isfinite(x)) fail(what + " must be finite (it holds a NaN or an infinity)");
    return v;
  }

 private:
  const mxArray* terrain_;
  const AnalysisInfo& info_;
};

// A row of values.
mxArray* newRow(const std::vector<double>& v) {
  mxArray* a = newMatrix(1, v.size());
  std::copy(v.begin(), v.end(), mxGetPr(a));
  return a;
}

// A 1-by-1 struct with these fields, set afterwards with mxSetField.
mxArray* newStruct(const std::vector<const char*>& names) {
  return gateway::ResultStruct(names).array();
}

class TerrainCall {
 public:
  TerrainCall(const engine::PlanarParams& params, const gateway::Options& options,
              const AnalysisInfo& info, const mxArray* terrain, bool& interrupted)
      : params_(params),
        options_(options),
        settings_(options.settings),
        info_(info),
        in_(terrain, info),
        interrupted_(interrupted) {}

  mxArray* run() {
    in_.checkFields();
    findGait();
    switch (info_.analysis) {
      case Analysis::Walkers:
        return walkers();
      case Analysis::Replay:
        return replay();
      case Analysis::Heights:
        return walkOver(in_.vector("dh", 1, static_cast<std::size_t>(settings_.MaxSteps),
                                   "footfall heights above the stance foot, one per step"));
      case Analysis::Largest:
        return largest();
      case Analysis::Sensitivity:
        return sensitivity();
      case Analysis::Markov:
        return markov();
    }
    in_.fail("unknown analysis");
  }

 private:
  // Every analysis starts from the period-one gait, found from the guess terrain.gait.
  void findGait() {
    const std::vector<double> guess =
        in_.vector("gait", 3, 3, "a guess [stance angle; stance rate; swing rate] of the gait");
    gait_ = engine::findFixedPoint(params_, {guess[0], guess[1], guess[2]}, settings_);
    if (gait_.status != engine::Status::Ok)
      in_.fail(std::string("the period-one gait was not found from the given guess (") +
               engine::statusText(gait_.status) + ")");
  }

  double sigma() const {
    return in_.number("sigma", 0, params_.L, kNaN,
                      "standard deviation of the footfall heights, a length like L");
  }
  std::uint64_t seed() const {
    return static_cast<std::uint64_t>(in_.whole("seed", 0, 9007199254740992.0, 1, "terrain seed"));
  }

  mxArray* gaitField() const { return newColumn(gait_.q.data(), 5); }

  mxArray* walkers() {
    const double s = sigma();
    const std::uint64_t terrainSeed = seed();
    const double count = in_.whole("walkers", 1, 1e7, kNaN, "number of walkers");
    const double first = in_.whole("first", 1, 9007199254740992.0, 1, "index of the first walker");
    ProgressLines lines = progress("walkers");
    const engine::TerrainWalkers w =
        engine::terrainWalkers(params_, gait_.q, s, terrainSeed, static_cast<std::uint64_t>(first),
                               static_cast<std::size_t>(count), settings_, std::ref(lines));
    if (w.status == engine::Status::BadInput)
      in_.fail(std::string("bad input to the walkers: ") + w.detail);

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
    for (std::size_t i = 0; i < n; ++i) {
      const bool cancelled = w.endings[i] == engine::Status::Cancelled;
      mxGetPr(steps)[i] = cancelled ? kNaN : w.steps[i];
      mxGetLogicals(fell)[i] = !cancelled && w.endings[i] != engine::Status::Ok;
      if (cancelled) continue;
      ++finished;
      survival[static_cast<std::size_t>(w.steps[i])] += 1;
    }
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

  mxArray* replay() {
    const double s = sigma();
    const std::uint64_t terrainSeed = seed();
    const double walker = in_.whole("walker", 1, 9007199254740992.0, kNaN, "index of the walker");
    return walkOver(engine::terrainHeights(terrainSeed, static_cast<std::uint64_t>(walker), s,
                                           settings_.MaxSteps));
  }

  // The walk from the gait over the footfalls dh: every step, the last also when it failed.
  mxArray* walkOver(const std::vector<double>& dh) {
    for (double h : dh)
      if (std::fabs(h) > params_.L)
        in_.fail("terrain.dh must be at most L in size (footfall heights, units of L)");
    ProgressLines lines = progress("steps");
    const engine::TerrainWalkResult w =
        engine::terrainWalk(params_, gait_.q, dh, settings_, std::ref(lines));
    if (w.status == engine::Status::BadInput)
      in_.fail(std::string("bad input to the terrain walk: ") + w.detail);
    const std::size_t n = static_cast<std::size_t>(w.strikes);
    mxArray* r = newStruct({"reason", "steps", "dh", "period", "ahead", "half_angle", "qminus",
                            "qplus", "lost", "tend", "qend", "gait", "stats"});
    // a step that failed (not a walk stopped by the user, which ends after its last heel strike)
    const bool stopped = w.status != engine::Status::Ok &&
                         w.status != engine::Status::BudgetExhausted &&
                         w.status != engine::Status::Cancelled;
    mxSetField(
        r, 0, "reason",
        newText(w.status == engine::Status::BudgetExhausted ? "completed" : reasonOf(w.status)));
    mxSetField(r, 0, "steps", newScalar(static_cast<double>(n)));
    // the footfalls met, and the one the walker fell before reaching
    const std::size_t used = std::min(dh.size(), n + (stopped ? 1 : 0));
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
    mxSetField(r, 0, "qend", newColumn(stopped && last ? last->qend.data() : w.q.data(), 5));
    mxSetField(r, 0, "gait", gaitField());
    mxSetField(r, 0, "stats", newStats(w.stats));
    return r;
  }

  mxArray* largest() {
    const double tol = in_.number("tol", 1e-12, 0.1, 1e-6, "bisection tolerance, units of L");
    engine::SurvivalScan scan;
    if (in_.field("scan") != nullptr) {
      const std::vector<double> v =
          in_.vector("scan", 3, 3, "[from to step] of the single steps tried, units of L");
      scan = {v[0], v[1], v[2]};
    }
    ProgressLines lines = progress("walks");
    const engine::LargestStepResult l =
        engine::largestSingleStep(params_, gait_.q, tol, scan, settings_, std::ref(lines));
    if (l.status == engine::Status::BadInput)
      in_.fail(std::string("bad input to the largest step: ") + l.detail);
    mxArray* r = newStruct({"reason", "down", "up", "survived", "farthest_down", "farthest_up",
                            "scan", "down_return_steps", "up_return_steps", "small_return_steps",
                            "return_tol", "tol", "evaluations", "gait", "stats"});
    mxSetField(r, 0, "reason",
               newText(l.status == engine::Status::NotFound ? l.detail : reasonOf(l.status)));
    // a search stopped by the user has found no bound
    const bool cancelled = l.status == engine::Status::Cancelled;
    const auto found = [cancelled](double v) { return newScalar(cancelled ? kNaN : v); };
    mxSetField(r, 0, "down", found(l.down));
    mxSetField(r, 0, "up", found(l.up));
    mxArray* set = newMatrix(l.lows.size(), 2);
    std::copy(l.lows.begin(), l.lows.end(), mxGetPr(set));
    std::copy(l.highs.begin(), l.highs.end(), mxGetPr(set) + l.lows.size());
    mxSetField(r, 0, "survived", set);
    mxSetField(r, 0, "farthest_down", found(l.farthestDown));
    mxSetField(r, 0, "farthest_up", found(l.farthestUp));
    mxSetField(r, 0, "scan", newRow({l.scan.from, l.scan.to, l.scan.step}));
    mxSetField(r, 0, "down_return_steps", found(l.downReturnSteps));
    mxSetField(r, 0, "up_return_steps", found(l.upReturnSteps));
    mxSetField(r, 0, "small_return_steps", found(l.smallReturnSteps));
    mxSetField(r, 0, "return_tol", newScalar(engine::kReturnTol * params_.L));
    mxSetField(r, 0, "tol", newScalar(tol));
    mxSetField(r, 0, "evaluations", newScalar(l.evaluations));
    mxSetField(r, 0, "gait", gaitField());
    mxSetField(r, 0, "stats", newStats(l.stats));
    return r;
  }

  mxArray* sensitivity() {
    const double steps = in_.whole("steps", 1, 100000, 200, "steps of the response summed");
    const engine::SensitivityResult s =
        engine::gaitSensitivity(params_, gait_.q, static_cast<int>(steps), settings_);
    if (s.status == engine::Status::BadInput)
      in_.fail(std::string("bad input to the sensitivity: ") + s.detail);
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
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) mxGetPr(A)[4 * j + i] = ok ? s.map.A[i][j] : kNaN;
    mxSetField(r, 0, "A", A);
    mxSetField(r, 0, "B", newColumn(s.map.B.data(), 4));
    mxSetField(r, 0, "period", newScalar(gait_.period));
    mxSetField(r, 0, "step_length", newScalar(gait_.stepLength));
    mxSetField(r, 0, "gait", gaitField());
    return r;
  }

  mxArray* markov() {
    engine::ChainSettings chain;
    const double s = in_.number("sigma", 1e-9, 0.1 * params_.L, kNaN,
                                "standard deviation of the footfall heights, a length like L");
    chain.nodes = static_cast<int>(in_.whole("nodes", 8, 1e6, chain.nodes, "mesh nodes wanted"));
    chain.heights =
        static_cast<int>(in_.whole("heights", 4, 400, chain.heights, "footfall heights per node"));
    chain.explorers = static_cast<int>(
        in_.whole("explorers", 1, 1e5, chain.explorers, "walks that find the visited states"));
    chain.exploreSteps = static_cast<int>(in_.whole("explore_steps", 10, 1e6, chain.exploreSteps,
                                                    "steps of each explorer's walk at most"));
    chain.seed = seed();
    // the explorers' walks, then the mesh and its rows, each phase with its own time left
    ProgressLines explorers = progress("explorers");
    ProgressLines rows(what_.c_str(), "mesh nodes", options_, interrupted_);
    const auto exploring = [&](std::size_t done, std::size_t total) {
      const bool goOn = explorers(done, total);
      if (done >= total) rows.restart();
      return goOn;
    };
    const engine::ChainResult c =
        engine::terrainChain(params_, gait_.q, s, chain, settings_, std::ref(rows), exploring);
    if (c.status == engine::Status::BadInput)
      in_.fail(std::string("bad input to the Markov chain: ") + c.detail);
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
    mxSetField(r, 0, "adequate", newLogical(ok && c.adequate));
    mxSetField(r, 0, "note", newText(ok ? c.note.c_str() : ""));
    mxSetField(r, 0, "gait", gaitField());
    return r;
  }

  // progress lines of this analysis, "tavik_walk terrain walkers: 1200 of 10000 walkers, ..."
  ProgressLines progress(const char* unit) {
    what_ = std::string("terrain ") + info_.name;
    return ProgressLines(what_.c_str(), unit, options_, interrupted_);
  }

  const engine::PlanarParams params_;
  const gateway::Options& options_;
  const engine::Settings& settings_;
  const AnalysisInfo& info_;
  const Reader in_;
  bool& interrupted_;
  std::string what_;
  engine::FixedPointResult gait_;
};

}  // namespace

mxArray* terrainCommand(const engine::PlanarParams& params, const gateway::Options& options,
                        const mxArray* analysis, const mxArray* terrain, bool& interrupted) {
  const std::string name = gateway::readName(analysis);
  for (const AnalysisInfo& info : kAnalyses)
    if (name == info.name) return TerrainCall(params, options, info, terrain, interrupted).run();
  gateway::reject(std::string("unknown terrain analysis ") +
                  (name.empty() ? std::string("(not a name)") : "'" + name + "'") + ": use " +
                  kAnalysisNames);
}

}  // namespace terrain_gateway
