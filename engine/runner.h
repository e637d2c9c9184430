// SPDX-License-Identifier: BSD-3-Clause
// One runner for both bindings: a command's arguments read (engine/arguments.h), the engine run,
// its result written by the writers of engine/records.h. A binding supplies only its values (the
// walker and options it has read and checked, the Arguments of its inputs), a Sink that makes its
// record (Octave's struct, Python's dict), the hooks of a run (progress and interruption, and
// where the engine's work runs: Python's without the GIL) and how it raises a Rejection.
//
// Host-free, header only (the Sink is each binding's type).
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "engine.h"
#include "records.h"

namespace engine::request {

// The host's part of a run.
struct RunHooks {
  // The callback of one phase of a long run ("walk", "steps"): false stops the run (the user
  // interrupted it, or a progress function asked to); the binding reads why once run() returns.
  std::function<Progress(const char* what, const char* unit)> progress;
  // Runs the engine's own work (Python: with the GIL released); plain call when empty.
  std::function<void(const std::function<void()>&)> outside;
};

// The commands this runner answers for a walker of `kind`; the bindings run the others
// themselves until they move here.
constexpr bool runs(Command command, WalkerKind kind) {
  switch (command) {
    case Command::Step:
    case Command::Walk:
      return true;
    case Command::FixedPoint:
      return kind == WalkerKind::Planar;
    case Command::Map:
    case Command::Continue:
    case Command::Sweep:
    case Command::Basin:
    case Command::Boundary:
    case Command::Terrain:
    case Command::Periodic:
    case Command::Cascade:
    case Command::Lyapunov:
    case Command::Lqr:
    case Command::Control:
      return false;
  }
  return false;
}

namespace detail {
inline void outside(const RunHooks& hooks, const std::function<void()>& work) {
  if (hooks.outside)
    hooks.outside(work);
  else
    work();
}
inline Progress phase(const RunHooks& hooks, const char* what, const char* unit) {
  return hooks.progress ? hooks.progress(what, unit) : Progress{};
}
}  // namespace detail

// Reads the arguments of `command` (after kind and params), runs it for the walker with the
// options read, and hands the result and its writer to sink.write(write, result). A rejected
// argument, or the engine's BadInput ("bad input to the step: ..."), is the Rejection; the
// sink holds nothing then.
template <class Sink>
Rejection run(const CommandInfo& command, Walker& walker, Options& options,
              const std::vector<Argument>& inputs, const Host& host, const RunHooks& hooks,
              Sink& sink) {
  Arguments args;
  Rejection r = readArguments(command.name, inputs, walker.kind, options, host, args);
  if (r.fault != Fault::None) return r;
  const auto bad = [&](const char* detail) {
    return Rejection{Fault::Value, badInput(command, detail)};
  };
  const std::size_t n = static_cast<std::size_t>(stateSize(walker.kind));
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
      const Progress progress = detail::phase(hooks, "walk", "steps");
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
      const Walker& after = walker;
      sink.write([&after, n](const WalkResult& x, auto& rec) { records::walk(x, after, n, rec); },
                 w);
      return r;
    }
    case Command::FixedPoint: {
      const Progress progress = detail::phase(hooks, "fixedpoint", "iterations");
      FixedPointResult f;
      detail::outside(hooks, [&] {
        f = findFixedPoint(walker.planar, args.x, options.settings, progress);
      });
      if (f.status == Status::BadInput) return bad(f.detail);
      sink.write([](const FixedPointResult& x, auto& rec) { records::gait(x, rec); }, f);
      return r;
    }
    case Command::Map:
    case Command::Continue:
    case Command::Sweep:
    case Command::Basin:
    case Command::Boundary:
    case Command::Terrain:
    case Command::Periodic:
    case Command::Cascade:
    case Command::Lyapunov:
    case Command::Lqr:
    case Command::Control:
      break;
  }
  return Rejection{Fault::Value, "the command '" + std::string(command.name) +
                                     "' is run by its binding, not by the runner"};
}

}  // namespace engine::request
