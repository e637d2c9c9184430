// SPDX-License-Identifier: BSD-3-Clause
// The commands' argument readers of engine/arguments.h: each argument checked in the order of
// the call, with the texts that every binding shows.
#include "arguments.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "cascade.h"

namespace engine::request {

namespace {

// The success value of the readers here: TAVIK_CHECK carries on when the fault it gets back is
// Fault::None, so a default Rejection has to mean acceptance.
const Rejection kAccepted{};

// Takes the message by value and moves it, so the texts that callers build on the spot are not
// copied again.
Rejection rejected(Fault fault, std::string message) { return {fault, std::move(message)}; }

// Evaluates the call once and leaves the enclosing function with its rejection, so the first
// argument at fault decides the message. The enclosing function must itself return a Rejection.
// The do-while form makes it one statement, which lets it stand unbraced after an if, as
// readArguments does for the kind of curve.
#define TAVIK_CHECK(call)                   \
  do {                                      \
    Rejection r_ = (call);                  \
    if (r_.fault != Fault::None) return r_; \
  } while (false)

// Zero or one dimension passes, and two dimensions pass when one of them is 1. An empty array such
// as 0-by-1 passes too, so callers test size() themselves. A three-dimensional array fails even
// when two of its dimensions are 1.
bool isVector(const Array& a) {
  return a.dims.size() <= 1 || (a.dims.size() == 2 && (a.dims[0] == 1 || a.dims[1] == 1));
}

// A short name: one row of 1 to 31 characters that shows what it holds.
bool isName(const Value& v) {
  // Readers also use this test to decide whether a rejection may quote the given text: what fails
  // it is described by a fixed phrase, which keeps long or unprintable input out of the messages.
  return v.kind == Value::Kind::Text && v.plainText && !v.text.empty() && v.text.size() < 32;
}

// The values of a real array, each finite.
Rejection finiteValues(const Array& a, const std::string& what, const std::string& shape) {
  // The type is tested before the values are read, and has its own fault, Fault::Type. An empty
  // array has no value to fail on and is accepted, so a caller that needs elements must check the
  // size first.
  if (!a.real) return rejected(Fault::Type, what + " must be " + shape + " of real doubles");
  for (double v : a.values)
    if (!std::isfinite(v))
      return rejected(Fault::Value, what + " must be finite (it holds a NaN or an infinity)");
  return kAccepted;
}

// A column, row or one-dimensional array of exactly n finite real numbers.
Rejection readVector(const Array& a, std::size_t n, const std::string& what,
                     const std::string& meaning, std::vector<double>& out) {
  const std::string shape = "a vector of " + std::to_string(n) + " elements " + meaning;
  // The shape is checked before the type: a complex array of the wrong length is reported as
  // Fault::Value, one of the right length as Fault::Type. Callers rely on the exact length when
  // they index or copy the result without a further check.
  if (!isVector(a) || a.size() != n) return rejected(Fault::Value, what + " must be " + shape);
  TAVIK_CHECK(finiteValues(a, what, shape));
  out = a.values;
  return kAccepted;
}

const char* const kReducedMeaning =
    "[stance angle; stance rate; swing rate] just after heel strike";

Rejection readReduced(const Argument& a, const std::string& what, Reduced& x) {
  std::vector<double> v;
  // Once this has passed, v holds exactly three elements, which the indexing below needs. On a
  // rejection x keeps its former value.
  TAVIK_CHECK(readVector(a.array, 3, what, kReducedMeaning, v));
  x = {v[0], v[1], v[2]};
  return kAccepted;
}

// Reduced post-impact starts, one per column (Octave: 3-by-n) or per row (Python: (..., 3)).
Rejection readStates(const Argument& arg, const std::string& what, const Host& host,
                     Arguments& out) {
  const Array& a = arg.array;
  const std::string shape =
      host.statesInRows
          ? "an array of shape (..., 3) (at least one start), one post-impact start per row"
          : "a 3-by-n matrix (n >= 1), one post-impact start per column";
  // With starts in rows the dimensions before the last are free: shape (4, 2, 3) has 24 values and
  // gives 8 starts, and shape (3) gives one. With starts in columns exactly two dimensions are
  // needed, so 3-by-4 gives 4 starts while a 1-by-3 row is refused.
  const bool fits = host.statesInRows ? !a.dims.empty() && a.dims.back() == 3 && a.size() > 0
                                      : a.dims.size() == 2 && a.dims[0] == 3 && a.dims[1] > 0;
  if (!fits) return rejected(Fault::Value, what + " must be " + shape);
  TAVIK_CHECK(finiteValues(a, what, shape));
  // Rows come in row-major order and columns in column-major order, so in both layouts the three
  // numbers of one start lie next to each other. That is why the same indexing serves both hosts:
  // start k begins at value 3k.
  out.states.resize(a.size() / 3);
  for (std::size_t k = 0; k < out.states.size(); ++k)
    out.states[k] = {a.values[3 * k], a.values[3 * k + 1], a.values[3 * k + 2]};
  // With starts in rows the last dimension, the 3, is dropped: (4, 2, 3) leaves {4, 2}, and a
  // single start of shape (3) leaves nothing. With starts in columns the dimensions are kept
  // whole, such as {3, n}.
  out.leading.assign(a.dims.begin(), a.dims.end() - (host.statesInRows ? 1 : 0));
  return kAccepted;
}

// [from, to, step] of a parameter, at most 10000 steps.
Rejection readRange(const Argument& arg, std::array<double, 3>& range) {
  const Array& a = arg.array;
  const std::string shape = "[from, to, step]";
  if (a.size() != 3 || !isVector(a)) return rejected(Fault::Value, "the range must be " + shape);
  TAVIK_CHECK(finiteValues(a, "the range", shape));
  // The range is stored before its step is judged, so it may hold rejected numbers when this
  // returns a fault. Distance and step enter by their size, so the step's sign does not matter:
  // [0, 1, 0.00005] would be 20000 steps and is refused, [0.1, 0, 0.01] is 10 and passes. Equal
  // ends pass with a step that is not zero.
  range = {a.values[0], a.values[1], a.values[2]};
  // 10,000 gait solves take about 20 s
  if (range[2] == 0 ||
      (range[0] != range[1] && std::fabs(range[1] - range[0]) / std::fabs(range[2]) > 1e4))
    return rejected(Fault::Value,
                    "the range's step must not be zero, and the range at most 10000 steps");
  return kAccepted;
}

struct ParameterName {
  const char* name;
  Parameter parameter;
};
// The names are matched exactly, upper and lower case included. The rejection in readParameter
// spells the same list by hand, so a new entry has to be added in both places.
const ParameterName kParameters[] = {{"slope", Parameter::Slope},
                                     {"Mp/M", Parameter::MassRatio},
                                     {"L", Parameter::LegLength},
                                     {"c", Parameter::Damping}};

// Searches the table and writes both outputs on a match, leaving them untouched otherwise. The
// name handed back is the table's spelling, which lets readArguments compare two parameters by
// name.
Rejection readParameter(const Argument& arg, Parameter& which, std::string& name) {
  const Value& v = arg.value;
  if (isName(v))
    for (const ParameterName& p : kParameters)
      if (v.text == p.name) {
        which = p.parameter;
        name = p.name;
        return kAccepted;
      }
  // The text is quoted when it is a short name, so that a misspelling can be seen. Longer or
  // unprintable text and values that are not text get a fixed phrase each.
  const std::string shown = isName(v)                     ? "'" + v.text + "'"
                            : v.kind == Value::Kind::Text ? "(text that is no name)"
                                                          : "(not text)";
  return rejected(Fault::Value,
                  "the parameter to vary must be 'slope', 'Mp/M', 'L' or 'c', not " + shown);
}

// The first three names are those of kParameters, but they map to another enumeration, so the two
// tables cannot be merged without changing the outputs that readWalkerParameter fills.
const struct {
  const char* name;
  PlanarABVariable parameter;
} kPlanarABVariables[] = {{"slope", PlanarABVariable::Slope},
                          {"Mp/M", PlanarABVariable::MassRatio},
                          {"L", PlanarABVariable::LegLength},
                          {"a/L", PlanarABVariable::MassPosition}};

// Whether a walker's commands read the planar records' reduced states and parameters (the planar
// walkers'), or the spatial walker's own.
bool planarRecords(WalkerKind kind) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when a walker kind is added. The return after it serves a value outside the enumeration.
  switch (kind) {
    case WalkerKind::Planar:
    case WalkerKind::PlanarAB:
      return true;
    case WalkerKind::Spatial:
      return false;
  }
  return false;
}

// The parameter a command of a planar walker follows: the planar walker's, or the planar_ab
// walker's (where its leg mass sits, a/L, in place of the damping). With `second`, the second
// parameter of a boundary. (The spatial walker's are readSpatialParameter's.)
Rejection readWalkerParameter(const Argument& arg, WalkerKind kind, Arguments& out,
                              bool second = false) {
  // The flag selects the name here and the parameter below, and the two must be chosen alike: a
  // boundary's second parameter must not overwrite the first, as both are still needed when
  // readArguments compares them.
  std::string& name = second ? out.secondName : out.parameterName;
  switch (kind) {
    // The spatial kind is listed to complete the switch. readArguments hands that walker to
    // readSpatialArguments before it reaches a call of this function.
    case WalkerKind::Planar:
    case WalkerKind::Spatial:
      return readParameter(arg, second ? out.second : out.parameter, name);
    case WalkerKind::PlanarAB:
      break;
  }
  const Value& v = arg.value;
  if (isName(v))
    for (const auto& p : kPlanarABVariables)
      if (v.text == p.name) {
        (second ? out.abSecond : out.abParameter) = p.parameter;
        name = p.name;
        return kAccepted;
      }
  const std::string shown = isName(v)                     ? "'" + v.text + "'"
                            : v.kind == Value::Kind::Text ? "(text that is no name)"
                                                          : "(not text)";
  return rejected(Fault::Value,
                  "the parameter of the planar_ab walker to vary must be 'slope', 'Mp/M', 'L' or "
                  "'a/L', not " +
                      shown);
}

// The kind of a curve of bifurcations, by its name (bifurcationText).
Rejection readCurveKind(const Argument& arg, BifurcationKind& kind) {
  const Value& v = arg.value;
  // The list of names for the rejection is built while searching. It is complete exactly when it
  // is needed, since a match returns early and a failed search has passed through the whole array.
  std::string names;
  const std::size_t n = std::size(kBifurcationKinds);
  for (std::size_t i = 0; i < n; ++i) {
    const BifurcationKind k = kBifurcationKinds[i];
    if (v.kind == Value::Kind::Text && v.plainText && v.text == bifurcationText(k)) {
      kind = k;
      return kAccepted;
    }
    // The separator depends on the position: three kinds would read 'A', 'B' or 'C'. Taking the
    // names from bifurcationText keeps the message in step with kBifurcationKinds.
    names += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + "'" + bifurcationText(k) + "'";
  }
  const std::string shown = isName(v)                     ? "'" + v.text + "'"
                            : v.kind == Value::Kind::Text ? "(text that is no name)"
                                                          : "(not text)";
  return rejected(Fault::Value, "the kind of curve must be " + names + ", not " + shown);
}

// Both bounds are included. A NaN fails the comparisons, and an infinity fails against finite
// bounds, so a value that passes can be cast to an integer type wide enough for the bounds.
bool isWhole(const Value& v, double lowest, double highest) {
  return v.kind == Value::Kind::Number && v.number >= lowest && v.number <= highest &&
         v.number == std::floor(v.number);
}

// A whole number from lowest to highest (a logical is none).
Rejection readWhole(const Argument& arg, double lowest, double highest, const std::string& what,
                    int& out) {
  if (!isWhole(arg.value, lowest, highest)) {
    // The bounds are printed without decimals, as in " must be a whole number from 1 to 12". The
    // call is limited to the buffer's size, so very large bounds would be cut short rather than
    // written past its end.
    char range[64];
    std::snprintf(range, sizeof range, " must be a whole number from %.0f to %.0f", lowest,
                  highest);
    return rejected(Fault::Value, what + range);
  }
  // The cast loses nothing because isWhole has passed, provided the caller's highest value fits an
  // int.
  out = static_cast<int>(arg.value.number);
  return kAccepted;
}

// Octave: nsteps or [transient, nsteps], real doubles; Python: nsteps and transient apart.
Rejection readLyapunovSteps(const std::vector<Argument>& args, Arguments& out) {
  // One text serves the failures of type, count and size below, so it is built once at the top.
  // The function takes the whole argument list, with x0 at index 0, because the number of
  // arguments tells which form the steps have.
  const Rejection shape{Fault::Value,
                        "the steps must be nsteps or [transient, nsteps], whole numbers with "
                        "nsteps from 16 to 1e8 and transient from 0 to 1e8"};
  std::vector<double> counts;
  // Two arguments mean that the steps are one array of one or two elements. With more, the numbers
  // after x0 are gathered in their order, so both forms end in the same list.
  if (args.size() == 2) {
    const Array& a = args[1].array;
    if (!a.real || (a.size() != 1 && a.size() != 2)) return shape;
    counts = a.values;
  } else {
    for (std::size_t k = 1; k < args.size(); ++k) {
      if (args[k].value.kind != Value::Kind::Number) return shape;
      counts.push_back(args[k].value.number);
    }
  }
  const bool both = counts.size() == 2;
  // With two counts the transient comes first: [500, 2000] gives a transient of 500 and 2000
  // steps, while 2000 alone gives a transient of 0.
  const double transient = both ? counts[0] : 0, steps = both ? counts[1] : counts[0];
  // The test is written as a negated conjunction so that a NaN, for which the comparisons are
  // false, is refused as well. The limit of 1e8 also keeps the casts below within an int.
  for (const double c : {transient, steps})
    if (!(c >= 0 && c <= 1e8 && c == std::floor(c))) return shape;
  // The lower limit comes from a constant, while the text above spells it as a number, so a change
  // of one calls for a change of the other.
  if (steps < kMinLyapunovSteps) return shape;
  out.transient = static_cast<int>(transient);
  out.steps = static_cast<int>(steps);
  return kAccepted;
}

// --- the spatial walker's ----------------------------------------------------------------------

constexpr std::size_t kFive = kSpatialReduced;

const char* const kSpatialReducedMeaning =
    "[roll; stance angle; roll rate; stance rate; inter-leg rate] just after heel strike";

Rejection readSpatialReduced(const Argument& a, const std::string& what, SpatialReduced& x) {
  std::vector<double> v;
  // The exact length that readVector ensures is what keeps the copy into the fixed-size x within
  // bounds.
  TAVIK_CHECK(readVector(a.array, kFive, what, kSpatialReducedMeaning, v));
  std::copy(v.begin(), v.end(), x.begin());
  return kAccepted;
}

// Spatial post-impact starts, one per column (Octave: 5-by-n) or per row (Python: (..., 5)); the
// shape's text also for numbers that are not real doubles.
Rejection readSpatialStates(const Argument& arg, const std::string& what, const Host& host,
                            Arguments& out) {
  const Array& a = arg.array;
  const std::string shape =
      host.statesInRows
          ? "an array of shape (..., 5) (at least one start), one post-impact start per row"
          : "a 5-by-n matrix (n >= 1), one post-impact start per column";
  const bool fits = host.statesInRows ? !a.dims.empty() && a.dims.back() == kFive && a.size() > 0
                                      : a.dims.size() == 2 && a.dims[0] == kFive && a.dims[1] > 0;
  // The type is tested together with the shape, so numbers that are not real give Fault::Value
  // here, where readStates gives Fault::Type. What is left for finiteValues to refuse is a NaN or
  // an infinity.
  if (!fits || !a.real) return rejected(Fault::Value, what + " must be " + shape);
  TAVIK_CHECK(finiteValues(a, what, shape));
  // As in readStates, the elements of one start are adjacent in both layouts: start k takes the
  // values from 5k to 5k + 4.
  out.spatialStates.resize(a.size() / kFive);
  for (std::size_t k = 0; k < out.spatialStates.size(); ++k)
    std::copy(a.values.begin() + kFive * k, a.values.begin() + kFive * (k + 1),
              out.spatialStates[k].begin());
  out.leading.assign(a.dims.begin(), a.dims.end() - (host.statesInRows ? 1 : 0));
  return kAccepted;
}

struct SpatialParameterName {
  const char* name;
  SpatialParameter parameter;
};
const SpatialParameterName kSpatialParameters[] = {{"w", SpatialParameter::Width},
                                                   {"slope", SpatialParameter::Slope},
                                                   {"Mp/M", SpatialParameter::MassRatio}};

Rejection readSpatialParameter(const Argument& arg, Arguments& out) {
  const Value& v = arg.value;
  // The output is written on a match alone. As in the planar tables, the accepted names are
  // spelled again in the rejection below and have to be kept in step with it.
  if (isName(v))
    for (const SpatialParameterName& p : kSpatialParameters)
      if (v.text == p.name) {
        out.spatialParameter = p.parameter;
        out.parameterName = p.name;
        return kAccepted;
      }
  const std::string shown = isName(v)                     ? "'" + v.text + "'"
                            : v.kind == Value::Kind::Text ? "(text that is no name)"
                                                          : "(not text)";
  return rejected(Fault::Value,
                  "the parameter of the spatial walker to vary must be 'w', 'slope' or 'Mp/M', "
                  "not " +
                      shown);
}

// An empty array of numbers: the weight's default.
bool isDefault(const Array& a) { return a.numeric && a.size() == 0; }

// The weight Q: empty for the identity, its 5 diagonal elements, or the 5-by-5 matrix.
Rejection readWeightQ(const Argument& arg, const Host& host, Matrix5& q) {
  const Rejection shape{Fault::Value,
                        "Q must be a 5-by-5 symmetric positive semidefinite matrix, a vector of "
                        "its 5 diagonal elements, or [] for eye(5)"};
  const Array& a = arg.array;
  // The matrix is cleared first, so the identity and the diagonal form need to write the diagonal
  // only and the other elements stay zero.
  q = Matrix5{};
  if (isDefault(a)) {
    for (std::size_t i = 0; i < kFive; ++i) q[i][i] = 1;
    return kAccepted;
  }
  // The two forms exclude each other, since one has 5 elements and the other 25. The type is
  // tested after the empty default, which has already returned.
  const bool diagonal = isVector(a) && a.size() == kFive;
  const bool matrix = a.dims.size() == 2 && a.dims[0] == kFive && a.dims[1] == kFive;
  if (!a.real || (!diagonal && !matrix)) return shape;
  for (double v : a.values)
    if (!std::isfinite(v))
      return rejected(Fault::Value, "Q must be finite (it holds a NaN or an infinity)");
  for (std::size_t i = 0; i < kFive; ++i) {
    if (diagonal) q[i][i] = a.values[i];
    // The host's memory order decides the index: the element in row 1, column 0 is value 5 when
    // rows are stored one after another, and value 1 when columns are.
    if (matrix)
      for (std::size_t j = 0; j < kFive; ++j)
        q[i][j] = host.statesInRows ? a.values[kFive * i + j] : a.values[kFive * j + i];
  }
  return kAccepted;
}

Rejection readWeightR(const Argument& arg, double& r) {
  if (isDefault(arg.array)) {
    r = 1;
    return kAccepted;
  }
  const Value& v = arg.value;
  // Writing the comparison as not greater than zero refuses a NaN along with zero and negative
  // numbers. An infinity passes that comparison and needs the separate test.
  if (v.kind != Value::Kind::Number || !(v.number > 0) || !std::isfinite(v.number))
    return rejected(Fault::Value, "R must be a positive number, or [] for 1");
  r = v.number;
  return kAccepted;
}

// A controller: the record 'lqr' returns, or any with the fields x, w and K.
Rejection readController(const Argument& arg, SpatialController& c) {
  const Rejection shape{Fault::Value,
                        "the controller must be a 1-by-1 struct with the fields x (the gait, 5 "
                        "elements), w (its hip width) and K (the gain, 5 elements), as 'lqr' "
                        "returns"};
  if (!arg.record || !arg.single) return shape;
  // The pointers lead into the argument's own field values and hold as long as the argument does.
  // They are null for an absent field, so the three are tested together before one is used.
  const Argument *x = arg.field("x"), *w = arg.field("w"), *K = arg.field("K");
  if (x == nullptr || w == nullptr || K == nullptr) return shape;
  // The parts are stored as they are read, so the controller may be partly filled when a later
  // field is refused. It is complete when the function returns acceptance.
  TAVIK_CHECK(readSpatialReduced(*x, "the controller's gait x", c.gait));
  if (w->value.kind != Value::Kind::Number || !std::isfinite(w->value.number))
    return rejected(Fault::Value, "the controller's width w must be a finite real number");
  c.w = w->value.number;
  const Array& gain = K->array;
  // Type, shape and length are settled here with one message, so that a gain holding a NaN or an
  // infinity can get its own explanation below, which points at the design rather than at the
  // input's form.
  if (!gain.real || !isVector(gain) || gain.size() != kFive)
    return rejected(Fault::Value, "the controller's gain K must be a vector of 5 elements");
  for (double v : gain.values)
    if (!std::isfinite(v))
      return rejected(Fault::Value,
                      "the controller's gain K must be finite (the design found no stabilising "
                      "gain)");
  std::copy(gain.values.begin(), gain.values.end(), c.K.begin());
  return kAccepted;
}

// nsteps of a walk: its limit, bounded by MaxSteps when that is given.
Rejection readWalkSteps(const Argument& arg, const Options& options, int& nsteps) {
  // A given MaxSteps replaces the general limit and is not combined with it. With MaxSteps 50,
  // nsteps 50 passes and 51 is refused, and the message shows the 50 that was applied.
  const int limit = options.maxStepsGiven ? options.settings.MaxSteps : kMaxWalkSteps;
  if (!isWhole(arg.value, 1, limit))
    return rejected(Fault::Value, "nsteps must be a whole number from 1 to MaxSteps (" +
                                      std::to_string(limit) + ")");
  nsteps = static_cast<int>(arg.value.number);
  return kAccepted;
}

// Called by readArguments once the number of inputs has been checked and step, walk and control
// have been dealt with. The names are tested one after another, and each branch returns.
Rejection readSpatialArguments(const std::string& command, const std::vector<Argument>& a,
                               const Host& host, Arguments& out) {
  if (command == "map") return readSpatialReduced(a.at(0), "x", out.spatialX);
  if (command == "fixedpoint") {
    // no guess: the engine starts from the planar gait of the same legs
    out.fromPlanar = isDefault(a.at(0).array);
    // spatialX is left unset in this case, so a user of the result has to look at fromPlanar
    // before reading it.
    if (out.fromPlanar) return kAccepted;
    return readSpatialReduced(a.at(0), "x0", out.spatialX);
  }
  if (command == "continue" || command == "continue_gait") {
    TAVIK_CHECK(readSpatialParameter(a.at(0), out));
    TAVIK_CHECK(readRange(a.at(1), out.range));
    return readSpatialReduced(a.at(2), "x0", out.spatialX);
  }
  if (command == "basin") {
    TAVIK_CHECK(readSpatialStates(a.at(0), "the starts X", host, out));
    // a controller walks each start under its feedback, a guess of the gait passively
    out.controlled = a.at(1).record;
    // The kind of the second argument selects the meaning: a record must be a complete controller,
    // anything else must be a vector of 5 elements. A malformed record is therefore refused as a
    // controller and is not tried as a gait.
    if (out.controlled) return readController(a[1], out.controller);
    return readSpatialReduced(a[1], "the gait", out.spatialX);
  }
  if (command == "lqr") {
    // The order of the three reads is the order of the call, which decides the fault reported when
    // several are wrong. Q and R may each be empty and then become the identity and 1.
    TAVIK_CHECK(readSpatialReduced(a.at(0), "x0", out.spatialX));
    TAVIK_CHECK(readWeightQ(a.at(1), host, out.Q));
    return readWeightR(a.at(2), out.R);
  }
  return planarOnly(command);
}

// What the elements of a walker's full state are.
const char* stateText(WalkerKind kind) {
  // These texts name 5, 6 and 4 elements. readState prints them behind the count from stateSize,
  // so the two must agree for each walker.
  switch (kind) {
    case WalkerKind::Planar:
      return "(stance angle, swing angle, their rates, aux rate)";
    case WalkerKind::Spatial:
      return "(roll, stance angle, inter-leg angle, their rates)";
    case WalkerKind::PlanarAB:
      return "(stance angle, swing angle, their rates)";
  }
  return "";
}

Rejection readState(const Argument& arg, WalkerKind kind, State& q) {
  std::vector<double> v;
  TAVIK_CHECK(
      readVector(arg.array, static_cast<std::size_t>(stateSize(kind)), "q", stateText(kind), v));
  // The state is reset before the copy, so elements beyond those the walker uses do not keep
  // values from an earlier content.
  q = State{};
  std::copy(v.begin(), v.end(), q.begin());
  return kAccepted;
}

}  // namespace

const Argument* Argument::field(const std::string& name) const {
  // Names and values are parallel lists, so index k must mean the same field in both. The first
  // match wins, and the pointer returned stays owned by this argument.
  for (std::size_t k = 0; k < fieldNames.size(); ++k)
    if (fieldNames[k] == name) return &fieldValues[k];
  return nullptr;
}

std::size_t Array::size() const {
  // The product starts at 1, so an array without dimensions counts as one element, a scalar. One
  // dimension of zero makes the size 0. The readers index values by this count, so values must
  // hold as many elements as the dimensions say.
  std::size_t n = 1;
  for (std::size_t d : dims) n *= d;
  return n;
}

// Shared by checkWalker, for a command the spatial walker does not take, and by
// readSpatialArguments, for a name that none of its branches reads.
Rejection planarOnly(const std::string& command) {
  return rejected(Fault::Value,
                  "the command '" + command +
                      "' is for the planar walker only (the spatial walker has no gait on level "
                      "ground)");
}

// The status is joined to the text as a C string, so it must not be null.
std::string gaitNotFound(const char* status) {
  return std::string("the period-one gait was not found from the given guess (") + status + ")";
}

std::string ownGaitNotFound(const std::string& lost) {
  return "the period-one gait was not found by continuation from the default walker's (Mp/M 2 "
         "on 3 deg, scaled to the walker's g and L): " +
         lost;
}

Rejection spatialOnly(const std::string& command) {
  return rejected(Fault::Value, "the command '" + command + "' is for the spatial walker only");
}

std::string spatialGaitNotFound(const char* status) {
  return std::string("the spatial gait was not found from the given guess (") + status + ")";
}

Rejection checkWalker(const CommandInfo& command, WalkerKind kind) {
  // The cases narrow from here: acceptance first, then the spatial walker, which leaves a planar
  // kind for the tests below. That kind is refused either because the command is the spatial
  // walker's alone or because it belongs to other walkers, which are then named.
  if (takes(command, kind)) return kAccepted;
  // a command the spatial walker does not take is one of the planar walkers' gaits
  if (!planarRecords(kind)) return planarOnly(command.name);
  if (command.walkers == kSpatialWalker) return spatialOnly(command.name);
  return rejected(Fault::Value, "the command '" + std::string(command.name) + "' is for the " +
                                    walkersText(command.walkers) + " walker only, not " +
                                    kindName(kind));
}

Rejection wrongInputs(const CommandInfo& command) {
  return rejected(Fault::Value, "wrong number of inputs: use " + callForm(command));
}

std::size_t inputsOn(const CommandInfo& command, const Host& host) {
  // Both conditions are needed: a host that passes the steps apart sends one more argument for
  // lyapunov, so a count of 2 becomes 3, while its other commands keep their count.
  const bool apart = host.stepsApart && command.command == Command::Lyapunov;
  return static_cast<std::size_t>(inputCount(command) + (apart ? 1 : 0));
}

// The checks run from the general to the particular: the command's name, the walker, the number of
// inputs, then the arguments in the order of the call. Results are written to out as they are
// read, so after a rejection it may be partly filled and should not be used.
Rejection readArguments(const std::string& command, const std::vector<Argument>& args,
                        WalkerKind kind, const Options& options, const Host& host, Arguments& out) {
  const CommandInfo* info = findCommand(command);
  if (info == nullptr) return rejected(Fault::Value, "unknown command '" + command + "'");
  TAVIK_CHECK(checkWalker(*info, kind));
  // The count is settled before an argument is touched, so the indices used below rest on it and a
  // wrong count is answered with the form of the call.
  if (args.size() != inputsOn(*info, host)) return wrongInputs(*info);
  const auto& a = args;
  const bool planar = planarRecords(kind);
  if (command == "step") return readState(a.at(0), kind, out.state);
  if (command == "walk") {
    TAVIK_CHECK(readState(a.at(0), kind, out.state));
    return readWalkSteps(a.at(1), options, out.nsteps);
  }
  // control is finished inside this block. For the spatial walker lqr passes through it and is
  // read by readSpatialArguments.
  if (command == "lqr" || command == "control") {
    if (planar) return spatialOnly(command);
    if (command == "control") {
      TAVIK_CHECK(readSpatialReduced(a.at(0), "x0", out.spatialX));
      TAVIK_CHECK(readWalkSteps(a.at(1), options, out.nsteps));
      return readController(a.at(2), out.controller);
    }
  }
  // From here on the walker is a planar one, so the branches below may use the three-element
  // readers. The names shared with the spatial walker, such as map and basin, must stay behind
  // this line.
  if (!planar) return readSpatialArguments(command, a, host, out);
  if (command == "map") return readReduced(a.at(0), "x", out.x);
  if (command == "fixedpoint") {
    // no guess: the walker's own gait, followed from the default walker's
    out.ownGait = isDefault(a.at(0).array);
    // x stays unset when the walker's own gait is asked for, so ownGait has to be looked at before
    // x.
    if (out.ownGait) return kAccepted;
    return readReduced(a.at(0), "x0", out.x);
  }
  if (command == "continue" || command == "continue_gait") {
    TAVIK_CHECK(readWalkerParameter(a.at(0), kind, out));
    TAVIK_CHECK(readRange(a.at(1), out.range));
    return readReduced(a.at(2), "x0", out.x);
  }
  if (command == "boundary" || command == "curve") {
    // The flag doubles as an index offset. curve has its kind in front, which moves the arguments
    // shared with boundary by one: the first parameter is at 0 for boundary and 1 for curve, and
    // x0 at 4 and 5.
    const bool curve = command == "curve";
    if (curve) TAVIK_CHECK(readCurveKind(a.at(0), out.curveKind));
    TAVIK_CHECK(readWalkerParameter(a.at(curve + 0), kind, out));
    TAVIK_CHECK(readRange(a.at(curve + 1), out.range));
    TAVIK_CHECK(readWalkerParameter(a.at(curve + 2), kind, out, true));
    TAVIK_CHECK(readRange(a.at(curve + 3), out.secondRange));
    TAVIK_CHECK(readReduced(a.at(curve + 4), "x0", out.x));
    // Comparing names works for both planar walkers, whose parameters are kept in different
    // members of out. It comes last, so faults in the ranges or in x0 are reported first.
    if (out.parameterName == out.secondName)
      return rejected(Fault::Value, "the two parameters of the boundary must differ");
    return kAccepted;
  }
  if (command == "sweep") {
    TAVIK_CHECK(readWalkerParameter(a.at(0), kind, out));
    const Array& values = a.at(1).array;
    const std::string shape = "a vector of parameter values";
    // The size is tested as well because isVector accepts an empty array, and finiteValues would
    // let it pass too.
    if (values.size() == 0 || !isVector(values))
      return rejected(Fault::Value, "the values must be " + shape);
    TAVIK_CHECK(finiteValues(values, "the values", shape));
    out.values = values.values;
    TAVIK_CHECK(readStates(a.at(2), "the starts X0", host, out));
    // With 4 values, 1 or 4 starts are accepted and 2 are refused. The values have to be read
    // before this comparison.
    if (out.states.size() != 1 && out.states.size() != out.values.size())
      return rejected(Fault::Value, "the starts X0 must have one column, or one column per value");
    return kAccepted;
  }
  if (command == "basin") {
    TAVIK_CHECK(readStates(a.at(0), "the starts X", host, out));
    // no gait: the walker's own, as fixedpoint finds it with no guess
    out.ownGait = isDefault(a.at(1).array);
    if (out.ownGait) return kAccepted;
    return readReduced(a.at(1), "the gait", out.x);
  }
  if (command == "periodic") {
    TAVIK_CHECK(readStates(a.at(0), "the guess X0", host, out));
    // The period is read before the number of starts is judged, since the two are compared: with k
    // = 4, a guess of 1 or 4 states passes and one of 2 does not.
    TAVIK_CHECK(readWhole(a.at(1), 1, kMaxGaitPeriod, "the period k", out.period));
    if (out.states.size() != 1 && out.states.size() != static_cast<std::size_t>(out.period))
      return rejected(Fault::Value,
                      "the guess X0 must have one column, or k columns (one state per step)");
    return kAccepted;
  }
  if (command == "cascade") {
    TAVIK_CHECK(readWalkerParameter(a.at(0), kind, out));
    TAVIK_CHECK(readRange(a.at(1), out.range));
    TAVIK_CHECK(readStates(a.at(2), "the gait X0", host, out));
    // readStates has already ensured at least one start, so the upper limit is what remains to be
    // tested. The text writes that limit as a number, which must follow a change of
    // kMaxGaitPeriod.
    if (out.states.size() > kMaxGaitPeriod / 8)
      return rejected(Fault::Value,
                      "the gait X0 must have from 1 to 32 columns (one state per step)");
    TAVIK_CHECK(readWhole(a.at(3), 1, 12, "the number of doublings", out.doublings));
    // readRange accepts equal ends, which the other commands may use, so the cascade refuses them
    // on its own.
    if (out.range[0] == out.range[1])
      return rejected(Fault::Value, "the range of the cascade must not be empty");
    return kAccepted;
  }
  if (command == "lyapunov") {
    TAVIK_CHECK(readReduced(a.at(0), "x0", out.x));
    // The whole list is passed on, because readLyapunovSteps tells the two forms of the steps
    // apart by the number of arguments.
    return readLyapunovSteps(a, out);
  }
  // Reached by a command that findCommand knows but no branch above reads, so a command added to
  // the table needs a branch here too.
  return rejected(Fault::Value, "unknown command '" + command + "'");
}

// --- the terrain command ------------------------------------------------------------------------

namespace {

struct AnalysisInfo {
  const char* name;
  TerrainAnalysis analysis;
  const char* fields;  // the terrain record's fields it reads, gait always among them
};

// The field lists do two jobs: readTerrain prints them in its messages and searches them for each
// given name. They must therefore stay plain names separated by single spaces.
const AnalysisInfo kAnalyses[] = {
    {"walkers", TerrainAnalysis::Walkers, "gait sigma walkers seed first"},
    {"replay", TerrainAnalysis::Replay, "gait sigma seed walker"},
    {"heights", TerrainAnalysis::Heights, "gait dh"},
    {"largest", TerrainAnalysis::Largest, "gait tol scan"},
    {"sensitivity", TerrainAnalysis::Sensitivity, "gait steps"},
    {"markov", TerrainAnalysis::Markov, "gait sigma nodes heights explorers explore_steps seed"},
};
constexpr const char* kAnalysisNames =
    "'walkers', 'replay', 'heights', 'largest', 'sensitivity' or 'markov'";

// Marks a field without a default. A NaN cannot be mistaken for a real default, but it does not
// equal itself, so number() has to recognise it with isnan.
const double kRequired = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargestIndex = 9007199254740992.0;  // 2^53: every whole number below is a double

// The fields of one terrain record.
class TerrainFields {
 public:
  explicit TerrainFields(const FindArgument& find) : find_(find) {}

  // The argument found is thrown away. This is for optional fields whose absence cannot be
  // expressed by a default number, such as the three of scan.
  bool has(const char* name) const {
    Argument a;
    return find_(name, a);
  }

  // A finite real number in [lo, hi]; the default when the field is absent (NaN: required).
  Rejection number(const char* name, double lo, double hi, double byDefault, const char* meaning,
                   double& out) const {
    const std::string what = std::string("terrain.") + name;
    Argument a;
    // An absent field takes its default without a test against the limits, so a caller must pass a
    // default that lies within them.
    if (!find_(name, a)) {
      if (std::isnan(byDefault))
        return rejected(Fault::Value, what + " is missing (" + meaning + ")");
      out = byDefault;
      return kAccepted;
    }
    // A value of another kind is Fault::Type, while a number outside the limits is Fault::Value.
    // Both messages end with the field's meaning.
    if (a.value.kind != Value::Kind::Number)
      return rejected(Fault::Type, what + " must be a real number (" + meaning + ")");
    const double v = a.value.number;
    if (!(std::isfinite(v) && v >= lo && v <= hi)) {
      char range[128];
      std::snprintf(range, sizeof range, " must lie between %g and %g (", lo, hi);
      return rejected(Fault::Value, what + range + meaning + ")");
    }
    out = v;
    return kAccepted;
  }

  Rejection whole(const char* name, double lo, double hi, double byDefault, const char* meaning,
                  double& out) const {
    // The limits are checked first, then the fraction: with limits 1 and 10, 2.5 passes number()
    // and is refused here. By then out has been written, so it may hold the refused number.
    TAVIK_CHECK(number(name, lo, hi, byDefault, meaning, out));
    if (out != std::floor(out))
      return rejected(Fault::Value, std::string("terrain.") + name + " must be a whole number");
    return kAccepted;
  }

  // Reads through a local double, which selects the overload above: for an exact match the
  // compiler prefers the function that is no template, so this does not call itself. The upper
  // limit must fit Integer for the cast to be valid.
  template <class Integer>
  Rejection whole(const char* name, double lo, double hi, double byDefault, const char* meaning,
                  Integer& out) const {
    double v = 0;
    TAVIK_CHECK(whole(name, lo, hi, byDefault, meaning, v));
    out = static_cast<Integer>(v);
    return kAccepted;
  }

  // A vector of lo to hi finite real numbers.
  Rejection vector(const char* name, std::size_t lo, std::size_t hi, const char* meaning,
                   std::vector<double>& out) const {
    const std::string what = std::string("terrain.") + name;
    Argument arg;
    // There is no default for a vector, so an absent field is a fault. Callers with an optional
    // vector ask has() or find first.
    if (!find_(name, arg)) return rejected(Fault::Value, what + " is missing (" + meaning + ")");
    const Array& a = arg.array;
    const std::string shape = what + " must be a vector of " + std::to_string(lo) + " to " +
                              std::to_string(hi) + " real doubles (" + meaning + ")";
    if (!a.real) return rejected(Fault::Type, shape);
    // Both limits are included, and equal limits ask for an exact length, as the 3 and 3 of gait
    // and scan do.
    if (!isVector(a) || a.size() < lo || a.size() > hi) return rejected(Fault::Value, shape);
    for (double x : a.values)
      if (!std::isfinite(x))
        return rejected(Fault::Value, what + " must be finite (it holds a NaN or an infinity)");
    out = a.values;
    return kAccepted;
  }

 private:
  // A reference, not a copy: the function given to the constructor must outlive this object.
  // readTerrain meets this by keeping the object local to the call.
  const FindArgument& find_;
};

const char* const kSigmaMeaning = "standard deviation of the footfall heights, a length like L";

}  // namespace

// Goes from the analysis to the record, the names of its fields, the gait and last the fields of
// that analysis, since each stage depends on the one before. L turns limits and defaults given in
// leg lengths into lengths of this walker.
Rejection readTerrain(const Value& analysis, bool record, const std::vector<std::string>& fields,
                      const FindArgument& find, double L, const Settings& settings,
                      TerrainRequest& out) {
  const AnalysisInfo* info = nullptr;
  for (const AnalysisInfo& a : kAnalyses)
    if (isName(analysis) && analysis.text == a.name) info = &a;
  if (info == nullptr)
    return rejected(Fault::Value, std::string("unknown terrain analysis ") +
                                      (isName(analysis) ? "'" + analysis.text + "'"
                                                        : std::string("(not a name)")) +
                                      ": use " + kAnalysisNames);
  // Cleared once the analysis is known, so nothing from an earlier request remains. With an
  // unknown analysis out keeps its former content.
  out = TerrainRequest{};
  out.analysis = info->analysis;
  out.name = info->name;
  // every field must be one the analysis reads: a misspelt sigma would otherwise walk on a ramp
  if (!record)
    return rejected(Fault::Type, std::string("the terrain must be a 1-by-1 struct; for '") +
                                     info->name + "' its fields are: " + info->fields);
  // The blanks at both ends let the search match a whole name: for 'walkers' the field walker is
  // not found, although it is the beginning of walkers.
  const std::string known = std::string(" ") + info->fields + " ";
  for (const std::string& name : fields)
    if (known.find(" " + name + " ") == std::string::npos)
      return rejected(Fault::Value, "unknown terrain field '" + name + "' for '" + info->name +
                                        "': use " + info->fields);

  const TerrainFields in(find);
  // no gait, or an empty one: the walker's own gait, followed from the default walker's
  Argument given;
  // The order matters: given is looked at only after find has reported the field as present.
  out.ownGait = !find("gait", given) || isDefault(given.array);
  if (!out.ownGait) {
    std::vector<double> guess;
    TAVIK_CHECK(in.vector("gait", 3, 3,
                          "a guess [stance angle; stance rate; swing rate] of the gait", guess));
    out.gait = {guess[0], guess[1], guess[2]};
  }
  // These two are shared by several analyses. sigma has no default and may be anything from 0 to
  // L, while an absent seed becomes 1.
  const auto sigma = [&] { return in.number("sigma", 0, L, kRequired, kSigmaMeaning, out.sigma); };
  const auto seed = [&] { return in.whole("seed", 0, kLargestIndex, 1, "terrain seed", out.seed); };
  switch (info->analysis) {
    case TerrainAnalysis::Walkers:
      TAVIK_CHECK(sigma());
      TAVIK_CHECK(seed());
      TAVIK_CHECK(in.whole("walkers", 1, 1e7, kRequired, "number of walkers", out.walkers));
      return in.whole("first", 1, kLargestIndex, 1, "index of the first walker", out.first);
    case TerrainAnalysis::Replay:
    case TerrainAnalysis::Heights:
      // The two analyses differ in where the heights come from, generated from seed, walker and
      // sigma or given as dh, and then share the limit test below.
      if (info->analysis == TerrainAnalysis::Replay) {
        TAVIK_CHECK(sigma());
        TAVIK_CHECK(seed());
        TAVIK_CHECK(
            in.whole("walker", 1, kLargestIndex, kRequired, "index of the walker", out.walker));
        out.dh = terrainHeights(out.seed, out.walker, out.sigma, settings.MaxSteps);
      } else {
        TAVIK_CHECK(in.vector("dh", 1, static_cast<std::size_t>(settings.MaxSteps),
                              "footfall heights above the stance foot, one per step", out.dh));
      }
      // Generated heights are tested as well, because a limit on sigma does not limit a single
      // height: with sigma equal to L, a height of 1.5 standard deviations is already beyond L.
      for (double h : out.dh)
        if (std::fabs(h) > L)
          return rejected(
              Fault::Value,
              "terrain.dh must be at most L in size (footfall heights, lengths like L)");
      return kAccepted;
    // For L = 2 the tolerance defaults to 2e-6 and may lie between 2e-12 and 0.2.
    case TerrainAnalysis::Largest:
      // heights in metres like sigma and dh; the defaults scale with the walker
      TAVIK_CHECK(in.number("tol", 1e-12 * L, 0.1 * L, 1e-6 * L,
                            "bisection tolerance, a length like L", out.tol));
      {
        // A default-constructed scan supplies the numbers, so the engine's defaults are not
        // repeated here. They are multiplied by L, whereas a scan given in the record is taken as
        // lengths and stays unscaled.
        const SurvivalScan leg;  // the engine's, in leg lengths
        out.scan = {leg.from * L, leg.to * L, leg.step * L};
      }
      if (in.has("scan")) {
        std::vector<double> v;
        TAVIK_CHECK(
            in.vector("scan", 3, 3, "[from to step] of the single steps tried, lengths like L", v));
        out.scan = {v[0], v[1], v[2]};
      }
      return kAccepted;
    case TerrainAnalysis::Sensitivity:
      return in.whole("steps", 1, 100000, 200, "steps of the response summed", out.steps);
    case TerrainAnalysis::Markov: {
      // A reference into out, so the fields are stored in place. The current members serve as the
      // defaults: they are passed by value, so the same member can be both default and output.
      ChainSettings& chain = out.chain;
      // Read directly and not through the shared sigma, as the limits are narrower: zero is
      // excluded and the upper limit is a tenth of L.
      TAVIK_CHECK(in.number("sigma", 1e-9, 0.1 * L, kRequired, kSigmaMeaning, out.sigma));
      TAVIK_CHECK(in.whole("nodes", 8, 1e6, chain.nodes, "mesh nodes wanted", chain.nodes));
      TAVIK_CHECK(
          in.whole("heights", 4, 400, chain.heights, "footfall heights per node", chain.heights));
      TAVIK_CHECK(in.whole("explorers", 1, 1e5, chain.explorers,
                           "walks that find the visited states", chain.explorers));
      TAVIK_CHECK(in.whole("explore_steps", 10, 1e6, chain.exploreSteps,
                           "steps of each explorer's walk at most", chain.exploreSteps));
      TAVIK_CHECK(seed());
      // The seed is read into the request first and then copied, so both hold the same number, 1
      // when the field is absent. The copy must follow the read.
      chain.seed = out.seed;
      return kAccepted;
    }
  }
  // The cases above all return, so this serves a value outside the enumeration and gives the
  // function a result on every path.
  return kAccepted;
}

#undef TAVIK_CHECK

}  // namespace engine::request
