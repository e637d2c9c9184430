// SPDX-License-Identifier: BSD-3-Clause
// One runner for both bindings: a command's arguments read (engine/arguments.h), the engine run,
// its result written by the writers of engine/records.h. A binding supplies only its values (the
// walker and options it has read and checked, the Arguments of its inputs), a Sink that makes its
// record (Octave's struct, Python's dict), the hooks of a run (progress and interruption, and
// where the engine's work runs: Python's without the GIL) and how it raises a Rejection.
//
// A Sink has write(write, result), which makes its record with the writer, and names what its
// results hold beyond the other binding's: kPoints (a continuation's gait at each point, a
// cascade branch's) and kUnwalkedNaN (a stopped basin's cells never walked are NaN, else the
// cell's undecided). Every command is run here.
//
// Host-free, header only (the Sink is each binding's type).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "arguments.h"
#include "cascade.h"
#include "commands.h"
#include "engine.h"
#include "records.h"
#include "spatial_continuation.h"
#include "spatial_control.h"
#include "spatial_gait.h"
#include "terrain.h"

namespace engine::request {

// What the host supplies to a run.
struct RunHooks {
  // The callback of one phase of a long run ("walk", "steps"): false stops the run (the user
  // interrupted it, or a progress function asked to); the binding reads why once run() returns.
  // `often`: called after every step of a walk (the host may look at the clock before it does
  // more).
  std::function<Progress(const char* what, const char* unit, bool often)> progress;
  // Runs the engine's own work (Python: with the GIL released); plain call when empty.
  std::function<void(const std::function<void()>&)> outside;
};

namespace detail {
inline void outside(const RunHooks& hooks, const std::function<void()>& work) {
  if (hooks.outside)
    hooks.outside(work);
  else
    work();
}
// The points of a range [from, to, step], as its progress reports them.
inline std::size_t pointsOf(const std::array<double, 3>& range) {
  return static_cast<std::size_t>(
             std::floor(std::fabs(range[1] - range[0]) / std::fabs(range[2]))) +
         1;
}
inline Progress phase(const RunHooks& hooks, const char* what, const char* unit,
                      bool often = false) {
  return hooks.progress ? hooks.progress(what, unit, often) : Progress{};
}
// f(params) for a walker with the planar records (the planar and planar_ab walkers); false for
// the spatial walker, whose records are its own.
template <class F>
bool onPlanarRecords(Walker& walker, F&& f) {
  switch (walker.kind()) {
    case WalkerKind::Planar:
      f(std::get<PlanarParams>(walker.record));
      return true;
    case WalkerKind::PlanarAB:
      f(std::get<PlanarABParams>(walker.record));
      return true;
    case WalkerKind::Spatial:
      return false;
  }
  return false;
}
// A planar walker's gait: Newton from the guess x, or with none (own) the walker's own gait,
// followed from the default walker's, `lost` saying where on the way it was lost.
template <class Params>
FixedPointResult planarGait(const Params& params, bool own, const Reduced& x,
                            const Settings& settings, const Progress& progress, std::string& lost) {
  if (!own) return findFixedPoint(params, x, settings, progress);
  OwnGaitResult found = findOwnGait(params, settings);
  lost = std::move(found.lost);
  return found.gait;
}
// The parameter a planar walker's command follows, as its arguments name it.
inline Parameter parameterFor(const PlanarParams&, const Arguments& args) { return args.parameter; }
inline PlanarABVariable parameterFor(const PlanarABParams&, const Arguments& args) {
  return args.abParameter;
}
// The second parameter of a boundary.
inline Parameter secondFor(const PlanarParams&, const Arguments& args) { return args.second; }
inline PlanarABVariable secondFor(const PlanarABParams&, const Arguments& args) {
  return args.abSecond;
}
}  // namespace detail

// The basin: the cells are judged against the gait found from the guess (the spatial walker's
// passive basin; under a controller, its gait); a search the user stopped is its gait's record, a
// gait not found the rejection that says so.
template <class Sink>
Rejection runBasin(const CommandInfo& command, Walker& walker, Options& options,
                   const Arguments& args, const RunHooks& hooks, Sink& sink) {
  const Rejection accepted{};
  records::BasinOf of;
  BasinResult b;
  const auto bad = [&](const char* detail) {
    return Rejection{Fault::Value, badInput(command, detail)};
  };
  Rejection outcome = accepted;
  const bool planar = detail::onPlanarRecords(walker, [&](const auto& params) {
    const Progress search = detail::phase(hooks, "basin", "gait iterations");
    FixedPointResult gait;
    std::string lost;
    detail::outside(hooks, [&] {
      gait = detail::planarGait(params, args.ownGait, args.x, options.settings, search, lost);
    });
    if (gait.status == Status::Cancelled) {
      sink.write([](const FixedPointResult& x, auto& rec) { records::gait(x, rec); }, gait);
      return;
    }
    if (gait.status != Status::Ok) {
      outcome = Rejection{Fault::Value, args.ownGait ? ownGaitNotFound(lost)
                                                     : gaitNotFound(statusText(gait.status))};
      return;
    }
    const Progress progress = detail::phase(hooks, "basin", "starts");
    detail::outside(
        hooks, [&] { b = basinCells(params, gait.x, args.states, options.settings, progress); });
    if (b.status == Status::BadInput) {
      outcome = bad(b.detail);
      return;
    }
    of.stats = gait.stats;
    accumulate(of.stats, b.stats);
    Reduced x = gait.x;
    of.gait = x.data();
    sink.write(
        [&of](const BasinResult& y, auto& rec) { records::basin(y, of, Sink::kUnwalkedNaN, rec); },
        b);
  });
  if (planar) return outcome;
  switch (walker.kind()) {
    case WalkerKind::Planar:
    case WalkerKind::PlanarAB:
      break;  // above
    case WalkerKind::Spatial: {
      SpatialParams& params = std::get<SpatialParams>(walker.record);
      SpatialController controller;
      SolverStats total;
      if (args.controlled) {
        controller = args.controller;
      } else {
        // the passive walker, judged against its gait found from the guess
        const Progress search = detail::phase(hooks, "basin", "gait iterations");
        SpatialGaitResult g;
        detail::outside(
            hooks, [&] { g = findSpatialGait(params, args.spatialX, options.settings, search); });
        total = g.stats;
        if (g.status == Status::Cancelled) {
          const double w = params.w;
          sink.write(
              [w](const SpatialGaitResult& x, auto& rec) { records::spatialGait(x, w, rec); }, g);
          return accepted;
        }
        if (g.status != Status::Ok)
          return Rejection{Fault::Value, spatialGaitNotFound(statusText(g.status))};
        controller.gait = g.x;
        controller.w = params.w;
      }
      const Progress progress = detail::phase(hooks, "basin", "starts");
      detail::outside(hooks, [&] {
        b = spatialBasinCells(params, controller, args.spatialStates, options.settings, progress);
      });
      if (b.status == Status::BadInput) return bad(b.detail);
      accumulate(total, b.stats);
      of.stats = total;
      of.gait = controller.gait.data();
      of.n = kSpatialReduced;
      of.spatial = true;
      of.w = controller.w;
      of.controlled = args.controlled;
      sink.write([&of](const BasinResult& y,
                       auto& rec) { records::basin(y, of, Sink::kUnwalkedNaN, rec); },
                 b);
      return accepted;
    }
  }
  return accepted;
}

// The terrain: the analysis and the terrain record read (readTerrain), the period-one gait found
// from terrain.gait, the analysis run from it. Each analysis reports its own phase ("terrain
// walkers"); the chain's rows report theirs from the end of the explorers' walks.
template <class Sink>
Rejection runTerrain(const CommandInfo& command, Walker& walker, Options& options,
                     const std::vector<Argument>& inputs, const Host& host, const RunHooks& hooks,
                     Sink& sink) {
  Rejection r = checkWalker(command, walker.kind());
  if (r.fault != Fault::None) return r;
  if (inputs.size() != inputsOn(command, host)) return wrongInputs(command);
  const Argument& terrain = inputs[1];
  TerrainRequest in;
  const Settings& settings = options.settings;
  r = readTerrain(
      inputs[0].value, terrain.single, terrain.fieldNames,
      [&terrain](const char* name, Argument& argument) {
        const Argument* field = terrain.field(name);
        if (field == nullptr) return false;
        argument = *field;
        return true;
      },
      terrainLegLength(walker), settings, in);
  if (r.fault != Fault::None) return r;
  FixedPointResult gait;
  std::string lost;
  detail::outside(hooks, [&] {
    if (!in.ownGait) {
      gait = terrainGait(walker, in.gait, settings);
      return;
    }
    OwnGaitResult own = terrainOwnGait(walker, settings);
    gait = own.gait;
    lost = std::move(own.lost);
  });
  if (gait.status != Status::Ok)
    return Rejection{Fault::Value,
                     in.ownGait ? ownGaitNotFound(lost) : gaitNotFound(statusText(gait.status))};
  const auto bad = [](const char* what, const char* detail) {
    return Rejection{Fault::Value, std::string("bad input to the ") + what + ": " + detail};
  };
  const std::string what = std::string("terrain ") + in.name;
  records::TerrainOf of;
  of.gait = &gait;
  of.n = static_cast<std::size_t>(stateSize(walker.kind()));
  of.L = terrainLegLength(walker);
  of.sigma = in.sigma;
  of.seed = in.seed;
  of.first = in.first;
  of.walkers = in.walkers;
  of.maxSteps = settings.MaxSteps;
  of.dh = &in.dh;
  of.tol = in.tol;
  const State& q0 = gait.q;
  switch (in.analysis) {
    case TerrainAnalysis::Walkers: {
      const Progress progress = detail::phase(hooks, what.c_str(), "walkers");
      TerrainWalkers w;
      detail::outside(hooks, [&] {
        w = terrainWalkers(walker, q0, in.sigma, in.seed, in.first, in.walkers, settings, progress);
      });
      if (w.status == Status::BadInput) return bad("walkers", w.detail);
      sink.write([&of](const TerrainWalkers& x, auto& rec) { records::terrainWalkers(x, of, rec); },
                 w);
      return r;
    }
    case TerrainAnalysis::Replay:
    case TerrainAnalysis::Heights: {
      const Progress progress = detail::phase(hooks, what.c_str(), "steps", true);
      TerrainWalkResult w;
      detail::outside(hooks, [&] { w = terrainWalk(walker, q0, in.dh, settings, progress); });
      if (w.status == Status::BadInput) return bad("terrain walk", w.detail);
      sink.write([&of](const TerrainWalkResult& x, auto& rec) { records::terrainWalk(x, of, rec); },
                 w);
      return r;
    }
    case TerrainAnalysis::Largest: {
      const Progress progress = detail::phase(hooks, what.c_str(), "walks", true);
      LargestStepResult l;
      // the engine's scan and tolerance in leg lengths
      const double L = of.L;
      const SurvivalScan scan{in.scan.from / L, in.scan.to / L, in.scan.step / L};
      detail::outside(
          hooks, [&] { l = largestSingleStep(walker, q0, in.tol / L, scan, settings, progress); });
      if (l.status == Status::BadInput) return bad("largest step", l.detail);
      sink.write([&of](const LargestStepResult& x, auto& rec) { records::largestStep(x, of, rec); },
                 l);
      return r;
    }
    case TerrainAnalysis::Sensitivity: {
      SensitivityResult s;
      detail::outside(hooks, [&] { s = gaitSensitivity(walker, q0, in.steps, settings); });
      if (s.status == Status::BadInput) return bad("sensitivity", s.detail);
      sink.write(
          [&of](const SensitivityResult& x, auto& rec) { records::gaitSensitivity(x, of, rec); },
          s);
      return r;
    }
    case TerrainAnalysis::Markov: {
      // the explorers' walks, then the mesh and its rows, each phase with its own time left:
      // the rows' phase begins when the explorers' ends
      const Progress explorers = detail::phase(hooks, what.c_str(), "explorers");
      Progress rows;
      bool rowsBegun = false;
      const auto beginRows = [&] {
        if (!rowsBegun) rows = detail::phase(hooks, what.c_str(), "mesh nodes");
        rowsBegun = true;
      };
      const Progress exploring = [&](std::size_t done, std::size_t total) {
        const bool goOn = !explorers || explorers(done, total);
        if (done >= total) beginRows();
        return goOn;
      };
      const Progress building = [&](std::size_t done, std::size_t total) {
        beginRows();
        return !rows || rows(done, total);
      };
      ChainResult c;
      detail::outside(hooks, [&] {
        c = terrainChain(walker, q0, in.sigma, in.chain, settings, building, exploring);
      });
      if (c.status == Status::BadInput) return bad("Markov chain", c.detail);
      sink.write([&of](const ChainResult& x, auto& rec) { records::terrainChain(x, of, rec); }, c);
      return r;
    }
  }
  return r;
}

// Reads the arguments of `command` (after kind and params), runs it for the walker with the
// options read, and hands the result and its writer to sink.write(write, result). A rejected
// argument, or the engine's BadInput ("bad input to the step: ..."), is the Rejection; the
// sink holds nothing then.
template <class Sink>
Rejection run(const CommandInfo& command, Walker& walker, Options& options,
              const std::vector<Argument>& inputs, const Host& host, const RunHooks& hooks,
              Sink& sink) {
  if (command.command == Command::Terrain)
    return runTerrain(command, walker, options, inputs, host, hooks, sink);
  Arguments args;
  Rejection r = readArguments(command.name, inputs, walker.kind(), options, host, args);
  if (r.fault != Fault::None) return r;
  const auto bad = [&](const char* detail) {
    return Rejection{Fault::Value, badInput(command, detail)};
  };
  const std::size_t n = static_cast<std::size_t>(stateSize(walker.kind()));
  switch (command.command) {
    case Command::Step: {
      StepResult s;
      detail::outside(hooks, [&] { s = step(walker, args.state, options.settings); });
      if (s.status == Status::BadInput) return bad(s.detail);
      sink.write([n](const StepResult& x, auto& rec) { records::step(x, n, rec); }, s);
      return r;
    }
    case Command::Walk: {
      const int wanted = args.nsteps;
      options.settings.MaxSteps = std::max(options.settings.MaxSteps, wanted);
      const Progress progress = detail::phase(hooks, "walk", "steps", true);
      const std::size_t total = static_cast<std::size_t>(wanted);
      WalkResult w;
      detail::outside(hooks, [&] {
        const auto report = [&](int k, const StepResult&) {
          return !progress || progress(static_cast<std::size_t>(k), total);
        };
        w = engine::walk(walker, args.state, wanted, options.settings, report);
      });
      if (w.status == Status::BadInput) return bad(w.detail);
      if (progress) progress(total, total);
      // the walker after the walk: the spatial walker's final hip width
      sink.write([&walker, n](const WalkResult& x, auto& rec) { records::walk(x, walker, n, rec); },
                 w);
      return r;
    }
    case Command::FixedPoint: {
      const Progress progress = detail::phase(hooks, "fixedpoint", "iterations");
      Rejection refused;
      const bool planar = detail::onPlanarRecords(walker, [&](const auto& params) {
        FixedPointResult f;
        std::string lost;
        detail::outside(hooks, [&] {
          f = detail::planarGait(params, args.ownGait, args.x, options.settings, progress, lost);
        });
        if (!lost.empty()) f.detail = lost.c_str();  // `lost` outlives the record
        if (f.status == Status::BadInput) {
          refused = bad(f.detail);
          return;
        }
        sink.write([](const FixedPointResult& x, auto& rec) { records::gait(x, rec); }, f);
      });
      if (planar) return refused.fault == Fault::None ? r : refused;
      const SpatialParams& params = std::get<SpatialParams>(walker.record);
      SpatialGaitResult g;
      detail::outside(hooks, [&] {
        g = args.fromPlanar ? findSpatialGaitFromPlanar(params, options.settings, progress)
                            : findSpatialGait(params, args.spatialX, options.settings, progress);
      });
      if (g.status == Status::BadInput) return bad(g.detail);
      const double w = params.w;
      sink.write([w](const SpatialGaitResult& x, auto& rec) { records::spatialGait(x, w, rec); },
                 g);
      return r;
    }
    case Command::Map: {
      Rejection refused;
      const bool planar = detail::onPlanarRecords(walker, [&](const auto& params) {
        StepMapResult m;
        detail::outside(hooks,
                        [&] { m = stepMap(params, args.x, options.settings, options.jacobian); });
        if (m.status == Status::BadInput) {
          refused = bad(m.detail);
          return;
        }
        const Reduced x = args.x;
        sink.write([x](const StepMapResult& y, auto& rec) { records::stepMap(y, x, rec); }, m);
      });
      if (planar) return refused.fault == Fault::None ? r : refused;
      const SpatialParams& params = std::get<SpatialParams>(walker.record);
      const SpatialReduced x = args.spatialX;
      SpatialStepMapResult m;
      SpatialWidthMapResult widthMap;
      detail::outside(hooks, [&] {
        m = spatialStepMap(params, x, options.settings, options.jacobian);
        // the width's column of the linearisation, from a second swing that carries it
        if (m.status == Status::Ok && options.jacobian)
          widthMap = spatialWidthMap(params, x, options.settings);
      });
      if (m.status == Status::BadInput) return bad(m.detail);
      const double w = params.w;
      sink.write([&widthMap, x, w](const SpatialStepMapResult& y,
                                   auto& rec) { records::spatialStepMap(y, widthMap, x, w, rec); },
                 m);
      return r;
    }
    case Command::Continue: {
      const std::array<double, 3>& range = args.range;
      const Progress progress = detail::phase(hooks, "continue", "points");
      const std::string name = args.parameterName;
      Rejection refused;
      const bool planar = detail::onPlanarRecords(walker, [&](const auto& params) {
        ContinuationResult c;
        PeriodDoublingResult d;
        detail::outside(hooks, [&] {
          c = continueGait(params, args.x, detail::parameterFor(params, args), range[0], range[1],
                           range[2], options.settings, progress);
          if (c.status != Status::BadInput) d = doublingOf(c);
        });
        if (c.status == Status::BadInput) {
          refused = bad(c.detail);
          return;
        }
        if (progress) {
          const std::size_t expected = detail::pointsOf(range);
          progress(expected, expected);
        }
        sink.write(
            [&name, &d](const ContinuationResult& x, auto& rec) {
              records::continuation(x, d, name.c_str(), Sink::kPoints, rec);
            },
            c);
      });
      if (planar) return refused.fault == Fault::None ? r : refused;
      const SpatialParams& params = std::get<SpatialParams>(walker.record);
      SpatialContinuationResult c;
      detail::outside(hooks, [&] {
        c = continueSpatialGait(params, args.spatialX, args.spatialParameter, range[0], range[1],
                                range[2], options.settings, progress);
      });
      if (c.status == Status::BadInput) return bad(c.detail);
      if (progress) {
        const std::size_t expected = detail::pointsOf(range);
        progress(expected, expected);
      }
      const double w = params.w;
      sink.write(
          [&name, w](const SpatialContinuationResult& x, auto& rec) {
            records::spatialContinuation(x, name.c_str(), w, Sink::kPoints, rec);
          },
          c);
      return r;
    }
    case Command::Boundary:
    case Command::Curve: {
      const std::array<double, 3>&first = args.range, &second = args.secondRange;
      const Progress progress = detail::phase(hooks, command.name, "points");
      BoundaryResult b;
      detail::onPlanarRecords(walker, [&](const auto& params) {
        detail::outside(hooks, [&] {
          b = followBifurcationCurve(params, args.x, args.curveKind,
                                     detail::parameterFor(params, args), first[0], first[1],
                                     first[2], detail::secondFor(params, args), second[0],
                                     second[1], second[2], options.settings, progress);
        });
      });
      if (b.status == Status::BadInput) return bad(b.detail);
      if (progress) {
        const std::size_t expected = detail::pointsOf(second);
        progress(expected, expected);
      }
      const std::string one = args.parameterName, other = args.secondName;
      sink.write(
          [&one, &other](const BoundaryResult& x, auto& rec) {
            records::boundary(x, one.c_str(), other.c_str(), rec);
          },
          b);
      return r;
    }
    case Command::Sweep: {
      const Progress progress = detail::phase(hooks, "sweep", "values");
      SweepResult w;
      detail::onPlanarRecords(walker, [&](const auto& params) {
        detail::outside(hooks, [&] {
          w = sweepAttractor(params, detail::parameterFor(params, args), args.values, args.states,
                             options.settings, progress);
        });
      });
      if (w.status == Status::BadInput) return bad(w.detail);
      const std::string name = args.parameterName;
      const std::size_t block = static_cast<std::size_t>(options.settings.Block);
      sink.write([&name, block](const SweepResult& x,
                                auto& rec) { records::sweep(x, name.c_str(), block, rec); },
                 w);
      return r;
    }
    case Command::Periodic: {
      const Progress progress = detail::phase(hooks, "periodic", "iterations");
      Rejection outcome = r;
      detail::onPlanarRecords(walker, [&](const auto& params) {
        PeriodicGaitResult g;
        detail::outside(hooks, [&] {
          g = findPeriodicGait(params, args.states, args.period, options.settings, progress);
        });
        if (g.status == Status::BadInput) {
          outcome = bad(g.detail);
          return;
        }
        sink.write([](const PeriodicGaitResult& x, auto& rec) { records::periodicGait(x, rec); },
                   g);
      });
      return outcome;
    }
    case Command::Cascade: {
      const std::array<double, 3>& range = args.range;
      const Progress progress = detail::phase(hooks, "cascade", "thousandths of the work");
      Rejection outcome = r;
      detail::onPlanarRecords(walker, [&](const auto& params) {
        CascadeResult c;
        detail::outside(hooks, [&] {
          c = followCascade(params, args.states, detail::parameterFor(params, args), range[0],
                            range[1], range[2], args.doublings, options.settings, progress);
        });
        if (c.status == Status::BadInput) {
          outcome = bad(c.detail);
          return;
        }
        if (progress) progress(kCascadeWork, kCascadeWork);
        const std::string name = args.parameterName;
        sink.write([&name](const CascadeResult& x,
                           auto& rec) { records::cascade(x, name.c_str(), Sink::kPoints, rec); },
                   c);
      });
      return outcome;
    }
    case Command::Lyapunov: {
      const Progress progress = detail::phase(hooks, "lyapunov", "steps");
      Rejection outcome = r;
      detail::onPlanarRecords(walker, [&](const auto& params) {
        LyapunovResult l;
        detail::outside(hooks, [&] {
          l = lyapunovExponent(params, args.x, args.transient, args.steps, options.settings,
                               progress);
        });
        if (l.status == Status::BadInput) {
          outcome = bad(l.detail);
          return;
        }
        const std::size_t total =
            static_cast<std::size_t>(args.transient) + static_cast<std::size_t>(args.steps);
        if (progress) progress(total, total);
        sink.write([](const LyapunovResult& x, auto& rec) { records::lyapunov(x, rec); }, l);
      });
      return outcome;
    }
    case Command::Control: {
      const int wanted = args.nsteps;
      options.settings.MaxSteps = std::max(options.settings.MaxSteps, wanted);
      const Progress progress = detail::phase(hooks, "control", "steps", true);
      const std::size_t total = static_cast<std::size_t>(wanted);
      SpatialControlledWalk w;
      detail::outside(hooks, [&] {
        w = walkSpatialControlled(std::get<SpatialParams>(walker.record), args.controller,
                                  args.spatialX, wanted, options.settings, progress);
      });
      if (w.status == Status::BadInput) return bad(w.detail);
      if (progress) progress(total, total);
      const SpatialController& controller = args.controller;
      sink.write([&controller](const SpatialControlledWalk& x,
                               auto& rec) { records::controlledWalk(x, controller, rec); },
                 w);
      return r;
    }
    case Command::Lqr: {
      const Progress progress = detail::phase(hooks, "lqr", "gait iterations");
      SpatialLqrResult c;
      detail::outside(hooks, [&] {
        c = designSpatialLqr(std::get<SpatialParams>(walker.record), args.spatialX, args.Q, args.R,
                             options.settings, progress);
      });
      if (c.status == Status::BadInput) return bad(c.detail);
      const double w = std::get<SpatialParams>(walker.record).w;
      sink.write([w](const SpatialLqrResult& x, auto& rec) { records::lqr(x, w, rec); }, c);
      return r;
    }
    case Command::Basin:
      return runBasin(command, walker, options, args, hooks, sink);
    case Command::Terrain:  // run above, its record read by readTerrain
      break;
  }
  return r;
}

}  // namespace engine::request
