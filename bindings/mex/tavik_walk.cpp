// SPDX-License-Identifier: BSD-3-Clause
// tavik_walk: the native walking engine in the host.
//
//   r = tavik_walk(command, kind, params, ..., opts)
//
// reads the walker's parameters from the struct params (fields named like the globals the
// plug-ins read), the command's own inputs and an optional trailing options struct, runs one
// engine operation and returns its result as a struct. Every input is checked here, before the
// engine sees it; a rejected input ends the call with one message. The engine itself never
// prints, never reads globals and never throws: batches report progress through a callback on
// this thread, which is the only place a progress line is printed.
//
// Failure: a message is reported only after everything the call holds (engine results, vectors,
// worker threads) has been released, because MATLAB's error report need not unwind these frames.
// Arrays created for the result are the host's, which reclaims them when the call fails.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "engine.h"
#include "gateway_internal.h"
#include "mex_host.h"
#include "runner.h"

namespace {

using gateway::created;
using gateway::isRealScalar;
using gateway::newColumn;
using gateway::newEigenvalues;
using gateway::newLogical;
using gateway::newMatrix;
using gateway::newMatrix3;
using gateway::newScalar;
using gateway::newStats;
using gateway::newText;
using gateway::Options;
using gateway::ProgressLines;
using gateway::readName;
using gateway::reasonOf;
using gateway::reject;
using gateway::Rejected;
using gateway::ResultStruct;
using gateway::valueOf;

// --- rejected input -----------------------------------------------------------------------------

constexpr std::size_t kMessageSize = 512;

// --- reading inputs -----------------------------------------------------------------------------

// A name as the message shows it: quoted when it is text, described when it is not.
std::string describe(const mxArray* a) {
  // An empty name means that readName found nothing usable; only then does mxIsChar decide between
  // the two descriptions, so a number passed as the command is reported as "(not text)".
  const std::string name = readName(a);
  if (!name.empty()) return "'" + name + "'";
  return mxIsChar(a) ? "(text that is no name)" : "(not text)";
}

// --- the walker's parameters and the options ---------------------------------------------------

namespace request = engine::request;

// Handed to each request reader, and its progress member is the default that optionTable shows for
// switches. The values are given by position, so reordering the members of request::Host would
// silently change what they mean.
constexpr request::Host kOctave{true, false, true, true, false};

// The request functions return their verdict instead of throwing; this turns it into the exception
// that runCall catches. Fault::None passes through, so a check can wrap the call that makes it in
// a single line.
void rejectIf(const request::Rejection& r) {
  if (r.fault != request::Fault::None) reject(r.message);
}

// The parameters: fields of params holding finite real numbers. Other fields are ignored.
engine::Walker readWalker(engine::WalkerKind kind, const mxArray* params) {
  // Exactly one element is required because the lookup below reads element 0 only: a 1-by-3 struct
  // array would otherwise be cut down to its first walker without a word.
  if (!mxIsStruct(params) || mxGetNumberOfElements(params) != 1)
    reject("params must be a 1-by-1 struct with the fields " + request::parameterList(kind));
  engine::Walker walker;
  // The request code knows the parameter names of each kind and asks for them one at a time; the
  // lambda answers from the struct. This is why extra fields go unnoticed: nothing ever asks for
  // them.
  rejectIf(request::readWalker(
      kind,
      [params](const char* name, request::Value& value) {
        const mxArray* field = mxGetField(params, 0, name);
        value = valueOf(field);
        // Presence is reported apart from the value, so that a field that is not there can be told
        // from one that holds something unusable.
        return field != nullptr;
      },
      walker));
  // Runs on the filled walker, so it has to follow the read above; before it, walker holds only
  // its defaults.
  rejectIf(request::checkAngles(walker));
  return walker;
}

using request::kMaxPathLength;

// Without an options input the reader still runs, on an empty list. A call without options
// therefore takes the same path as one with a struct that has no fields, including whatever
// depends on kOctave.
Options readOptions(const mxArray* a) {
  Options options;
  if (a == nullptr) {
    rejectIf(request::readOptions({}, kOctave, options));
    return options;
  }
  if (!mxIsStruct(a) || mxGetNumberOfElements(a) != 1)
    reject("the options must be a 1-by-1 struct (fields named like walk_options)");
  // Every field is passed on, whatever its name, so the request reader decides about names it does
  // not know. This differs from params, where only the names asked for are looked up.
  const int count = mxGetNumberOfFields(a);
  std::vector<request::Item> items(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const char* name = mxGetFieldNameByNumber(a, k);
    items[k] = {name, valueOf(mxGetField(a, 0, name))};
  }
  rejectIf(request::readOptions(items, kOctave, options));
  return options;
}

// --- results ------------------------------------------------------------------------------------

// --- the commands -------------------------------------------------------------------------------

// The command table (engine/commands.h): names, inputs, walkers, call forms and usage.
using request::Command;
using request::CommandInfo;

// One call of the gateway: it reads everything first, then runs the engine, then builds the
// result.
class WalkCall {
 public:
  // Only stores the host's pointers; nothing is read or checked until run(). The inputs belong to
  // the host and stay valid for the whole call.
  WalkCall(int nrhs, const mxArray* prhs[]) : nrhs_(nrhs), prhs_(prhs) {}

  mxArray* run() {
    if (nrhs_ == 1 && readName(prhs_[0]) == "options") return optionTable();
    if (nrhs_ == 1 && readName(prhs_[0]) == "parameters") return parameterTable();
    if (nrhs_ == 1 && readName(prhs_[0]) == "commands") return commandTable();
    if (nrhs_ < 3) reject(request::usage());
    const CommandInfo& info = readCommand(prhs_[0]);
    const engine::WalkerKind kind = readKind(prhs_[1]);
    rejectIf(request::checkWalker(info, kind));
    const int last = 3 + request::inputCount(info);  // index of the options, when given
    if (nrhs_ < last || nrhs_ > last + 1) {
      // text where the options go, and more after it: options written as name/value pairs
      if (nrhs_ > last + 1 && mxIsChar(prhs_[last]))
        reject("options come as one struct, not as name/value pairs: use " +
               request::callForm(info) + " with opts = struct(name, value, ...)");
      rejectIf(request::wrongInputs(info));
    }
    walker_ = readWalker(kind, prhs_[2]);
    options_ = readOptions(nrhs_ > last ? prhs_[last] : nullptr);
    const char* detail = "";
    if (engine::checkInput(walker_, options_.settings, detail) != engine::Status::Ok)
      reject(std::string("bad parameters or options: ") + detail);
    // every command is the engine's runner's (engine/runner.h)
    std::vector<request::Argument> args;
    for (int k = 3; k < last; ++k) args.push_back(gateway::argumentOf(prhs_[k]));
    return runHere(info, args);
  }

 private:
  const CommandInfo& readCommand(const mxArray* a) {
    const std::string name = readName(a);
    const CommandInfo* info = request::findCommand(name);
    if (info == nullptr)
      reject("unknown command " + describe(a) + ": use " + request::commandList());
    return *info;
  }

  // tavik_walk('commands'): the command table, one element each (name, inputs: their names as
  // the call form has them, count, walkers: 'every' or the kinds it takes, form: the call form,
  // help, listed: in the usage's list), for the suites, the fuzzer's check and the docs.
  static mxArray* commandTable() {
    const char* names[] = {"name", "inputs", "count", "walkers", "form", "help", "listed"};
    const std::size_t n = request::kCommandCount;
    mxArray* table = created(mxCreateStructMatrix(1, static_cast<mwSize>(n), 7, names));
    for (std::size_t k = 0; k < n; ++k) {
      const CommandInfo& c = request::kCommands[k];
      mxSetField(table, k, "name", newText(c.name));
      mxSetField(table, k, "inputs", newText(c.inputs));
      mxSetField(table, k, "count", newScalar(request::inputCount(c)));
      mxSetField(table, k, "walkers", newText(request::walkersText(c.walkers).c_str()));
      mxSetField(table, k, "form", newText(request::callForm(c).c_str()));
      mxSetField(table, k, "help", newText(c.help));
      mxSetField(table, k, "listed", newLogical(c.listed));
    }
    return table;
  }

  // tavik_walk('options'): the table of every option, one element each, for walk_options and
  // the docs; default is the engine's (Progress: this host's), record_default walk_options'.
  static mxArray* optionTable() {
    const char* names[] = {"name",   "kind",           "default",   "range",
                           "record", "record_default", "to_engine", "help"};
    const std::size_t n = std::size(request::kOptions);
    mxArray* table = created(mxCreateStructMatrix(1, static_cast<mwSize>(n), 8, names));
    const engine::Settings defaults;
    const char* kinds[] = {"real", "whole", "switch", "path", "library", "logical"};
    for (std::size_t k = 0; k < n; ++k) {
      const request::OptionInfo& o = request::kOptions[k];
      const auto kind = static_cast<std::size_t>(o.kind);
      mxSetField(table, k, "name", newText(o.name));
      mxSetField(table, k, "kind", newText(kinds[kind]));
      mxArray* value = o.kind == request::OptionKind::Logical  ? newLogical(o.get(defaults) != 0)
                       : o.get != nullptr                      ? newScalar(o.get(defaults))
                       : o.kind == request::OptionKind::Switch ? newLogical(kOctave.progress)
                       : o.kind == request::OptionKind::Path   ? newText("")
                                                               : newMatrix(0, 0);
      mxSetField(table, k, "default", value);
      mxArray* range = newMatrix(o.kind == request::OptionKind::Whole ? 1 : 0,
                                 o.kind == request::OptionKind::Whole ? 2 : 0);
      if (o.kind == request::OptionKind::Whole) {
        mxGetPr(range)[0] = o.lowest;
        mxGetPr(range)[1] = o.highest;
      }
      mxSetField(table, k, "range", range);
      const bool always = o.inRecord == request::InRecord::Always;
      mxSetField(table, k, "record", newText(always ? "always" : "given"));
      mxSetField(table, k, "record_default", newText(always ? o.record : ""));
      mxSetField(table, k, "to_engine", newLogical(o.toEngine));
      mxSetField(table, k, "help", newText(o.help));
    }
    return table;
  }

  // tavik_walk('parameters'): the walkers' parameters, one element each (walker 'planar',
  // 'spatial' or 'planar_ab', name, default: the engine's, help), for planar_walker,
  // spatial_walker, planar_ab_walker and the docs.
  static mxArray* parameterTable() {
    const char* names[] = {"walker", "name", "default", "help", "unit"};
    const std::size_t n = request::kPlanarCount + request::kSpatialCount + request::kPlanarABCount;
    mxArray* table = created(mxCreateStructMatrix(1, static_cast<mwSize>(n), 5, names));
    const engine::PlanarParams planar;
    const engine::SpatialParams spatial;
    const engine::PlanarABParams planarAB;
    std::size_t k = 0;
    const auto add = [&](const char* walker, const char* name, double value,
                         const std::string& help, const char* unit) {
      mxSetField(table, k, "walker", newText(walker));
      mxSetField(table, k, "name", newText(name));
      mxSetField(table, k, "default", newScalar(value));
      mxSetField(table, k, "help", newText(help.c_str()));
      mxSetField(table, k, "unit", newText(unit));
      ++k;
    };
    for (const auto& p : request::kPlanarParameters)
      add("planar", p.name, planar.*p.member, request::helpOf(p), p.unit);
    for (const auto& p : request::kSpatialParameters)
      add("spatial", p.name, spatial.*p.member, request::helpOf(p), p.unit);
    for (const auto& p : request::kPlanarABParameterInfo)
      add("planar_ab", p.name, planarAB.*p.member, request::helpOf(p), p.unit);
    return table;
  }

  // The record of a result, written by its writer of engine/records.h (run()'s sink).
  struct StructSink {
    static constexpr bool kPoints = false;      // a continuation's points are its fields' columns
    static constexpr bool kUnwalkedNaN = true;  // a stopped basin's cells never walked are NaN
    mxArray* result = nullptr;
    template <class Write, class Result>
    void write(const Write& write, const Result& r) {
      result = gateway::newRecords(write, std::vector<const Result*>{&r});
    }
  };

  // A command of the engine's runner (engine/runner.h): progress lines that also watch for the
  // user's interrupt, the result a struct.
  mxArray* runHere(const CommandInfo& info, const std::vector<request::Argument>& args) {
    request::RunHooks hooks;
    hooks.progress = [this](const char* what, const char* unit, bool) -> engine::Progress {
      auto lines = std::make_shared<ProgressLines>(what, unit, options_, interrupted_);
      return [lines](std::size_t done, std::size_t total) { return (*lines)(done, total); };
    };
    StructSink sink;
    rejectIf(request::run(info, walker_, options_, args, kOctave, hooks, sink));
    // the terrain chain's last sparse solve (3 s at 16,000 nodes) cannot be stopped inside Eigen:
    // an interrupt during it ends the call just after it, with the whole answer (saved by SaveTo)
    if (info.command == Command::Terrain && host::interruptPending()) interrupted_ = true;
    return sink.result;
  }

  engine::WalkerKind readKind(const mxArray* a) {
    engine::WalkerKind kind = engine::WalkerKind::Planar;
    if (!request::findKind(readName(a), kind)) rejectIf(request::unknownKind(describe(a)));
    return kind;
  }

 public:
  // Meaningful only after run(), and false until an interrupt is noticed. It tells runCall whether
  // the returned array is a complete result.
  bool interrupted() const { return interrupted_; }
  // Refers to a member, so runCall copies the text into its buffer while the call object still
  // exists.
  const std::string& saveTo() const { return options_.saveTo; }

 private:
  const int nrhs_;
  const mxArray** const prhs_;
  engine::Walker walker_;
  Options options_;
  bool interrupted_ = false;  // the user interrupted the run; the result holds what was done
};

// Carries the verdict out of runCall, so that mexFunction can talk to the host when no C++ object
// of the call is left.
enum class Outcome { Done, Rejected, Interrupted };

// Runs the call; on a rejected input, leaves its message in `message`; on an interrupt, leaves
// the partial result in `partial` and the file to save it to in `saveTo`. Every object of the
// call has been destroyed by the time this returns.
Outcome runCall(mxArray* plhs[], int nrhs, const mxArray* prhs[], char (&message)[kMessageSize],
                mxArray*& partial, char (&saveTo)[kMaxPathLength]) {
  try {
    // Lives inside the try block, so it is destroyed on each way out: on return, and by unwinding
    // before a handler runs.
    WalkCall call(nrhs, prhs);
    mxArray* result = call.run();
    // An interrupted result goes to partial and not to plhs[0], because the call will end with the
    // interrupt and not with a return value.
    if (call.interrupted()) {
      partial = result;
      // Copies the path out of the call object, which is destroyed at the return. An option that
      // was not given leaves an empty string, which mexFunction takes as nothing to save.
      std::snprintf(saveTo, kMaxPathLength, "%s", call.saveTo().c_str());
      return Outcome::Interrupted;
    }
    plhs[0] = result;
    return Outcome::Done;
  } catch (const Rejected& e) {
    // The exception and its string are gone once the handler ends, so the text moves to the
    // caller's buffer. Messages beyond 511 characters are cut, and the terminating zero is kept.
    std::snprintf(message, kMessageSize, "%s", e.message.c_str());
  } catch (const std::bad_alloc&) {
    // Written into a buffer that already exists, so reporting the shortage needs no std::string.
    std::snprintf(message, kMessageSize, "%s", "out of memory");
  }
  // Only the two handlers lead here; both successful paths return inside the try block.
  return Outcome::Rejected;
}

}  // namespace

extern "C" void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // Plain arrays and pointers only in this frame: the error report and the raised interrupt may
  // leave without running destructors. message is filled by runCall whenever the outcome is
  // Rejected, and is read only then.
  char message[kMessageSize];
  char saveTo[kMaxPathLength] = "";
  mxArray* partial = nullptr;
  const Outcome outcome = runCall(plhs, nrhs, prhs, message, partial, saveTo);
  // Ends the call, so the lines below run for the other two outcomes only. A finished call falls
  // through with plhs[0] already set.
  if (outcome == Outcome::Rejected) mexErrMsgTxt(message);
  if (outcome == Outcome::Interrupted) {
    // the host runs code again only once the interrupt is taken over; it is raised again below
    host::acknowledgeInterrupt();
    // Saving is tied to the saveTo option; without a path the partial result is dropped with the
    // call.
    if (saveTo[0] != '\0') {
      // Calls the function tavik_walk_save with the path and the partial result. If the path
      // string cannot be created the save is skipped; if the function fails, only a notice is
      // printed, so the interrupt below still goes out.
      mxArray* args[2] = {mxCreateString(saveTo), partial};
      if (args[0] != nullptr && mexCallMATLAB(0, nullptr, 2, args, "tavik_walk_save") != 0)
        mexPrintf("tavik_walk: could not save the partial result to %s\n", saveTo);
    }
    // Must come last: it hands control back to the host's interrupt handling, and a save placed
    // after it might not run.
    host::raiseInterrupt();
  }
}
