// SPDX-License-Identifier: BSD-3-Clause
// The commands' own arguments (states, guesses, ranges, parameter names, counts, the terrain
// record), read once for every binding: the Octave gateway (tavik_walk) and the Python binding
// (tavik._core) turn each argument into an Argument and report the Rejection in their own way,
// so that every message text about a command's arguments lives here. The options and the
// walker's parameters are read by interface.h.
//
// Host-free. The only differences between the hosts are Host's: how states are laid out (one
// per column in Octave, one per row in Python) and so how their shape is named.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "engine.h"
#include "interface.h"
#include "spatial_continuation.h"
#include "spatial_control.h"
#include "spatial_gait.h"
#include "terrain.h"

namespace engine::request {

// An array as its host holds it.
struct Array {
  bool real = false;              // real numbers: Octave's real full doubles, Python's integer
                                  // or floating arrays
  std::vector<std::size_t> dims;  // Octave: rows and columns; Python: the shape
  std::vector<double> values;     // real: every element in storage order (Octave's columns one
                                  // after another, Python's rows): a state's 3 numbers together
  bool numeric = false;           // numbers of any class (an empty one stands for a default)
  std::size_t size() const;
};

// One argument of a command: as one value (a number, a logical, text), as an array and, when it
// is a record (Octave's struct, Python's mapping or result object), by its fields.
struct Argument {
  Value value;
  Array array;
  bool record = false;                  // a struct of any size, a mapping, a result object
  bool single = false;                  // one record: Octave's 1-by-1 struct, any Python record
  std::vector<std::string> fieldNames;  // one record: its fields
  std::vector<Argument> fieldValues;
  const Argument* field(const std::string& name) const;
};

// The most steps of one walk, the largest MaxSteps.
inline constexpr int kMaxWalkSteps = 100000000;

// What a command's arguments give the engine; each command fills its own part.
struct Arguments {
  State state{};   // step, walk: q
  int nsteps = 0;  // walk
  Reduced x{};     // map x, fixedpoint/continue/boundary/lyapunov x0, basin gait
  Parameter parameter = Parameter::Slope, second = Parameter::Slope;  // continue, sweep, ...
  // the planar_ab walker's: continue, sweep, boundary, cascade
  PlanarABVariable abParameter = PlanarABVariable::Slope, abSecond = PlanarABVariable::Slope;
  std::string parameterName, secondName;
  std::array<double, 3> range{}, secondRange{};                 // [from, to, step]
  BifurcationKind curveKind = BifurcationKind::PeriodDoubling;  // boundary, curve
  std::vector<double> values;                                   // sweep
  std::vector<Reduced> states;       // sweep X0, basin X, periodic/cascade X0
  std::vector<std::size_t> leading;  // Python: the starts' shape before the 3
  int period = 0, doublings = 0, transient = 0, steps = 0;  // periodic, cascade, lyapunov

  // the spatial walker's: map x, fixedpoint/continue/lqr/control x0, basin gait
  SpatialReduced spatialX{};
  bool ownGait = false;     // a planar walker's fixedpoint or basin with no gait: its own
  bool fromPlanar = false;  // fixedpoint with x0 empty: the gait from the planar one, out in w
  std::vector<SpatialReduced> spatialStates;                    // basin X
  SpatialParameter spatialParameter = SpatialParameter::Width;  // continue
  Matrix5 Q{};                                                  // lqr: the weights
  double R = 1;
  bool controlled = false;       // basin: walked under a controller (else from the gait)
  SpatialController controller;  // control, controlled basin
};

// The arguments of `command` after kind and params (and before the options), in order, for a
// walker of `kind` with the options read: an unknown command, a walker it does not take and a
// wrong number of inputs are rejected first, as tavik_walk rejects them.
Rejection readArguments(const std::string& command, const std::vector<Argument>& args,
                        WalkerKind kind, const Options& options, const Host& host, Arguments& out);

// A command the spatial walker has no answer to, and one for the spatial walker alone.
Rejection planarOnly(const std::string& command);
Rejection spatialOnly(const std::string& command);

// Why the command takes no walker of this kind (its table's row says which it takes), or
// Fault::None.
Rejection checkWalker(const CommandInfo& command, WalkerKind kind);

// "wrong number of inputs: use tavik_walk('walk', kind, params, q, nsteps, opts)".
Rejection wrongInputs(const CommandInfo& command);

// The number of inputs of the command after the walker on this host (Python gives lyapunov's
// transient and nsteps apart).
std::size_t inputsOn(const CommandInfo& command, const Host& host);

// The period-one gait every basin and terrain analysis starts from was not found; the spatial
// walker's passive basin starts from its gait.
std::string gaitNotFound(const char* status);
// The walker's own gait (no guess) not found: where on the way from the default walker's.
std::string ownGaitNotFound(const std::string& lost);
std::string spatialGaitNotFound(const char* status);

// --- the terrain command ------------------------------------------------------------------------

enum class TerrainAnalysis { Walkers, Replay, Heights, Largest, Sensitivity, Markov };

struct TerrainRequest {
  TerrainAnalysis analysis = TerrainAnalysis::Walkers;
  const char* name = "";
  Reduced gait{};        // the guess of the period-one gait
  bool ownGait = false;  // no guess: the walker's own gait, followed from the default walker's
  double sigma = 0;
  std::uint64_t seed = 1;
  std::uint64_t first = 1;   // walkers: index of the first
  std::size_t walkers = 0;   // walkers: how many
  std::uint64_t walker = 1;  // replay: which
  std::vector<double> dh;    // heights: given; replay: the walker's
  double tol = 0;            // largest: m (a length like L)
  SurvivalScan scan;         // largest: m, the engine's scaled by L unless given
  int steps = 0;             // sensitivity
  ChainSettings chain;       // markov
};

// The terrain record's field of this name as an Argument, false when it has none.
using FindArgument = std::function<bool(const char* name, Argument& argument)>;

// tavik_walk('terrain', kind, params, analysis, terrain): `record` whether terrain is one
// record (Octave's 1-by-1 struct, Python's mapping) with the field names `fields`; L the
// walker's leg length, the unit of the footfalls.
Rejection readTerrain(const Value& analysis, bool record, const std::vector<std::string>& fields,
                      const FindArgument& find, double L, const Settings& settings,
                      TerrainRequest& out);

}  // namespace engine::request
