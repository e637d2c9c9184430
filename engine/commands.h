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
  Curve,
  Terrain,
  Periodic,
  Cascade,
  Lyapunov,
  Lqr,
  Control
};

// The walkers a command takes: a set of kinds, bit k for the kind of index k.
using Walkers = unsigned;
constexpr Walkers bitOf(WalkerKind kind) { return 1u << static_cast<unsigned>(kind); }
template <class... Kinds>
constexpr Walkers walkersOf(Kinds... kinds) {
  return (bitOf(kinds) | ...);
}
inline constexpr Walkers kEveryWalker =
    walkersOf(WalkerKind::Planar, WalkerKind::Spatial, WalkerKind::PlanarAB);
inline constexpr Walkers kPlanarWalker = walkersOf(WalkerKind::Planar);
inline constexpr Walkers kSpatialWalker = walkersOf(WalkerKind::Spatial);
// the planar compass gaits, whose reduced states and records are the planar ones
inline constexpr Walkers kPlanarWalkers = walkersOf(WalkerKind::Planar, WalkerKind::PlanarAB);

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
    {"step", Command::Step, "q", kEveryWalker, "step",
     "one step from the state q: swing until heel strike, a fall or MaxTime, then the impact",
     true},
    {"walk", Command::Walk, "q, nsteps", kEveryWalker, "walk",
     "up to nsteps steps from q; stops at a fall", true},
    {"map", Command::Map, "x", kEveryWalker, "step map",
     "the step map P and its Jacobian at the reduced post-impact state x", true},
    {"fixedpoint", Command::FixedPoint, "x0", kEveryWalker, "fixed-point search",
     "the period-one gait by Newton's method from the guess x0, with its eigenvalues", true},
    {"continue", Command::Continue, "parameter, [from, to, step], x0", kEveryWalker, "continuation",
     "the gait followed along a parameter, with every change of its stability", true},
    {"sweep", Command::Sweep, "parameter, values, X0", kPlanarWalkers, "sweep",
     "the attractor at each value of a parameter", true},
    {"basin", Command::Basin, "X, gait", kEveryWalker, "basin",
     "the outcome of every start, against the gait found from the guess", true},
    {"boundary", Command::Boundary, "first, [from, to, step], second, [from, to, step], x0",
     kPlanarWalkers, "boundary", "the period-doubling boundary followed in two parameters", true},
    {"curve", Command::Curve, "kind, first, [from, to, step], second, [from, to, step], x0",
     kPlanarWalkers, "bifurcation curve",
     "a curve of folds, period doublings or Neimark-Sacker points followed in two parameters",
     true},
    {"terrain", Command::Terrain, "analysis, terrain", kPlanarWalkers, nullptr,
     "the walker on rough terrain: walkers, replay, heights, largest, sensitivity, markov", true},
    {"periodic", Command::Periodic, "X0, k", kPlanarWalkers, "period-k gait search",
     "a gait of k steps by multiple shooting from the guess X0", true},
    {"cascade", Command::Cascade, "parameter, [from, to, step], X0, doublings", kPlanarWalkers,
     "cascade", "the cascade of period doublings, followed branch by branch", true},
    {"lyapunov", Command::Lyapunov, "x0, [transient, nsteps]", kPlanarWalkers, "Lyapunov exponent",
     "the largest Lyapunov exponent of a walk from x0", true},
    {"lqr", Command::Lqr, "x0, Q, R", kSpatialWalker, "controller design",
     "lateral foot placement: the LQR gain of the step width at the gait from x0", true},
    {"control", Command::Control, "x0, nsteps, controller", kSpatialWalker, "controlled walk",
     "up to nsteps steps from x0 with each step's width chosen by the controller", true},
    // the continuation under the one name it has everywhere (continue_gait in the library,
    // continueGait in the engine, tavik.continue_gait in Python); 'continue' stays callable
    {"continue_gait", Command::Continue, "parameter, [from, to, step], x0", kEveryWalker,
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
  return (c.walkers & bitOf(kind)) != 0;
}

// "every", or the names of the walkers it takes ("planar", "planar, planar_ab").
std::string walkersText(Walkers walkers);

// The row of this name, or null.
const CommandInfo* findCommand(const std::string& name);

// "tavik_walk('walk', kind, params, q, nsteps, opts)": kind for a command of every walker, else
// the name of the first walker it takes.
std::string callForm(const CommandInfo& c);

// "'step', 'walk', ..., 'lqr' or 'control'": the listed commands.
std::string commandList();

// "usage: r = tavik_walk(command, kind, params, ..., opts) with command ... and kind ...".
std::string usage();

// "bad input to the step map: <detail>".
std::string badInput(const CommandInfo& c, const char* detail);

}  // namespace engine::request
