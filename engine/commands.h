// SPDX-License-Identifier: BSD-3-Clause
// The engine's commands described once: for each its name, its inputs after the walker (their
// names as the call form writes them, hence their number), the walkers it takes, one line of
// help and the phrase of its bad-input message. The Octave gateway's command reader, usage texts
// and call forms, the Python binding's command list (tavik._core.commands()), tavik_walk
// ('commands'), the fuzzer's commands and the suites' command lists all come from this table, so
// that a new command is a row here, its engine function and its result.
//
// Host-free, header only (the fuzzer reads it too).
#pragma once

#include <cstddef>
#include <string>

#include "engine.h"

namespace engine::request {

enum class Command {
  Step,
  Walk,
  Map,
  FixedPoint,
  Continue,
  Sweep,
  Basin,
  Boundary,
  Terrain,
  Periodic,
  Cascade,
  Lyapunov,
  Lqr,
  Control
};

// The walkers a command takes.
enum class Walkers { Every, Planar, Spatial };

struct CommandInfo {
  const char* name;
  Command command;
  const char* inputs;  // after command, kind and params, before opts, as the call form has them
  Walkers walkers;
  const char* phrase;  // "bad input to the <phrase>: ..."; null where the analysis names its own
  const char* help;    // one line
  bool listed;         // in the usage's list of commands (an alias is not)
};

// In the order of the usage's list.
inline constexpr CommandInfo kCommands[] = {
    {"step", Command::Step, "q", Walkers::Every, "step",
     "one step from the state q: swing until heel strike, a fall or MaxTime, then the impact",
     true},
    {"walk", Command::Walk, "q, nsteps", Walkers::Every, "walk",
     "up to nsteps steps from q; stops at a fall", true},
    {"map", Command::Map, "x", Walkers::Every, "step map",
     "the step map P and its Jacobian at the reduced post-impact state x", true},
    {"fixedpoint", Command::FixedPoint, "x0", Walkers::Every, "fixed-point search",
     "the period-one gait by Newton's method from the guess x0, with its eigenvalues", true},
    {"continue", Command::Continue, "parameter, [from, to, step], x0", Walkers::Every,
     "continuation", "the gait followed along a parameter, with every change of its stability",
     true},
    {"sweep", Command::Sweep, "parameter, values, X0", Walkers::Planar, "sweep",
     "the attractor at each value of a parameter", true},
    {"basin", Command::Basin, "X, gait", Walkers::Every, "basin",
     "the outcome of every start, against the gait found from the guess", true},
    {"boundary", Command::Boundary, "first, [from, to, step], second, [from, to, step], x0",
     Walkers::Planar, "boundary", "the period-doubling boundary followed in two parameters", true},
    {"terrain", Command::Terrain, "analysis, terrain", Walkers::Planar, nullptr,
     "the walker on rough terrain: walkers, replay, heights, largest, sensitivity, markov", true},
    {"periodic", Command::Periodic, "X0, k", Walkers::Planar, "period-k gait search",
     "a gait of k steps by multiple shooting from the guess X0", true},
    {"cascade", Command::Cascade, "parameter, [from, to, step], X0, doublings", Walkers::Planar,
     "cascade", "the cascade of period doublings, followed branch by branch", true},
    {"lyapunov", Command::Lyapunov, "x0, [transient, nsteps]", Walkers::Planar, "Lyapunov exponent",
     "the largest Lyapunov exponent of a walk from x0", true},
    {"lqr", Command::Lqr, "x0, Q, R", Walkers::Spatial, "controller design",
     "lateral foot placement: the LQR gain of the step width at the gait from x0", true},
    {"control", Command::Control, "x0, nsteps, controller", Walkers::Spatial, "controlled walk",
     "up to nsteps steps from x0 with each step's width chosen by the controller", true},
    // the continuation under the one name it has everywhere (continue_gait in the library,
    // continueGait in the engine, tavik.continue_gait in Python); 'continue' stays callable
    {"continue_gait", Command::Continue, "parameter, [from, to, step], x0", Walkers::Every,
     "continuation", "the same as 'continue'", false},
};

inline constexpr std::size_t kCommandCount = std::size(kCommands);

// The number of inputs of a row: its names, counted at the commas outside brackets.
constexpr int inputCount(const CommandInfo& c) {
  int n = 0, depth = 0;
  bool any = false;
  for (const char* p = c.inputs; *p != '\0'; ++p) {
    if (*p == '[') ++depth;
    if (*p == ']') --depth;
    if (*p == ',' && depth == 0) ++n;
    any = true;
  }
  return any ? n + 1 : 0;
}

constexpr bool takes(const CommandInfo& c, WalkerKind kind) {
  switch (c.walkers) {
    case Walkers::Every:
      return true;
    case Walkers::Planar:
      return kind == WalkerKind::Planar;
    case Walkers::Spatial:
      return kind == WalkerKind::Spatial;
  }
  return false;
}

// "every", or the one walker's kind name ("planar", "spatial").
const char* walkersText(Walkers walkers);

// The row of this name, or null.
const CommandInfo* findCommand(const std::string& name);

// "tavik_walk('walk', kind, params, q, nsteps, opts)": the walker's name for a command of one
// walker, kind for one of every walker.
std::string callForm(const CommandInfo& c);

// "'step', 'walk', ..., 'lqr' or 'control'": the listed commands.
std::string commandList();

// "usage: r = tavik_walk(command, kind, params, ..., opts) with command ... and kind ...".
std::string usage();

// "bad input to the step map: <detail>".
std::string badInput(const CommandInfo& c, const char* detail);

}  // namespace engine::request
