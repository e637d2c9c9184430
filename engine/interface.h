// SPDX-License-Identifier: BSD-3-Clause
// The engine's interface described once: every option (name, kind, range, where the walking
// library keeps it, one line of help; the default is the Settings member's own), the walkers'
// parameter names, and the reader that turns a caller's name/value items into Settings or into
// the one message that rejects them. The Octave gateway (tavik_walk), the Python binding
// (tavik._core), tavik_walk('options'), toolbox/walking/option_table.m and the option tables of the
// docs all come from here, so that a new option is added in this table, the engine code that reads
// it and a test.
//
// Host-free: a host turns each of its values into a Value first (what it is: a number, a logical,
// text, or something else), and reports the Rejected text in its own way.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine.h"

namespace engine::request {

// --- options ------------------------------------------------------------------------------------

enum class OptionKind {
  Real,     // a finite real number, a Settings member
  Whole,    // a whole number in [lowest, highest], a Settings member
  Switch,   // Progress: true/false, or the walking library's styles 'lines' and 'terminal'
  Path,     // SaveTo: a file name ('' for none); the Octave gateway's only
  Library,  // read by the walking library's own loop only: accepted by the engine and ignored
};

// Where walk_options keeps an option.
enum class InRecord {
  Always,  // a field of every walk_options record, with the default `record`
  Given,   // a field only when the caller gives it (each function has its own default)
};

struct OptionInfo {
  const char* name;
  OptionKind kind;
  double (*get)(const Settings&);  // the Settings member (Real, Whole); null otherwise
  void (*set)(Settings&, double);
  double lowest, highest;  // accepted range of a whole number (the engine's own limits)
  InRecord inRecord;
  const char* record;  // Always: walk_options' default, as Octave text; null for Given
  bool toEngine;       // engine_options passes the library's value on to the engine
  const char* help;    // one line
};

namespace detail {
template <auto Member>
double get(const Settings& s) {
  return static_cast<double>(s.*Member);
}
template <auto Member>
void set(Settings& s, double v) {
  using Type = std::remove_reference_t<decltype(s.*Member)>;
  s.*Member = static_cast<Type>(v);
}
}  // namespace detail

#define TAVIK_SETTING(member) &detail::get<&Settings::member>, &detail::set<&Settings::member>

// In the order of the walk_options record, then of the fields only given.
inline constexpr OptionInfo kOptions[] = {
    {"RelTol", OptionKind::Real, TAVIK_SETTING(RelTol), 0, 0, InRecord::Always, "1e-11", true,
     "relative tolerance of the swing integration"},
    {"AbsTol", OptionKind::Real, TAVIK_SETTING(AbsTol), 0, 0, InRecord::Always, "1e-12", true,
     "absolute tolerance of the swing integration"},
    // the library's loop refines a contact to 1e-10; the engine locates every one to 1e-13
    {"GuardTol", OptionKind::Real, TAVIK_SETTING(GuardTol), 0, 0, InRecord::Always, "1e-10", false,
     "a located contact has |guard| <= GuardTol leg lengths"},
    {"MinAhead", OptionKind::Real, TAVIK_SETTING(MinAhead), 0, 0, InRecord::Always, "0.02", true,
     "heel strike needs the swing foot this far ahead of the stance foot (leg lengths)"},
    {"MaxTime", OptionKind::Real, TAVIK_SETTING(MaxTime), 0, 0, InRecord::Always, "4", true,
     "a swing without heel strike ends after this long (s)"},
    {"RollLimit", OptionKind::Real, TAVIK_SETTING(RollLimit), 0, 0, InRecord::Always, "0.5", true,
     "the spatial walker has rolled over beyond this roll (rad)"},
    {"KeepTrajectory", OptionKind::Library, nullptr, nullptr, 0, 0, InRecord::Always, "false",
     false, "walking library: keep the swing trajectory of every step"},
    {"FDStep", OptionKind::Library, nullptr, nullptr, 0, 0, InRecord::Always, "1e-6", false,
     "walking library: central-difference step of the step map's Jacobian"},
    {"NewtonTol", OptionKind::Real, TAVIK_SETTING(NewtonTol), 0, 0, InRecord::Always, "1e-11", true,
     "fixed-point residual max|P(x) - x| to reach"},
    {"MaxNewton", OptionKind::Whole, TAVIK_SETTING(MaxNewton), 0, 1000, InRecord::Always, "12",
     true, "Newton iterations at most"},
    {"Verbose", OptionKind::Library, nullptr, nullptr, 0, 0, InRecord::Always, "false", false,
     "walking library: print progress"},
    {"OnStep", OptionKind::Library, nullptr, nullptr, 0, 0, InRecord::Always, "[]", false,
     "walking library: function called as OnStep(k, st) after every step of walk_steps"},
    {"Loop", OptionKind::Library, nullptr, nullptr, 0, 0, InRecord::Always, "''", false,
     "walking library: 'engine', 'ode45' or '' (the engine when it is built)"},
    {"Threads", OptionKind::Whole, TAVIK_SETTING(Threads), 0, 1024, InRecord::Always, "0", true,
     "worker threads of a batch; 0 = every core"},
    {"MaxSteps", OptionKind::Whole, TAVIK_SETTING(MaxSteps), 0, 1e8, InRecord::Given, nullptr, true,
     "steps of a walk, sweep point or basin cell at most"},
    {"Block", OptionKind::Whole, TAVIK_SETTING(Block), 1, kMaxBlock, InRecord::Given, nullptr, true,
     "sweep: steps per block; two equal blocks end the walk"},
    {"RepeatTol", OptionKind::Real, TAVIK_SETTING(RepeatTol), 0, 0, InRecord::Given, nullptr, true,
     "sweep: blocks repeat when their half angles agree to this (rad)"},
    {"PeriodTol", OptionKind::Real, TAVIK_SETTING(PeriodTol), 0, 0, InRecord::Given, nullptr, true,
     "sweep: half angles closer than this count as one (rad)"},
    {"SettleTol", OptionKind::Real, TAVIK_SETTING(SettleTol), 0, 0, InRecord::Given, nullptr, true,
     "basin: a reduced state this close to the gait has reached it"},
    {"ParamTol", OptionKind::Real, TAVIK_SETTING(ParamTol), 0, 0, InRecord::Given, nullptr, true,
     "continuation: bifurcations located to this width of the parameter"},
    {"MaxSolverSteps", OptionKind::Whole, TAVIK_SETTING(MaxSolverSteps), 1, 1e9, InRecord::Given,
     nullptr, true, "integrator steps of one swing at most"},
    {"LyapunovSteps", OptionKind::Whole, TAVIK_SETTING(LyapunovSteps), 0, 1e8, InRecord::Given,
     nullptr, true,
     "sweep: steps after the walk that measure the largest Lyapunov exponent (0 none, else >= 16)"},
    {"Progress", OptionKind::Switch, nullptr, nullptr, 0, 0, InRecord::Given, nullptr, false,
     "progress lines: true/false, or 'lines' or 'terminal'"},
    {"ProgressInterval", OptionKind::Real, TAVIK_SETTING(ProgressInterval), 0, 0, InRecord::Given,
     nullptr, true, "seconds between progress lines"},
    {"SaveTo", OptionKind::Path, nullptr, nullptr, 0, 0, InRecord::Given, nullptr, false,
     "a file where an interrupted run saves the work done so far ('' none)"},
    {"Model", OptionKind::Library, nullptr, nullptr, 0, 0, InRecord::Given, nullptr, false,
     "walking library: the planar model of the old call forms (a handle or a name)"},
    {"Workers", OptionKind::Library, nullptr, nullptr, 0, 0, InRecord::Given, nullptr, false,
     "walking library: processes (ode45 loop) or threads (engine) of walk_sweep"},
    {"Gait", OptionKind::Library, nullptr, nullptr, 0, 0, InRecord::Given, nullptr, false,
     "walking library: basin, a guess of the period-one gait"},
};

#undef TAVIK_SETTING

// The option of this name (exactly, or in snake_case when allowed: max_solver_steps), or null.
const OptionInfo* findOption(const std::string& name, bool snakeCase);

// RelTol -> rel_tol, MaxSolverSteps -> max_solver_steps.
std::string snakeCase(const char* name);

// A value as its host holds it.
struct Value {
  enum class Kind { Number, Logical, Text, Other };
  Kind kind = Kind::Other;
  double number = 0;      // Number, Logical
  std::string text;       // Text
  bool plainText = true;  // Text: a single row whose characters are what it shows (no NUL)
};

struct Item {
  std::string name;
  Value value;
};

// How a host reads its options.
struct Host {
  bool logicalIsNumber;  // a logical counts as a number (Octave) or not (Python)
  bool snakeCase;        // rel_tol for RelTol (Python keywords)
  bool paths;            // SaveTo accepted (Octave)
  bool progress;         // the default of Progress
  bool statesInRows;     // a command's states one per row (Python) or one per column (Octave)
};

// Which kind of fault: the wrong kind of value (Python's TypeError) or a value out of range.
enum class Fault { None, Type, Value };

struct Rejection {
  Fault fault = Fault::None;
  std::string message;
};

// The longest file name SaveTo takes, with its terminating NUL.
inline constexpr std::size_t kMaxPathLength = 4096;

// What an options record sets.
struct Options {
  Settings settings;
  bool progress = true;        // progress lines on long runs
  std::string saveTo;          // where an interrupted run saves what it has done ("" = nowhere)
  bool maxStepsGiven = false;  // MaxSteps set by the caller (a walk's nsteps is then within it)
};

// Every item checked in order: a known setting must hold a value of its kind, an unknown name is
// an error (a misspelt tolerance would otherwise be silently replaced by its default). Fills
// `options` (from the defaults and the host's Progress default) or says why not.
Rejection readOptions(const std::vector<Item>& items, const Host& host, Options& options);

// --- the walkers' parameters --------------------------------------------------------------------

// One parameter of a walker: its name (the global its plug-in reads, the field of params), the
// member of the engine's record (whose initialiser is the default every binding gives), one line
// of help.
template <class Params>
struct ParameterInfo {
  const char* name;
  double Params::*member;
  const char* help;
};

// In the order of the plug-ins' globals and of the params records.
inline constexpr ParameterInfo<PlanarParams> kPlanarParameters[] = {
    {"M", &PlanarParams::M, "mass of each leg, at mid-leg (kg)"},
    {"Mp", &PlanarParams::Mp, "hip mass (kg)"},
    {"g", &PlanarParams::g, "gravitational acceleration (m/s^2)"},
    {"L", &PlanarParams::L, "leg length (m)"},
    {"alpha", &PlanarParams::alpha, "angle subtracted from slope (rad)"},
    {"slope", &PlanarParams::slope, "ramp angle (rad), 3 degrees"},
    {"c", &PlanarParams::c, "damping of the auxiliary rate q4"},
};
inline constexpr ParameterInfo<SpatialParams> kSpatialParameters[] = {
    {"M", &SpatialParams::M, "mass of each leg, at mid-leg (kg)"},
    {"Mp", &SpatialParams::Mp, "hip mass, at the middle of the hip bar (kg)"},
    {"g", &SpatialParams::g, "gravitational acceleration (m/s^2)"},
    {"l", &SpatialParams::l, "leg length, foot to hip (m)"},
    {"slope", &SpatialParams::slope,
     "ramp angle (rad), descending along the walker's fore-aft axis; 0: level ground"},
    {"w", &SpatialParams::w, "signed hip width (m), negated by every heel strike"},
};

namespace detail {
template <class Info, std::size_t N>
constexpr std::array<const char*, N> namesOf(const Info (&table)[N]) {
  std::array<const char*, N> names{};
  for (std::size_t k = 0; k < N; ++k) names[k] = table[k].name;
  return names;
}
}  // namespace detail

inline constexpr auto kPlanarNames = detail::namesOf(kPlanarParameters);
inline constexpr auto kSpatialNames = detail::namesOf(kSpatialParameters);
inline constexpr std::size_t kPlanarCount = kPlanarNames.size();
inline constexpr std::size_t kSpatialCount = kSpatialNames.size();

// "M Mp g L alpha slope c" or "M Mp g l slope w".
std::string parameterList(WalkerKind kind);

// The walker's parameters, in the order of kPlanarNames or kSpatialNames; `find` gives the value
// of a name and false when the record lacks it. Checks each as the gateway does ("params.M is
// missing", "... must be a real number", "... must be finite"); a logical is no parameter.
using FindValue = std::function<bool(const char* name, Value& value)>;
Rejection readWalker(WalkerKind kind, const FindValue& find, Walker& walker);

// The angles of a walker the engine is to walk: a slope (and the planar alpha) beyond 30 degrees
// is taken for degrees given by mistake, with the walking library's text; Fault::None when both
// are angles the walker can walk on.
Rejection checkAngles(const Walker& walker);

}  // namespace engine::request
