// SPDX-License-Identifier: BSD-3-Clause
// The engine's interface described once: every option (name, kind, default, range, where the
// walking library keeps it, one line of help), the walkers' parameter names, and the reader that
// turns a caller's name/value items into Settings or into the one message that rejects them. The
// Octave gateway (tavik_walk), the Python binding (tavik._core), tavik_walk('options'), the
// engine's check of the settings, toolbox/walking/option_table.m, walk_options' help, the Python
// stub, tavik.options' help and the option tables of the docs all come from here, so that a new
// option is added in this table, Settings, the engine code that reads it and a test.
//
// Host-free: a host turns each of its values into a Value first (what it is: a number, a logical,
// text, or something else), and reports the Rejected text in its own way.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine.h"
#include "planar_parameters.h"
#include "spatial_parameters.h"

namespace engine::request {

// --- options ------------------------------------------------------------------------------------

enum class OptionKind {
  Real,     // a finite real number, a Settings member
  Whole,    // a whole number in [lowest, highest], a Settings member
  Switch,   // Progress: true/false, or the walking library's styles 'lines' and 'terminal'
  Path,     // SaveTo: a file name ('' for none); the Octave gateway's only
  Library,  // read by the walking library's own loop only: accepted by the engine and ignored
  Logical,  // true or false, a Settings member (a number 0 or 1 too)
};

// Where walk_options keeps an option.
enum class InRecord {
  Always,  // a field of every walk_options record, with the default `record`
  Given,   // a field only when the caller gives it (each function has its own default)
};

// How the engine checks a setting's range (checkInput), and how its text reads.
enum class Bounds {
  None,       // not a Settings member
  Closed,     // lowest <= value <= highest: "RelTol must lie between 1e-15 and 0.1"
  OpenBelow,  // lowest < value <= highest: "AbsTol must lie in (0, 1]"
  Positive,   // 0 < value <= highest: "RollLimit must be positive" (highest bounds absurd values)
  Analysis,   // checked by the analysis that reads it (the hosts' reader still takes a whole
              // number only within [lowest, highest])
};

struct OptionInfo {
  const char* name;
  OptionKind kind;
  double (*get)(const Settings&);  // the Settings member (Real, Whole); null otherwise
  void (*set)(Settings&, double);
  const char* value;       // Real, Whole, Logical: the engine's default, as written (walk_options'
                           // record holds this text); the Settings member's initialiser equals
                           // it (checked below); null otherwise
  double lowest, highest;  // Real, Whole (Logical: 0 and 1): the accepted range
  Bounds bounds;
  const char* unit;  // after the range in the engine's text: " s", " leg lengths" or ""
  InRecord inRecord;
  const char* record;  // Always: walk_options' default, as Octave text; null for Given
  bool toEngine;       // engine_options passes the library's value on to the engine
  const char* help;    // one line

  // The walking library keeps its own default and engine_options does not pass it on.
  constexpr OptionInfo libraryDefault(const char* text) const {
    OptionInfo o = *this;
    o.record = text;
    o.toEngine = false;
    return o;
  }
};

namespace detail {
template <auto Member>
constexpr double get(const Settings& s) {
  return static_cast<double>(s.*Member);
}
// A whole number beyond the member's type (or NaN) is kept as the type's end nearest to it, which
// every range excludes, so the engine rejects it rather than reading what the conversion left.
template <auto Member>
constexpr void set(Settings& s, double v) {
  using Type = std::remove_reference_t<decltype(s.*Member)>;
  if constexpr (std::is_integral_v<Type>) {
    if (!(v > static_cast<double>(std::numeric_limits<Type>::min()))) {
      s.*Member = std::numeric_limits<Type>::min();
      return;
    }
    if (!(v < static_cast<double>(std::numeric_limits<Type>::max()))) {
      s.*Member = std::numeric_limits<Type>::max();
      return;
    }
  }
  s.*Member = static_cast<Type>(v);
}

struct Member {
  double (*get)(const Settings&);
  void (*set)(Settings&, double);
};

struct Range {
  double lowest, highest;
  Bounds bounds;
  const char* unit;
};
constexpr Range closed(double lowest, double highest, const char* unit = "") {
  return {lowest, highest, Bounds::Closed, unit};
}
constexpr Range openBelow(double lowest, double highest, const char* unit = "") {
  return {lowest, highest, Bounds::OpenBelow, unit};
}
constexpr Range positive(double highest) { return {0, highest, Bounds::Positive, ""}; }
constexpr Range byAnalysis(double lowest, double highest) {
  return {lowest, highest, Bounds::Analysis, ""};
}

// A Settings member: its default as written, its range; walk_options keeps the engine's default
// (Always) or the field only when given, and engine_options passes it on.
constexpr OptionInfo setting(const char* name, OptionKind kind, Member member, const char* value,
                             Range range, InRecord inRecord, const char* help) {
  OptionInfo o{};
  o.name = name;
  o.kind = kind;
  o.get = member.get;
  o.set = member.set;
  o.value = value;
  o.lowest = range.lowest;
  o.highest = range.highest;
  o.bounds = range.bounds;
  o.unit = range.unit;
  o.inRecord = inRecord;
  o.record = inRecord == InRecord::Always ? value : nullptr;
  o.toEngine = true;
  o.help = help;
  return o;
}

// An option the engine holds no number for: the walking library's own (with its default, as
// Octave text, when every record holds it), Progress or SaveTo.
constexpr OptionInfo other(const char* name, OptionKind kind, InRecord inRecord, const char* record,
                           const char* help) {
  OptionInfo o{};
  o.name = name;
  o.kind = kind;
  o.bounds = Bounds::None;
  o.unit = "";
  o.inRecord = inRecord;
  o.record = record;
  o.toEngine = false;
  o.help = help;
  return o;
}
}  // namespace detail

#define TAVIK_SETTING(member) \
  detail::Member { &detail::get<&Settings::member>, &detail::set<&Settings::member> }

// In the order of the walk_options record, then of the fields only given. A new setting is a
// Settings member (engine.h) and a row here; `make interface` writes the texts made from the table
// (toolbox/walking/option_table.m, walk_options' help, the Python stub and tavik.options' help).
inline constexpr OptionInfo kOptions[] = {
    detail::setting("RelTol", OptionKind::Real, TAVIK_SETTING(RelTol), "1e-11",
                    detail::closed(1e-15, 0.1), InRecord::Always,
                    "relative tolerance of the swing integration"),
    // a positive absolute tolerance: the auxiliary rate is identically zero on a gait
    detail::setting("AbsTol", OptionKind::Real, TAVIK_SETTING(AbsTol), "1e-12",
                    detail::openBelow(0, 1), InRecord::Always,
                    "absolute tolerance of the swing integration"),
    // the library's loop refines a contact to 1e-10; the engine locates every one to 1e-13 (below
    // ~1e-15 leg lengths the guard is rounding noise and no contact could meet it)
    detail::setting("GuardTol", OptionKind::Real, TAVIK_SETTING(GuardTol), "1e-13",
                    detail::closed(1e-15, 1e-2), InRecord::Always,
                    "a located contact has |guard| <= GuardTol leg lengths")
        .libraryDefault("1e-10"),
    detail::setting(
        "MinAhead", OptionKind::Real, TAVIK_SETTING(MinAhead), "0.02",
        detail::closed(0, 2, " leg lengths"), InRecord::Always,
        "heel strike needs the swing foot this far ahead of the stance foot (leg lengths)"),
    detail::setting("MaxTime", OptionKind::Real, TAVIK_SETTING(MaxTime), "4",
                    detail::openBelow(0, 1e6, " s"), InRecord::Always,
                    "a swing without heel strike ends after this long (s)"),
    detail::setting("RollLimit", OptionKind::Real, TAVIK_SETTING(RollLimit), "0.5",
                    detail::positive(10), InRecord::Always,
                    "the spatial walker has rolled over beyond this roll (rad)"),
    detail::other("KeepTrajectory", OptionKind::Library, InRecord::Always, "false",
                  "walking library: keep the swing trajectory of every step"),
    detail::other("FDStep", OptionKind::Library, InRecord::Always, "1e-6",
                  "walking library: central-difference step of the step map's Jacobian"),
    detail::setting("NewtonTol", OptionKind::Real, TAVIK_SETTING(NewtonTol), "1e-11",
                    detail::openBelow(0, 1), InRecord::Always,
                    "fixed-point residual max|P(x) - x| to reach"),
    detail::setting("MaxNewton", OptionKind::Whole, TAVIK_SETTING(MaxNewton), "12",
                    detail::closed(0, 1000), InRecord::Always, "Newton iterations at most"),
    detail::other("Verbose", OptionKind::Library, InRecord::Always, "false",
                  "walking library: print progress"),
    detail::other(
        "OnStep", OptionKind::Library, InRecord::Always, "[]",
        "walking library: function called as OnStep(k, st) after every step of walk_steps"),
    detail::other("Loop", OptionKind::Library, InRecord::Always, "''",
                  "walking library: 'engine', 'ode45' or '' (the engine when it is built)"),
    detail::setting("Threads", OptionKind::Whole, TAVIK_SETTING(Threads), "0",
                    detail::closed(0, 1024), InRecord::Always,
                    "worker threads of a batch; 0 = every core"),
    detail::setting("MaxSteps", OptionKind::Whole, TAVIK_SETTING(MaxSteps), "512",
                    detail::closed(0, 1e8), InRecord::Given,
                    "steps of a walk, sweep point or basin cell at most"),
    detail::setting("Block", OptionKind::Whole, TAVIK_SETTING(Block), "32",
                    detail::closed(1, kMaxBlock), InRecord::Given,
                    "sweep: steps per block; two equal blocks end the walk"),
    detail::setting("RepeatTol", OptionKind::Real, TAVIK_SETTING(RepeatTol), "1e-7",
                    detail::openBelow(0, 1), InRecord::Given,
                    "sweep: blocks repeat when their half angles agree to this (rad)"),
    detail::setting("PeriodTol", OptionKind::Real, TAVIK_SETTING(PeriodTol), "1e-5",
                    detail::openBelow(0, 1), InRecord::Given,
                    "sweep: half angles closer than this count as one (rad)"),
    detail::setting("SettleTol", OptionKind::Real, TAVIK_SETTING(SettleTol), "1e-8",
                    detail::openBelow(0, 1), InRecord::Given,
                    "basin: a reduced state this close to the gait has reached it"),
    detail::setting("ParamTol", OptionKind::Real, TAVIK_SETTING(ParamTol), "1e-9",
                    detail::openBelow(0, 1), InRecord::Given,
                    "continuation: bifurcations located to this width of the parameter"),
    detail::setting("MinStep", OptionKind::Real, TAVIK_SETTING(MinStep), "0",
                    detail::closed(0, 1e6), InRecord::Given,
                    "continuation: the smallest step along the branch (0: the range's step / "
                    "1024)"),
    detail::setting("OnRange", OptionKind::Logical, TAVIK_SETTING(OnRange), "false",
                    detail::closed(0, 1), InRecord::Given,
                    "continuation: the gaits at the range's values rather than at the steps "
                    "taken"),
    detail::setting("MaxSolverSteps", OptionKind::Whole, TAVIK_SETTING(MaxSolverSteps), "200000",
                    detail::closed(1, 1e9), InRecord::Given,
                    "integrator steps of one swing at most"),
    // 0, or from 16 steps: the sweep checks it (only a sweep measures the exponent)
    detail::setting("LyapunovSteps", OptionKind::Whole, TAVIK_SETTING(LyapunovSteps), "0",
                    detail::byAnalysis(0, 1e8), InRecord::Given,
                    "sweep: steps after the walk that measure the largest Lyapunov exponent (0 "
                    "none, else >= 16)"),
    detail::setting("ChainTol", OptionKind::Real, TAVIK_SETTING(ChainTol), "0.05",
                    detail::openBelow(0, 1), InRecord::Given,
                    "chain: adequate when the mesh's refinement (twice the nodes, the same "
                    "explorers) moves the mean steps by at most this share"),
    detail::setting("ChainRefine", OptionKind::Whole, TAVIK_SETTING(ChainRefine), "0",
                    detail::closed(0, 8), InRecord::Given,
                    "chain: refinements of a mesh that is not adequate at most (each doubles the "
                    "nodes, and the explorers too where they are short)"),
    detail::other("Progress", OptionKind::Switch, InRecord::Given, nullptr,
                  "progress lines: true/false, or 'lines' or 'terminal'"),
    detail::setting("ProgressInterval", OptionKind::Real, TAVIK_SETTING(ProgressInterval), "1",
                    detail::openBelow(0, 3600, " s"), InRecord::Given,
                    "seconds between progress lines"),
    detail::other("SaveTo", OptionKind::Path, InRecord::Given, nullptr,
                  "a file where an interrupted run saves the work done so far ('' none)"),
    detail::other("Model", OptionKind::Library, InRecord::Given, nullptr,
                  "walking library: the planar model of the old call forms (a handle or a name)"),
    detail::other("Workers", OptionKind::Library, InRecord::Given, nullptr,
                  "walking library: processes (ode45 loop) or threads (engine) of walk_sweep"),
    detail::other("Gait", OptionKind::Library, InRecord::Given, nullptr,
                  "walking library: basin, a guess of the period-one gait"),
};

#undef TAVIK_SETTING

inline constexpr std::size_t kOptionCount = std::size(kOptions);

// Whether a setting's value lies in its row's range (true for Bounds::None and Analysis).
constexpr bool withinBounds(const OptionInfo& o, double v) {
  switch (o.bounds) {
    case Bounds::None:
    case Bounds::Analysis:
      return true;
    case Bounds::Closed:
      return v >= o.lowest && v <= o.highest;  // NaN is in no range
    case Bounds::OpenBelow:
    case Bounds::Positive:
      return v > o.lowest && v <= o.highest;
  }
  return false;
}

namespace detail {
// The value of a default as the table writes it (1e-11, 0.02, 200000): at most 15 significant
// digits and a power of ten up to 1e22, both exact in a double, so that the one rounding of their
// product or quotient gives the double the compiler makes of the same literal; NaN for other text.
constexpr double decimalValue(const char* text) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (text == nullptr) return nan;
  const char* c = text;
  const bool negative = *c == '-';
  if (negative) ++c;
  const auto digit = [](char d) { return d >= '0' && d <= '9'; };
  if (!digit(*c)) return nan;
  double mantissa = 0;
  int significant = 0, exponent = 0;
  bool point = false;
  for (; digit(*c) || (*c == '.' && !point); ++c) {
    if (*c == '.') {
      point = true;
      continue;
    }
    mantissa = mantissa * 10 + (*c - '0');
    if (mantissa != 0) ++significant;
    if (point) --exponent;
  }
  if (*c == 'e') {
    ++c;
    const bool down = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    if (!digit(*c)) return nan;
    int e = 0;
    for (; digit(*c) && e < 1000; ++c) e = e * 10 + (*c - '0');
    exponent += down ? -e : e;
  }
  if (*c != '\0' || significant > 15 || exponent > 22 || exponent < -22) return nan;
  double power = 1;
  for (int k = 0; k < (exponent < 0 ? -exponent : exponent); ++k) power *= 10;
  const double v = exponent < 0 ? mantissa / power : mantissa * power;
  return negative ? -v : v;
}

constexpr bool isSetting(const OptionInfo& o) {
  return o.kind == OptionKind::Real || o.kind == OptionKind::Whole || o.kind == OptionKind::Logical;
}

constexpr bool whole(double v) { return v == static_cast<double>(static_cast<long long>(v)); }

constexpr bool sameName(const char* a, const char* b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (; *a != '\0' && lower(*a) == lower(*b); ++a, ++b) {
  }
  return lower(*a) == lower(*b);
}

constexpr bool sameNameExactly(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// A setting's default as its row writes it: a decimal number, or false and true for a logical.
constexpr double defaultOf(const OptionInfo& o) {
  if (o.kind != OptionKind::Logical) return decimalValue(o.value);
  return o.value == nullptr                  ? std::numeric_limits<double>::quiet_NaN()
         : sameNameExactly(o.value, "true")  ? 1
         : sameNameExactly(o.value, "false") ? 0
                                             : std::numeric_limits<double>::quiet_NaN();
}

// The index of the first row that is `bad`, kOptionCount when none is: a failed check below shows
// it in the compiler's note on the comparison.
template <class Bad>
constexpr std::size_t firstRow(Bad bad) {
  for (std::size_t k = 0; k < kOptionCount; ++k)
    if (bad(kOptions[k])) return k;
  return kOptionCount;
}
}  // namespace detail

// (Settings members are told by their kind: GCC's UBSan takes the address of a function template
// for one that may be null, which no constant expression may compare.)
static_assert(detail::firstRow([](const OptionInfo& o) {
                return detail::isSetting(o) == (o.bounds == Bounds::None);
              }) == kOptionCount,
              "the real and whole options, and they only, are Settings members with a range");
static_assert(detail::firstRow([](const OptionInfo& o) {
                return detail::isSetting(o) && !(detail::defaultOf(o) == o.get(Settings{}));
              }) == kOptionCount,
              "a Settings member's initialiser is not its row's default (or the default is not "
              "written like 1e-11, 0.02 or 512)");
static_assert(detail::firstRow([](const OptionInfo& o) {
                if (!detail::isSetting(o)) return false;
                const double v = o.get(Settings{});
                return !(withinBounds(o, v) && v >= o.lowest && v <= o.highest);
              }) == kOptionCount,
              "a setting's default lies outside its range");
static_assert(detail::firstRow([](const OptionInfo& o) {
                return o.kind == OptionKind::Logical &&
                       !(o.bounds == Bounds::Closed && o.lowest == 0 && o.highest == 1);
              }) == kOptionCount,
              "a logical setting's range is 0 to 1");
static_assert(detail::firstRow([](const OptionInfo& o) {
                return o.kind == OptionKind::Whole &&
                       !((o.bounds == Bounds::Closed || o.bounds == Bounds::Analysis) &&
                         detail::whole(o.lowest) && detail::whole(o.highest) &&
                         detail::whole(o.get(Settings{})));
              }) == kOptionCount,
              "a whole number's range is closed, from a whole number to a whole number");
static_assert(detail::firstRow([](const OptionInfo& o) {
                return o.bounds == Bounds::Positive && o.lowest != 0;
              }) == kOptionCount,
              "a range of positive numbers starts at 0, excluded");
static_assert(detail::firstRow([](const OptionInfo& o) {
                return (o.inRecord == InRecord::Always) != (o.record != nullptr);
              }) == kOptionCount,
              "walk_options has a default for an option it always holds, and only for those");
static_assert(detail::firstRow([](const OptionInfo& o) {
                std::size_t same = 0;
                for (const OptionInfo& other : kOptions)
                  same += detail::sameName(o.name, other.name);
                return same != 1;
              }) == kOptionCount,
              "two options share a name (in upper or lower case, hence also in snake_case)");

// The first setting outside its range, in the order of the table, with the engine's text ("RelTol
// must lie between 1e-15 and 0.1", static); null when all are within. engine::checkInput's check
// of the settings, beside the checks that are no range of one setting.
const char* settingOutOfRange(const Settings& settings);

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
  bool logicalIsNumber;     // a logical counts as a number (Octave) or not (Python)
  bool snakeCase;           // rel_tol for RelTol (Python keywords)
  bool paths;               // SaveTo accepted (Octave)
  bool progress;            // the default of Progress
  bool statesInRows;        // a command's states one per row (Python) or one per column (Octave)
  bool stepsApart = false;  // lyapunov's transient and nsteps two inputs (Python), or one
                            // [transient, nsteps] (Octave)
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
  bool jacobian = true;        // map: the step map's Jacobian too (Python's step_map(jacobian=
                               // False) leaves it out)
};

// Every item checked in order: a known setting must hold a value of its kind, an unknown name is
// an error (a misspelt tolerance would otherwise be silently replaced by its default). Fills
// `options` (from the defaults and the host's Progress default) or says why not.
Rejection readOptions(const std::vector<Item>& items, const Host& host, Options& options);

// --- the walkers' parameters --------------------------------------------------------------------

// One parameter of a walker: its name (the global its plug-in reads, the field of params), the
// member of the engine's record (whose initialiser is the default every binding gives), one line
// of help and its unit. Name, help and unit are the model's table's
// (models/planar/planar_parameters.h, models/spatial/spatial_parameters.h); rowOf pairs a row of
// it with the record's member.
template <class Params>
struct ParameterInfo {
  const char* name;
  double Params::*member;
  const char* help;
  const char* unit = "";   // "kg", "rad", "m", ... ("" for none)
  bool unitInHelp = true;  // the help is shown as it is (else with the unit after it)
};

// The help with the unit after it, as the bindings show it ("hip mass (kg)").
template <class Params>
std::string helpOf(const ParameterInfo<Params>& info) {
  return info.unitInHelp ? std::string(info.help) : std::string(info.help) + " (" + info.unit + ")";
}

template <class Params, class Row>
constexpr ParameterInfo<Params> rowOf(const Row& row, double Params::*member) {
  return {row.name, member, row.help, row.unit, true};
}

// In the order of the plug-ins' globals, of the params records and of the models' tables.
inline constexpr ParameterInfo<PlanarParams> kPlanarParameters[] = {
    rowOf(kPlanarParameterTable[0], &PlanarParams::M),
    rowOf(kPlanarParameterTable[1], &PlanarParams::Mp),
    rowOf(kPlanarParameterTable[2], &PlanarParams::g),
    rowOf(kPlanarParameterTable[3], &PlanarParams::L),
    rowOf(kPlanarParameterTable[4], &PlanarParams::alpha),
    rowOf(kPlanarParameterTable[5], &PlanarParams::slope),
    rowOf(kPlanarParameterTable[6], &PlanarParams::c),
};
inline constexpr ParameterInfo<SpatialParams> kSpatialParameters[] = {
    rowOf(kSpatialParameterTable[0], &SpatialParams::M),
    rowOf(kSpatialParameterTable[1], &SpatialParams::Mp),
    rowOf(kSpatialParameterTable[2], &SpatialParams::g),
    rowOf(kSpatialParameterTable[3], &SpatialParams::l),
    rowOf(kSpatialParameterTable[4], &SpatialParams::slope),
    rowOf(kSpatialParameterTable[5], &SpatialParams::w),
};

// The planar_ab walker's, from the model's own table (models/planar_ab/planar_ab_model.h), whose
// rows name their member and whose defaults are the record's initialisers.
namespace detail {
constexpr ParameterInfo<PlanarABParams> planarABRow(const ::PlanarABParameter& row) {
  return {row.name, row.member, row.help, row.unit, false};
}
}  // namespace detail
inline constexpr ParameterInfo<PlanarABParams> kPlanarABParameterInfo[] = {
    detail::planarABRow(::kPlanarABParameters[0]), detail::planarABRow(::kPlanarABParameters[1]),
    detail::planarABRow(::kPlanarABParameters[2]), detail::planarABRow(::kPlanarABParameters[3]),
    detail::planarABRow(::kPlanarABParameters[4]), detail::planarABRow(::kPlanarABParameters[5]),
    detail::planarABRow(::kPlanarABParameters[6]),
};
static_assert(std::size(kPlanarABParameterInfo) == ::kPlanarABParameterCount,
              "every row of the planar_ab model's table is read");

namespace detail {
// Each row's default is its record's initialiser, and each table is read whole.
template <class Params, class Row, std::size_t N, std::size_t M>
constexpr bool tableMatches(const ParameterInfo<Params> (&info)[N], const Row (&rows)[M]) {
  const Params defaults{};
  if (N != M) return false;
  for (std::size_t k = 0; k < N; ++k)
    if (defaults.*info[k].member != rows[k].value || info[k].name != rows[k].name) return false;
  return true;
}
}  // namespace detail
static_assert(detail::tableMatches(kPlanarParameters, kPlanarParameterTable),
              "kPlanarParameterTable's defaults differ from PlanarParams' initialisers");
static_assert(detail::tableMatches(kSpatialParameters, kSpatialParameterTable),
              "kSpatialParameterTable's defaults differ from SpatialParams' initialisers");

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
inline constexpr auto kPlanarABNames = detail::namesOf(kPlanarABParameterInfo);
inline constexpr std::size_t kSpatialCount = kSpatialNames.size();
inline constexpr std::size_t kPlanarABCount = kPlanarABNames.size();

// --- the walkers ---------------------------------------------------------------------------------

// Every walker by the name the callers give its kind. A new kind is a row here, its parameter
// table, and a case in each switch over WalkerKind (the compiler names every one that lacks it).
struct WalkerKindInfo {
  const char* name;
  WalkerKind kind;
};
inline constexpr WalkerKindInfo kWalkerKinds[] = {
    {"planar", WalkerKind::Planar},
    {"spatial", WalkerKind::Spatial},
    {"planar_ab", WalkerKind::PlanarAB},
};

// "planar", "spatial" or "planar_ab".
const char* kindName(WalkerKind kind);

// "'planar', 'spatial' or 'planar_ab'".
std::string kindList();

// The kind of this name; false for a name no walker has.
bool findKind(const std::string& name, WalkerKind& kind);

// "unknown walker 'kneed': use 'planar', 'spatial' or 'planar_ab'", the name as `shown` shows it
// ('kneed', (text that is no name), (not text)).
Rejection unknownKind(const std::string& shown);

// The kind a caller names (a short name, as a value), or the rejection that names it.
Rejection readKind(const Value& name, WalkerKind& kind);

// The walker of a record that does not come with its kind (a Python mapping): the kind its
// field `kind` names (`named`, null when it has none), else the one walker whose own parameters
// (those of no other walker) it names, else the first walker of kWalkerKinds; a record that names
// the own parameters of two walkers is refused.
Rejection kindOfRecord(const std::vector<std::string>& fields, const Value* named,
                       WalkerKind& kind);

// "M Mp g L alpha slope c" or "M Mp g l slope w".
std::string parameterList(WalkerKind kind);

// The names of a walker's parameters, in its table's order.
std::vector<const char*> parameterNames(WalkerKind kind);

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
