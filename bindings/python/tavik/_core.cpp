// SPDX-License-Identifier: BSD-3-Clause
// tavik._core: the walking engine and the walkers' model functions for Python.
//
// A thin layer: records in (the engine's own PlanarParams, SpatialParams and Settings, bound
// field by field), numpy arrays and dicts out. The walker's parameters and the options are read
// by the engine's own request reader (engine/interface.h), which raises tavik_walk's messages;
// the other inputs have been checked by the pure-Python layer before they arrive here.
//
// The GIL is released for every engine run and every vectorised model evaluation. Batches call
// back on this (the calling) thread: the callback takes the GIL for a moment, runs Python's
// signal handlers (so Ctrl-C raises KeyboardInterrupt) and the caller's progress function, and
// cancels the batch when either raises or the function returns False. The exception is raised
// again once the engine has returned.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "arguments.h"
#include "cascade.h"
#include "commands.h"
#include "engine.h"
#include "interface.h"
#include "planar_ab_model.h"
#include "planar_model.h"
#include "progress.h"
#include "records.h"
#include "runner.h"
#include "spatial_continuation.h"
#include "spatial_control.h"
#include "spatial_gait.h"
#include "spatial_model.h"

namespace py = pybind11;

namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// --- the model functions over rows of states ----------------------------------------------------

::SpatialParams spatialModelParams(const engine::SpatialParams& p) {
  // Braced values go by position, so this order has to match the fields of the model's own
  // SpatialParams, which is a separate type from the engine's record.
  return {p.M, p.Mp, p.g, p.l, p.w};
}

// Applies one model function to every row of an (n, N) array (or to one (N,) state); the
// result has N columns (Out = N) or one value per row (Out = 1).
template <std::size_t N, std::size_t Out, class Evaluate>
py::array mapRows(const DoubleArray& states, const Evaluate& evaluate) {
  // The total size divided by N serves both shapes: a (4, 5) array has 20 numbers and gives 4
  // rows, a single (5,) state gives 1.
  const std::size_t rows = static_cast<std::size_t>(states.size()) / N;
  std::vector<py::ssize_t> shape(states.shape(), states.shape() + states.ndim());
  // With one value a row the state axis disappears: (4, 5) gives a result of shape (4,), and a
  // single (5,) state gives a zero-dimensional array.
  if (Out == 1) shape.pop_back();
  py::array_t<double> result(shape);
  // The raw pointers are taken while the GIL is still held. DoubleArray guarantees C order, so row
  // k starts at in + k * N.
  const double* in = states.data();
  double* out = result.mutable_data();
  {
    // From here to the end of the block evaluate must not touch a Python object; the functions
    // passed below only work on doubles and a captured parameter record.
    py::gil_scoped_release release;
    for (std::size_t k = 0; k < rows; ++k) evaluate(in + k * N, out + k * Out);
  }
  // The result is a py::array_t<double> and the return type its base, py::array. The move hands
  // the reference over without copying the numbers.
  return std::move(result);
}

py::array planarDynamics(const DoubleArray& q, const engine::PlanarParams& params) {
  const ::PlanarParams& p = params;  // the engine's record is the model's
  return mapRows<5, 5>(q, [&p](const double* s, double* out) {
    const PlanarResult r = computePlanarDynamics({s[0], s[1], s[2], s[3], s[4]}, p);
    for (std::size_t i = 0; i < 5; ++i) out[i] = r[i];
  });
}
py::array planarImpact(const DoubleArray& q, const engine::PlanarParams& params) {
  const ::PlanarParams& p = params;  // the engine's record is the model's
  return mapRows<5, 5>(q, [&p](const double* s, double* out) {
    const PlanarResult r = computePlanarImpact({s[0], s[1], s[2], s[3], s[4]}, p);
    for (std::size_t i = 0; i < 5; ++i) out[i] = r[i];
  });
}
py::array planarGuard(const DoubleArray& q, const engine::PlanarParams& params) {
  const ::PlanarParams& p = params;  // the engine's record is the model's
  return mapRows<5, 1>(q, [&p](const double* s, double* out) {
    *out = computePlanarGuard({s[0], s[1], s[2], s[3], s[4]}, p);
  });
}
py::array planarABDynamics(const DoubleArray& q, const engine::PlanarABParams& p) {
  return mapRows<4, 4>(q, [&p](const double* s, double* out) {
    const PlanarABResult r = computePlanarABDynamics({s[0], s[1], s[2], s[3]}, p);
    for (std::size_t i = 0; i < 4; ++i) out[i] = r[i];
  });
}
py::array planarABImpact(const DoubleArray& q, const engine::PlanarABParams& p) {
  return mapRows<4, 4>(q, [&p](const double* s, double* out) {
    const PlanarABResult r = computePlanarABImpact({s[0], s[1], s[2], s[3]}, p);
    for (std::size_t i = 0; i < 4; ++i) out[i] = r[i];
  });
}
py::array planarABGuard(const DoubleArray& q, const engine::PlanarABParams& p) {
  return mapRows<4, 1>(q, [&p](const double* s, double* out) {
    *out = computePlanarABGuard({s[0], s[1], s[2], s[3]}, p);
  });
}
py::array spatialDynamics(const DoubleArray& q, const engine::SpatialParams& params) {
  const ::SpatialParams p = spatialModelParams(params);
  return mapRows<6, 6>(q, [&p](const double* s, double* out) {
    const SpatialResult r = computeSpatialDynamics({s[0], s[1], s[2], s[3], s[4], s[5]}, p);
    for (std::size_t i = 0; i < 6; ++i) out[i] = r[i];
  });
}
py::array spatialImpact(const DoubleArray& q, const engine::SpatialParams& params) {
  const ::SpatialParams p = spatialModelParams(params);
  return mapRows<6, 6>(q, [&p](const double* s, double* out) {
    const SpatialResult r = computeSpatialImpact({s[0], s[1], s[2], s[3], s[4], s[5]}, p);
    for (std::size_t i = 0; i < 6; ++i) out[i] = r[i];
  });
}
py::array spatialGuard(const DoubleArray& q, const engine::SpatialParams& params) {
  const ::SpatialParams p = spatialModelParams(params);
  return mapRows<6, 1>(q, [&p](const double* s, double* out) {
    *out = computeSpatialGuard({s[0], s[1], s[2], s[3], s[4], s[5]}, p);
  });
}

// --- conversions --------------------------------------------------------------------------------

engine::Walker makeWalker(const py::object& params) {
  if (py::isinstance<engine::SpatialParams>(params))
    return engine::Walker(params.cast<engine::SpatialParams>());
  if (py::isinstance<engine::PlanarABParams>(params))
    return engine::Walker(params.cast<engine::PlanarABParams>());
  return engine::Walker(params.cast<engine::PlanarParams>());
}

engine::State toState(const DoubleArray& v) {
  // Starts from zeros and copies no more than fits: numbers missing at the end stay zero, surplus
  // ones are ignored. A five-number planar state and a six-number spatial one can use the same
  // type this way.
  engine::State q{};
  const double* d = v.data();
  for (std::size_t i = 0; i < static_cast<std::size_t>(v.size()) && i < q.size(); ++i) q[i] = d[i];
  return q;
}

py::array_t<double> vector(const double* values, std::size_t n) {
  // The values are copied into memory that numpy owns, so a caller may pass a pointer into a local
  // result or a temporary.
  py::array_t<double> a(static_cast<py::ssize_t>(n));
  std::copy(values, values + n, a.mutable_data());
  return a;
}

py::array_t<double> matrix3(const engine::Matrix3& m) {
  py::array_t<double> a({3, 3});
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) a.mutable_at(row, col) = m[row][col];
  return a;
}

py::array_t<std::complex<double>> eigenvalues(const std::array<std::complex<double>, 3>& e) {
  py::array_t<std::complex<double>> a(3);
  for (int k = 0; k < 3; ++k) a.mutable_at(k) = e[k];
  return a;
}

py::array_t<double> reducedRows(const std::vector<engine::Reduced>& states) {
  // An empty list gives shape (0, 3), so code above can still index the columns.
  py::array_t<double> a({states.size(), std::size_t{3}});
  for (std::size_t k = 0; k < states.size(); ++k)
    for (std::size_t i = 0; i < 3; ++i) a.mutable_at(k, i) = states[k][i];
  return a;
}

// A Record of engine/records.h: the keys of a dict (states as rows, matrices as a list).
class DictRecord {
 public:
  explicit DictRecord(py::dict& d) : d_(d) {}
  void logical(const char* name, bool v) { d_[name] = v; }
  void number(const char* name, double v) { d_[name] = v; }
  void count(const char* name, double v) { d_[name] = static_cast<long long>(v); }
  void text(const char* name, const char* v) { d_[name] = v; }
  void column(const char* name, const double* v, std::size_t n) { d_[name] = vector(v, n); }
  void row(const char* name, const std::vector<double>& v) {
    d_[name] = vector(v.data(), v.size());
  }
  void labels(const char* name, const std::vector<const char*>& v) { texts(name, v); }
  void labelSeries(const char* name, const std::vector<std::vector<const char*>>& v) {
    py::list l;
    for (const auto& column : v) {
      py::list c;
      for (const char* t : column) c.append(t);
      l.append(c);
    }
    d_[name] = l;
  }
  void matrix(const char* name, const double* rows, std::size_t m, std::size_t n) {
    py::array_t<double> a({m, n});
    std::copy(rows, rows + m * n, a.mutable_data());
    d_[name] = a;
  }
  void complexColumn(const char* name, const std::complex<double>* v, std::size_t n) {
    py::array_t<std::complex<double>> a(static_cast<py::ssize_t>(n));
    std::copy(v, v + n, a.mutable_data());
    d_[name] = a;
  }
  // one set of n per row: (count, n)
  void complexSeries(const char* name, const std::vector<const std::complex<double>*>& x,
                     std::size_t n) {
    py::array_t<std::complex<double>> a({x.size(), n});
    for (std::size_t k = 0; k < x.size(); ++k) std::copy(x[k], x[k] + n, a.mutable_data() + k * n);
    d_[name] = a;
  }
  template <class Write, class Result>
  void record(const char* name, const Write& write, const Result& r) {
    py::dict d;
    DictRecord nested(d);
    write(r, nested);
    d_[name] = d;
  }
  template <class Write, class Result>
  void records(const char* name, const Write& write, const std::vector<const Result*>& list) {
    py::list l;
    for (const Result* r : list) {
      py::dict d;
      DictRecord nested(d);
      write(*r, nested);
      l.append(d);
    }
    d_[name] = l;
  }
  void texts(const char* name, const std::vector<const char*>& v) {
    py::list l;
    for (const char* t : v) l.append(t);
    d_[name] = l;
  }
  void flags(const char* name, const std::vector<bool>& v) {
    py::array_t<bool> a(static_cast<py::ssize_t>(v.size()));
    for (std::size_t k = 0; k < v.size(); ++k) a.mutable_at(k) = v[k];
    d_[name] = a;
  }
  // one state per row: (steps, n)
  void series(const char* name, const std::vector<const double*>& x, std::size_t n) {
    py::array_t<double> a({x.size(), n});
    for (std::size_t k = 0; k < x.size(); ++k) std::copy(x[k], x[k] + n, a.mutable_data() + k * n);
    d_[name] = a;
  }
  void states(const char* name, const std::vector<engine::Reduced>& x) {
    d_[name] = reducedRows(x);
  }
  void matrix3(const char* name, const engine::Matrix3& m) { d_[name] = ::matrix3(m); }
  void matrices(const char* name, const std::vector<engine::Matrix3>& list) {
    py::list l;
    for (const engine::Matrix3& m : list) l.append(::matrix3(m));
    d_[name] = l;
  }
  void eigenvalues(const char* name, const std::array<std::complex<double>, 3>& e) {
    d_[name] = ::eigenvalues(e);
  }
  void stats(const char* name, const engine::SolverStats& s);

 private:
  py::dict& d_;
};

py::dict stats(const engine::SolverStats& s) {
  py::dict d;
  DictRecord r(d);
  engine::records::stats(s, r);
  return d;
}

void DictRecord::stats(const char* name, const engine::SolverStats& s) { d_[name] = ::stats(s); }

// A result's fields (engine/records.h), with the engine's status under "status" for the layer
// above (which tells a rejected input from an outcome by it).
template <class Result, class Write>
py::dict record(const Result& result, const Write& write) {
  // Write fills the keys through the record first and the status goes in last, so the engine's
  // status text stands even if write used the same key. Result needs no more than a status member.
  py::dict d;
  DictRecord r(d);
  write(result, r);
  d["status"] = engine::statusText(result.status);
  return d;
}

// --- interruption -------------------------------------------------------------------------------

// How often a walk looks for Ctrl-C, in seconds (the engine calls back as often in its batches,
// continuations and Newton searches).
constexpr double kCheckInterval = 0.1;

// The engine's Progress callback for Python: runs with the GIL taken for the moment of the call.
// The first exception (KeyboardInterrupt from a signal handler, or one the progress function
// raised) is kept and the run cancelled; raise() re-raises it once the engine has returned.
class Interruption {
 public:
  // Passing None leaves only the look for signals: a run without a progress function can still be
  // stopped with Ctrl-C.
  explicit Interruption(py::object progress) : progress_(std::move(progress)) {}

  bool operator()(std::size_t done, std::size_t total) {
    // After the first exception further calls return at once, without the GIL and without running
    // Python code again, so the first error is kept and not replaced by a later one.
    if (error_) return false;
    // The engine calls this with the GIL released, and both the signal check and the progress
    // function need it. It is given back when the call returns, after the answer object has been
    // destroyed.
    py::gil_scoped_acquire acquire;
    if (PyErr_CheckSignals() != 0) {
      // PyErr_CheckSignals leaves the exception set in the interpreter. The default constructor of
      // error_already_set fetches it into error_ and clears the indicator, so no error is pending
      // while the engine winds down.
      error_.emplace();
      return false;
    }
    if (progress_.is_none()) return true;
    try {
      const py::object answer = progress_(done, total);
      // Only the bool False cancels. A function that returns nothing gives None and the run goes
      // on, and so does one that returns 0.
      return !(py::isinstance<py::bool_>(answer) && !answer.cast<bool>());
    } catch (py::error_already_set& e) {
      // The exception must not travel through the engine's own code, so it is kept here and the
      // false answer stops the run.
      error_.emplace(std::move(e));
      return false;
    }
  }

  // A walk asks after every step; the clock limits the look to every kCheckInterval seconds.
  bool due() {
    // With steps of 0.01 s about one call in ten returns true. The clock starts when the object is
    // made, so a walk shorter than the interval never takes the GIL.
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - last_).count() < kCheckInterval) return false;
    last_ = now;
    return true;
  }

  // Call it with the GIL held, after the block that released it has closed. It does nothing if no
  // exception was kept. After a cancel by False it does nothing either, so the caller goes on and
  // returns the partial result.
  void raise() {
    if (error_) {
      // The error is moved out and the slot emptied before the throw, so it is raised once and the
      // object holds no Python error while the stack unwinds.
      py::error_already_set e = std::move(*error_);
      error_.reset();
      throw e;
    }
  }

 private:
  // A reference to a Python object, so an Interruption has to be made and destroyed with the GIL
  // held. The commands below therefore declare it before the block that releases the GIL.
  py::object progress_;
  std::optional<py::error_already_set> error_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// --- the request: options and parameters, read by the engine's one reader ----------------------

namespace request = engine::request;

// Python's keywords: a bool is no number, snake_case names are accepted, no SaveTo, no progress
// lines unless asked for; a command's states are rows.
constexpr request::Host kPython{false, true, false, false, true, true};

[[noreturn]] void raise(const request::Rejection& r) {
  // Wrong types become TypeError and other faults ValueError. Callers test for Fault::None first,
  // because this function throws whatever it is given.
  if (r.fault == request::Fault::Type) throw py::type_error(r.message);
  throw py::value_error(r.message);
}

// A value as the Python layer classified it: (kind, number, text), kind 0 number, 1 bool,
// 2 text, 3 anything else.
request::Value toValue(const py::tuple& t) {
  request::Value v;
  // The number is cast straight to the enum, so the order of Value::Kind and the codes of the
  // Python layer have to stay the same.
  v.kind = static_cast<request::Value::Kind>(t[0].cast<int>());
  v.number = t[1].cast<double>();
  v.text = t[2].cast<std::string>();
  // A Python string can hold a NUL character, at which a C string would end early. The flag lets
  // the reader tell such text from plain text.
  v.plainText = v.text.find('\0') == std::string::npos;
  return v;
}

// An argument as the Python layer hands it: (its value classified as for toValue, the object);
// the object read as numpy reads it (np.asarray), real when its elements are integers or floats.
request::Argument toArgument(const py::handle& given) {
  const py::tuple pair = py::reinterpret_borrow<py::tuple>(given);
  request::Argument arg;
  arg.value = toValue(pair[0].cast<py::tuple>());
  // kept for the life of the process: released, never destroyed after the interpreter ends
  static const py::handle asarray =
      py::object(py::module_::import("numpy").attr("asarray")).release();
  // Lists, scalars and arrays all go through np.asarray. A plain number becomes a zero-dimensional
  // array, for which the loop below adds no dimensions.
  const py::array a = asarray(pair[1]);
  for (py::ssize_t k = 0; k < a.ndim(); ++k)
    arg.array.dims.push_back(static_cast<std::size_t>(a.shape(k)));
  // numpy's kind letters: i and u are integers, f floats, c complex. Bools (b), strings and object
  // arrays match none of them, so both flags stay false.
  const char kind = a.dtype().kind();
  arg.array.real = kind == 'i' || kind == 'u' || kind == 'f';
  arg.array.numeric = arg.array.real || kind == 'c';
  if (arg.array.real) {
    // Converted to doubles in C order, so the values lie row after row whatever the layout of the
    // given array; a (2, 3) array gives its first row as values 0 to 2.
    const DoubleArray values = DoubleArray::ensure(a);
    arg.array.values.assign(values.data(), values.data() + values.size());
  }
  // a record (a mapping, a result object): {name: (value, object, fields)} of its fields
  if (pair.size() > 2 && !pair[2].is_none()) {
    // Names and values are pushed in step, so entry k of both lists belongs to one field. The call
    // recurses, so a field may itself be a record.
    arg.record = arg.single = true;
    for (const auto& [name, field] : pair[2].cast<py::dict>()) {
      arg.fieldNames.push_back(name.cast<std::string>());
      arg.fieldValues.push_back(toArgument(field));
    }
  }
  return arg;
}

// The walker of a kind's name, by the engine's table of walkers; ValueError with tavik_walk's
// text for a name no walker has.
engine::WalkerKind walkerKind(const std::string& kind) {
  request::Value name;
  name.kind = request::Value::Kind::Text;
  name.text = kind;
  name.plainText = kind.find('\0') == std::string::npos;
  engine::WalkerKind k = engine::WalkerKind::Planar;
  const request::Rejection r = request::readKind(name, k);
  if (r.fault != request::Fault::None) raise(r);
  return k;
}

// The kind of a mapping of parameters: by its key 'kind' (a value as for toValue), else by the
// parameters it names (engine/interface.h, kindOfRecord).
std::string kindOf(const std::vector<std::string>& names, const std::optional<py::tuple>& named) {
  request::Value value;
  if (named) value = toValue(*named);
  engine::WalkerKind k = engine::WalkerKind::Planar;
  const request::Rejection r = request::kindOfRecord(names, named ? &value : nullptr, k);
  if (r.fault != request::Fault::None) raise(r);
  return request::kindName(k);
}

const request::CommandInfo& command(const std::string& name) {
  const request::CommandInfo* c = request::findCommand(name);
  if (c == nullptr) raise({request::Fault::Value, "unknown command '" + name + "'"});
  return *c;
}

// The command table (engine/commands.h), one dict each, as tavik_walk('commands') gives it.
py::list commandTable() {
  py::list table;
  for (const request::CommandInfo& c : request::kCommands) {
    py::dict d;
    d["name"] = c.name;
    d["inputs"] = c.inputs;
    d["count"] = request::inputCount(c);
    d["walkers"] = request::walkersText(c.walkers);
    d["form"] = request::callForm(c);
    d["help"] = c.help;
    d["listed"] = c.listed;
    d["phrase"] = c.phrase != nullptr ? c.phrase : c.name;
    table.append(d);
  }
  return table;
}

// A command's inputs after the walker, [(value, object)], read by the engine's argument reader
// (engine/arguments.h) as tavik_walk reads them: a dict of what the command takes, or
// TypeError/ValueError with tavik_walk's text.
py::dict readArguments(const std::string& command, const std::string& kind, const py::list& given,
                       const engine::Settings& settings, bool maxStepsGiven) {
  // The arguments are converted in the order given, since the engine's reader tells them apart by
  // position.
  std::vector<request::Argument> args;
  args.reserve(given.size());
  for (const py::handle& g : given) args.push_back(toArgument(g));
  request::Options options;
  options.settings = settings;
  // Settings hold a value for MaxSteps whether or not the user gave one, so the flag has to be
  // passed separately.
  options.maxStepsGiven = maxStepsGiven;
  request::Arguments a;
  const request::Rejection r =
      request::readArguments(command, args, walkerKind(kind), options, kPython, a);
  // Nothing is taken from a before this test; a rejected command leaves by exception.
  if (r.fault != request::Fault::None) raise(r);
  // The state is cut to the length that belongs to this kind of walker, so the array has no
  // padding at its end.
  const std::size_t n = static_cast<std::size_t>(engine::stateSize(walkerKind(kind)));
  py::dict d;
  // The same keys are set whatever the command, so those the command does not use hold what the
  // reader left there. The caller has to pick the ones that belong to its command.
  d["state"] = vector(a.state.data(), n);
  d["nsteps"] = a.nsteps;
  d["x"] = vector(a.x.data(), 3);
  d["parameter"] = a.parameter;
  d["parameter_name"] = a.parameterName;
  d["second"] = a.second;
  d["second_name"] = a.secondName;
  d["range"] = py::make_tuple(a.range[0], a.range[1], a.range[2]);
  d["second_range"] = py::make_tuple(a.secondRange[0], a.secondRange[1], a.secondRange[2]);
  d["values"] = vector(a.values.data(), a.values.size());
  d["states"] = reducedRows(a.states);
  py::tuple leading(a.leading.size());
  for (std::size_t k = 0; k < a.leading.size(); ++k) leading[k] = a.leading[k];
  d["leading"] = leading;
  d["period"] = a.period;
  d["doublings"] = a.doublings;
  d["transient"] = a.transient;
  d["steps"] = a.steps;
  d["spatial_x"] = vector(a.spatialX.data(), engine::kSpatialReduced);
  // One row per state, and shape (0, kSpatialReduced) when the command has none.
  py::array_t<double> rows({a.spatialStates.size(), std::size_t{engine::kSpatialReduced}});
  for (std::size_t k = 0; k < a.spatialStates.size(); ++k)
    for (int i = 0; i < engine::kSpatialReduced; ++i) rows.mutable_at(k, i) = a.spatialStates[k][i];
  d["spatial_states"] = rows;
  d["spatial_parameter"] = a.spatialParameter;
  py::list q;
  // Q goes out as a list of rows, each a list of floats, which spatialLqr can take back as its
  // matrix argument.
  for (const auto& row : a.Q) q.append(py::cast(std::vector<double>(row.begin(), row.end())));
  d["Q"] = q;
  d["R"] = a.R;
  d["controlled"] = a.controlled;
  const engine::SpatialController& c = a.controller;
  // The tuple's order, gait, w, K, is the order in which spatialControlledWalk and spatialBasin
  // take the controller.
  d["controller"] = py::make_tuple(std::vector<double>(c.gait.begin(), c.gait.end()), c.w,
                                   std::vector<double>(c.K.begin(), c.K.end()));
  return d;
}

// A result's record (engine/records.h) as a dict, with the engine's status under "status" (the
// sink of engine/runner.h's run()).
struct DictSink {
  static constexpr bool kPoints = true;        // a continuation's gait at each point too
  static constexpr bool kUnwalkedNaN = false;  // a stopped basin's cells never walked: undecided
  py::dict result;
  template <class Write, class Result>
  void write(const Write& write, const Result& r) {
    DictRecord record(result);
    write(r, record);
    result["status"] = engine::statusText(r.status);
  }
};

// A command of the engine's runner (engine/runner.h) in one call: its inputs after the walker
// [(value, object)] read as tavik_walk reads them, the engine run without the GIL (Ctrl-C
// looked for about every kCheckInterval seconds), the result's record; TypeError/ValueError with
// tavik_walk's text for a rejected input.
py::dict run(const std::string& name, const py::object& params, const engine::Settings& settings,
             bool maxStepsGiven, const py::list& given, py::object progress, bool jacobian,
             const std::vector<std::string>& units) {
  const request::CommandInfo& info = command(name);
  engine::Walker walker = makeWalker(params);
  std::vector<request::Argument> args;
  args.reserve(given.size());
  for (const py::handle& g : given) args.push_back(toArgument(g));
  request::Options options;
  options.settings = settings;
  options.maxStepsGiven = maxStepsGiven;
  options.jacobian = jacobian;
  // the progress function reports the phases of `units` (every phase when empty); the others
  // only look for Ctrl-C
  Interruption interruption(std::move(progress)), signals{py::none()};
  request::RunHooks hooks;
  hooks.progress = [&](const char*, const char* unit, bool often) -> engine::Progress {
    const bool reported =
        units.empty() || std::find(units.begin(), units.end(), unit) != units.end();
    Interruption& watch = reported ? interruption : signals;
    if (often)
      return [&watch](std::size_t done, std::size_t total) {
        return !watch.due() || watch(done, total);
      };
    return std::ref(watch);
  };
  hooks.outside = [](const std::function<void()>& work) {
    py::gil_scoped_release release;
    work();
  };
  DictSink sink;
  const request::Rejection r = request::run(info, walker, options, args, kPython, hooks, sink);
  signals.raise();
  interruption.raise();
  if (r.fault != request::Fault::None) raise(r);
  return sink.result;
}

// (settings, progress) from [(name, value)], or TypeError/ValueError with tavik_walk's text.
py::tuple readOptions(const std::vector<std::pair<std::string, py::tuple>>& given) {
  // The items keep the order in which they were given, so the reader sees repeated or conflicting
  // options as the caller wrote them.
  std::vector<request::Item> items;
  items.reserve(given.size());
  for (const auto& [name, value] : given) items.push_back({name, toValue(value)});
  request::Options options;
  const request::Rejection r = request::readOptions(items, kPython, options);
  if (r.fault != request::Fault::None) raise(r);
  // Progress is returned beside the settings because it is a matter for the host and not a field
  // of the engine's record.
  return py::make_tuple(options.settings, options.progress);
}

// The engine's record of the walker from {name: value}; with `angles`, a slope or alpha beyond
// 30 degrees is refused as tavik_walk refuses it.
py::object readWalker(const std::string& kind, const py::dict& given, bool angles) {
  const engine::WalkerKind k = walkerKind(kind);
  engine::Walker walker;
  request::Rejection r = request::readWalker(
      k,
      [&given](const char* name, request::Value& value) {
        if (!given.contains(name)) return false;
        value = toValue(given[name].cast<py::tuple>());
        return true;
      },
      walker);
  if (r.fault == request::Fault::None && angles) r = request::checkAngles(walker);
  if (r.fault != request::Fault::None) raise(r);
  return std::visit([](const auto& params) { return py::cast(params); }, walker.record);
}

// The table of options, one dict each (as tavik_walk('options') gives it in Octave).
py::list optionTable() {
  const char* kinds[] = {"real", "whole", "switch", "path", "library", "logical"};
  const engine::Settings defaults;
  py::list table;
  for (const request::OptionInfo& o : request::kOptions) {
    py::dict d;
    d["name"] = o.name;
    d["kind"] = kinds[static_cast<int>(o.kind)];
    if (o.get == nullptr)
      d["default"] = o.kind == request::OptionKind::Switch ? py::object(py::bool_(kPython.progress))
                                                           : py::object(py::none());
    else if (o.kind == request::OptionKind::Whole)
      d["default"] = static_cast<long long>(o.get(defaults));
    else if (o.kind == request::OptionKind::Logical)
      d["default"] = o.get(defaults) != 0;
    else
      d["default"] = o.get(defaults);
    d["range"] = o.kind == request::OptionKind::Whole
                     ? py::object(py::make_tuple(o.lowest, o.highest))
                     : py::object(py::none());
    d["python"] = o.kind != request::OptionKind::Path;
    d["help"] = o.help;
    table.append(d);
  }
  return table;
}

// The walker's parameters: (name, default, help) each, the default the engine record's.
template <class Params, std::size_t N>
py::tuple parameterTable(const request::ParameterInfo<Params> (&table)[N]) {
  const Params defaults;
  py::tuple t(N);
  for (std::size_t k = 0; k < N; ++k)
    t[k] = py::make_tuple(table[k].name, defaults.*table[k].member, request::helpOf(table[k]));
  return t;
}

// The engine's record: made with every default or from all the values in the table's order.
template <class Params, std::size_t N>
void bindParameters(py::class_<Params>& cls, const request::ParameterInfo<Params> (&table)[N]) {
  cls.def(py::init<>());
  // The table is captured by reference and read whenever Python makes a record, long after this
  // function has returned. It therefore has to be an object that lives as long as the module.
  cls.def(py::init([&table](py::args values) {
    // The values carry no names, so their count is the only thing checked here; two values in the
    // wrong order would pass unnoticed.
    if (values.size() != N) throw py::type_error("expected every parameter, in order");
    Params p;
    for (std::size_t k = 0; k < N; ++k) p.*table[k].member = values[k].cast<double>();
    return p;
  }));
  // Readable and writable under the table's name, so a parameter added to the table appears in
  // Python without a change here.
  for (const auto& info : table) cls.def_readwrite(info.name, info.member);
}

py::tuple names(const char* const* list, std::size_t n) {
  py::tuple t(n);
  for (std::size_t k = 0; k < n; ++k) t[k] = list[k];
  return t;
}

// --- the engine's commands ----------------------------------------------------------------------

std::string checkInput(const py::object& params, const engine::Settings& settings) {
  const engine::Walker walker = makeWalker(params);
  // Starts as an empty text, so that detail is valid to return even if the engine sets none. An
  // empty result means accepted, and anything else is the complaint.
  const char* detail = "";
  if (engine::checkInput(walker, settings, detail) == engine::Status::Ok) return "";
  return detail;
}

// A step: its record (engine/records.h, a failed step's undefined numbers NaN), with the engine's
// status for the layer above (tavik.swing's samples).
py::dict step(const py::object& params, const DoubleArray& q, const engine::Settings& settings) {
  engine::Walker walker = makeWalker(params);
  const engine::State start = toState(q);
  engine::StepResult s;
  {
    py::gil_scoped_release release;
    s = engine::step(walker, start, settings);
  }
  const std::size_t n = static_cast<std::size_t>(q.size());
  return record(s,
                [n](const engine::StepResult& r, auto& out) { engine::records::step(r, n, out); });
}

// --- the road to chaos: period-k gaits, the cascade, Lyapunov exponents ------------------------

// --- the spatial walker's gait on a ramp: its step map and symmetric gait ----------------------

// --- the engine alone, for make bench --------------------------------------------------------
// Built only into the benchmarks' module (make python-bench, -DTAVIK_BENCH_HELPERS), not into
// the one users import.
#ifdef TAVIK_BENCH_HELPERS

// Seconds per engine::step over `repeats` steps from q, timed in C++: what tavik.step costs
// without Python.
double benchStep(const py::object& params, const DoubleArray& q, const engine::Settings& settings,
                 int repeats) {
  const engine::Walker walker = makeWalker(params);
  const engine::State start = toState(q);
  // Released until the function returns, with no inner block: what follows uses only C++ values,
  // and the double is converted after the GIL is back.
  py::gil_scoped_release release;
  double sink = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (int k = 0; k < repeats; ++k) {
    // A fresh copy for each repeat, since a step may change its walker. Every repeat thus times
    // the same step, and the small cost of the copy is part of the figure.
    engine::Walker w = walker;
    sink += engine::step(w, start, settings).period;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // The comparison uses sink, so the compiler cannot drop the loop as having no effect. In
  // practice the result is the elapsed time divided by the number of repeats.
  return sink == 12345.678 ? 0 : seconds / repeats;
}

// Seconds for one pass of computePlanarDynamics over the rows, into a buffer made beforehand:
// the C++ loop that the vectorised tavik.planar.dynamics is measured against.
double benchPlanarRows(const DoubleArray& q, const engine::PlanarParams& params) {
  const ::PlanarParams& p = params;  // the engine's record is the model's
  const std::size_t rows = static_cast<std::size_t>(q.size()) / 5;
  // Made before the clock starts, so the allocation is not timed.
  std::vector<double> out(rows * 5);
  const double* in = q.data();
  py::gil_scoped_release release;
  const auto begin = std::chrono::steady_clock::now();
  for (std::size_t k = 0; k < rows; ++k) {
    const double* s = in + 5 * k;
    const PlanarResult r = computePlanarDynamics({s[0], s[1], s[2], s[3], s[4]}, p);
    std::copy(r.begin(), r.end(), out.begin() + 5 * k);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // Reads one element from the middle of the buffer so that the writes count as used and the loop
  // is kept.
  return out[rows * 5 / 2] == 12345.678 ? 0 : seconds;
}
#endif  // TAVIK_BENCH_HELPERS

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The walking engine and the walkers' model functions (use the tavik package).";

  // the engine's records of the walkers, a property for every parameter of the table
  py::class_<engine::PlanarParams> planarParams(m, "PlanarParams");
  bindParameters(planarParams, request::kPlanarParameters);
  py::class_<engine::SpatialParams> spatialParams(m, "SpatialParams");
  bindParameters(spatialParams, request::kSpatialParameters);
  py::class_<engine::PlanarABParams> planarABParams(m, "PlanarABParams");
  bindParameters(planarABParams, request::kPlanarABParameterInfo);

  // every setting of the option table, a float or (whole numbers) an int
  py::class_<engine::Settings> settings(m, "Settings");
  settings.def(py::init<>()).def("copy", [](const engine::Settings& s) { return s; });
  for (const request::OptionInfo& o : request::kOptions) {
    if (o.get == nullptr) continue;
    const bool whole = o.kind == request::OptionKind::Whole;
    const bool logical = o.kind == request::OptionKind::Logical;
    settings.def_property(
        o.name,
        [get = o.get, whole, logical](const engine::Settings& s) -> py::object {
          if (whole) return py::int_(static_cast<long long>(get(s)));
          if (logical) return py::bool_(get(s) != 0);
          return py::float_(get(s));
        },
        [set = o.set](engine::Settings& s, double v) { set(s, v); });
  }

  py::enum_<engine::Parameter>(m, "Parameter")
      .value("slope", engine::Parameter::Slope)
      .value("mass_ratio", engine::Parameter::MassRatio)
      .value("leg_length", engine::Parameter::LegLength)
      .value("damping", engine::Parameter::Damping);

  py::enum_<engine::PlanarABVariable>(m, "PlanarABParameter")
      .value("slope", engine::PlanarABVariable::Slope)
      .value("mass_ratio", engine::PlanarABVariable::MassRatio)
      .value("leg_length", engine::PlanarABVariable::LegLength)
      .value("mass_position", engine::PlanarABVariable::MassPosition);

  py::enum_<engine::SpatialParameter>(m, "SpatialParameter")
      .value("width", engine::SpatialParameter::Width)
      .value("slope", engine::SpatialParameter::Slope)
      .value("mass_ratio", engine::SpatialParameter::MassRatio);

  m.def("planar_dynamics", &planarDynamics);
  m.def("planar_impact", &planarImpact);
  m.def("planar_guard", &planarGuard);
  m.def("planar_ab_dynamics", &planarABDynamics);
  m.def("planar_ab_impact", &planarABImpact);
  m.def("planar_ab_guard", &planarABGuard);
  m.def("spatial_dynamics", &spatialDynamics);
  m.def("spatial_impact", &spatialImpact);
  m.def("spatial_guard", &spatialGuard);

  m.def("progress_line", &engine::progressLine);
  m.def("check_input", &checkInput);
  m.def("read_options", &readOptions);
  m.def("read_walker", &readWalker);
  m.def("option_table", &optionTable);
  m.def("read_arguments", &readArguments);
  m.def("commands", &commandTable);
  m.def("run", &run, py::arg("command"), py::arg("params"), py::arg("settings"),
        py::arg("max_steps_given"), py::arg("given"), py::arg("progress") = py::none(),
        py::arg("jacobian") = true, py::arg("units") = std::vector<std::string>{});
  m.def("kind_of", &kindOf);
  m.def("check_walker", [](const std::string& name, const std::string& kind) {
    const request::Rejection r = request::checkWalker(command(name), walkerKind(kind));
    if (r.fault != request::Fault::None) raise(r);
  });
  m.def("bad_input", [](const std::string& name, const std::string& detail) {
    return request::badInput(command(name), detail.c_str());
  });
  m.def("gait_not_found",
        [](const std::string& status) { return request::gaitNotFound(status.c_str()); });
  m.def("own_gait_not_found",
        [](const std::string& lost) { return request::ownGaitNotFound(lost); });
  m.def("spatial_gait_not_found",
        [](const std::string& status) { return request::spatialGaitNotFound(status.c_str()); });
  m.attr("max_walk_steps") = request::kMaxWalkSteps;
  m.attr("planar_names") = names(request::kPlanarNames.data(), request::kPlanarCount);
  m.attr("spatial_names") = names(request::kSpatialNames.data(), request::kSpatialCount);
  m.attr("planar_ab_names") = names(request::kPlanarABNames.data(), request::kPlanarABCount);
  m.attr("planar_parameters") = parameterTable(request::kPlanarParameters);
  m.attr("spatial_parameters") = parameterTable(request::kSpatialParameters);
  m.attr("planar_ab_parameters") = parameterTable(request::kPlanarABParameterInfo);
  // each parameter's unit by its name, as every walker's table has it ("" for none)
  py::dict units;
  for (const auto& p : request::kPlanarParameters) units[p.name] = p.unit;
  for (const auto& p : request::kSpatialParameters) units[p.name] = p.unit;
  for (const auto& p : request::kPlanarABParameterInfo) units[p.name] = p.unit;
  m.attr("parameter_units") = units;
  m.def("batch_threads", [](const engine::Settings& s) { return engine::batchThreads(s); });
  m.def("step", &step);
#ifdef TAVIK_BENCH_HELPERS
  m.def("_bench_step", &benchStep);
  m.def("_bench_planar_rows", &benchPlanarRows);
#endif
}
