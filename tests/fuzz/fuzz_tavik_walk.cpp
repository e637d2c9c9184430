// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: tavik_walk loaded as a host loads it, called with whatever the bytes make.
//
// A call is a command, a walker kind, a params struct and the command's inputs, each either a
// well-formed value (so that the engine itself gets to run) or an arbitrary array, and an options
// struct with decoded fields. Every call must end in a 1x1 struct or in one of the gateway's
// messages; progress output comes in whole lines; a batch gives the same numbers on one thread as
// on several. Reads outside an array's storage, leaks and undefined behaviour are the sanitizers'
// to catch; a hang is libFuzzer's timeout.
//
// Long runs that the inputs legitimately ask for are not hostile: the options are capped
// (MaxSteps, MaxSolverSteps, MaxNewton, Threads) so that one call stays well inside the timeout.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "fuzz_inputs.h"
#include "interface.h"

namespace {

using fuzz::violated;
using substitute::ArrayPtr;

namespace request = engine::request;

// Every command of the engine's table but terrain (built apart, with its record), and every
// option of its table with a name no option has.
std::vector<const char*> commandsBuilt() {
  std::vector<const char*> names;
  for (const request::CommandInfo& c : request::kCommands)
    if (c.command != request::Command::Terrain) names.push_back(c.name);
  return names;
}
const std::vector<const char*> kCommandNames = commandsBuilt();
const unsigned kCommandCount = static_cast<unsigned>(kCommandNames.size());

std::vector<const char*> optionsBuilt() {
  std::vector<const char*> names;
  for (const request::OptionInfo& o : request::kOptions) names.push_back(o.name);
  names.push_back("Bogus");
  return names;
}
const std::vector<const char*> kOptionNames = optionsBuilt();

// The walkers' parameters by name, each at the engine's default.
template <class Params, std::size_t N>
std::vector<std::pair<const char*, double>> defaultsOf(
    const request::ParameterInfo<Params> (&table)[N]) {
  const Params defaults;
  std::vector<std::pair<const char*, double>> out;
  for (const auto& p : table) out.emplace_back(p.name, defaults.*p.member);
  return out;
}
const auto kPlanarDefaults = defaultsOf(request::kPlanarParameters);
const auto kSpatialDefaults = defaultsOf(request::kSpatialParameters);
const auto kPlanarABDefaults = defaultsOf(request::kPlanarABParameterInfo);

// The start of every message the gateway may end a call with.
const char* const kMessageStarts[] = {
    "usage: r = tavik_walk(", "unknown command ", "unknown walker ", "the command '",
    "wrong number of inputs: use tavik_walk(",
    "options come as one struct, not as name/value pairs: ", "params must be a 1-by-1 struct",
    "params.", "bad parameters or options: ", "q must be ", "x must be ", "x0 must be ",
    "the gait must be ", "nsteps must be ",
    // a slope or alpha too steep to be in radians (the degree hint)
    "slope = ", "alpha = ",
    // the spatial walker's continuation, basin and controller
    "the parameter of the spatial walker to vary must be ",
    "the parameter of the planar_ab walker to vary must be ", "Q must be ", "R must be ",
    "the controller", "the parameter to vary must be ", "the range", "the values must be ",
    "the starts X", "the period-one gait was not found",
    "the two parameters of the boundary must differ", "the kind of curve must be ",
    "the options must be a 1-by-1 struct",
    // the period-k gait, the cascade and the Lyapunov exponent
    "the guess X0 ", "the gait X0 ", "the period k ", "the number of doublings ",
    "the steps must be ", "unknown option '", "option ", "bad input to the ",
    "cannot create the result arrays (out of memory)",
    // the terrain command
    "unknown terrain ", "terrain.", "the terrain must be a 1-by-1 struct"};

bool knownMessage(const std::string& m) {
  for (const char* start : kMessageStarts)
    if (m.compare(0, std::strlen(start), start) == 0) return true;
  return false;
}

ArrayPtr text(const char* s) {
  std::u16string u;
  for (const char* p = s; *p != '\0'; ++p) u.push_back(static_cast<unsigned char>(*p));
  return substitute::makeChar(u);
}

ArrayPtr decoded(fuzz::ByteReader& in) { return std::move(fuzz::decodeArray(in).array); }

// A value near what a caller would pass, nudged by the bytes.
double nearby(fuzz::ByteReader& in, double base) {
  return in.pick(4) == 0 ? fuzz::decodeValue(in)
                         : base + (static_cast<int>(in.byte()) - 128) / 512.0;
}

ArrayPtr column(fuzz::ByteReader& in, const std::vector<double>& base) {
  std::vector<double> v;
  for (double b : base) v.push_back(nearby(in, b));
  return substitute::makeColumn(v);
}

// The count a numeric input asks for: its value, or the sum of a pair ([transient, nsteps]); 0
// where the gateway refuses it before any run.
double countAsked(const mxArray* a) {
  if (!mxIsNumeric(a) || mxIsComplex(a) || mxIsSparse(a)) return 0;
  if (mxGetNumberOfElements(a) == 1) return mxGetScalar(a);
  if (!mxIsDouble(a) || mxGetNumberOfElements(a) != 2) return 0;
  return mxGetPr(a)[0] + mxGetPr(a)[1];
}

struct Built {
  std::vector<ArrayPtr> owned;
  std::vector<const mxArray*> inputs;
  std::string command;
  bool batch = false;    // sweep or basin: compared across thread counts
  bool tooLong = false;  // the inputs ask for a run longer than the fuzzer should wait for
  mxArray* opts = nullptr;
  void add(ArrayPtr a) {
    inputs.push_back(a.get());
    owned.push_back(std::move(a));
  }
};

// --- the terrain command: an analysis and a terrain struct of near-valid or arbitrary fields, kept
// short (few walkers, a small mesh, short explorer walks)
const char* const kAnalyses[] = {"walkers", "replay",      "heights",
                                 "largest", "sensitivity", "markov"};

void buildTerrain(fuzz::ByteReader& in, Built& b) {
  const unsigned analysis = in.pick(8);
  b.add(analysis < 6 ? text(kAnalyses[analysis]) : analysis == 6 ? decoded(in) : text("walk"));
  b.batch = analysis == 0;
  if (in.pick(10) == 0) {
    b.add(decoded(in));
    return;
  }
  std::vector<std::pair<std::string, ArrayPtr>> fields;
  const unsigned gait = in.pick(10);
  if (gait != 0)
    fields.emplace_back("gait", gait == 1 ? column(in, {-0.27, 1.09, 0.38})
                                          : substitute::makeColumn({-0.27, 1.09, 0.38}));
  const auto scalarField = [&](const char* name, double base, double spread) {
    const unsigned how = in.pick(8);
    if (how == 0) return;
    fields.emplace_back(name, how == 1   ? decoded(in)
                              : how == 2 ? substitute::makeScalar(fuzz::decodeValue(in))
                                         : substitute::makeScalar(base + spread * in.pick(4)));
  };
  const bool random = analysis == 0 || analysis == 1 || analysis == 5;
  if (random || in.pick(16) == 0) scalarField("sigma", 0.003, 0.001);
  if (random || in.pick(16) == 0) scalarField("seed", 1, 1);
  if (analysis == 0) scalarField("walkers", 1, 1);
  if (analysis == 0) scalarField("first", 1, 3);
  if (analysis == 1) scalarField("walker", 1, 2);
  if (analysis == 3) scalarField("tol", 1e-3, 1e-3);
  if (analysis == 4) scalarField("steps", 5, 10);
  if (analysis == 5) {
    scalarField("nodes", 16, 8);
    scalarField("heights", 4, 1);
    scalarField("explorers", 1, 1);
    scalarField("explore_steps", 10, 2);
  }
  if (analysis == 2 || in.pick(16) == 0) {
    std::vector<double> dh;
    for (unsigned k = 0, n = 1 + in.pick(4); k < n; ++k) dh.push_back(nearby(in, 0) / 50);
    fields.emplace_back("dh", in.pick(6) == 0 ? decoded(in) : substitute::makeRow(dh));
  }
  if (in.pick(12) == 0) fields.emplace_back("bogus", decoded(in));
  // a large count asked for is a long run, not a hostile input; so is a count left out where its
  // default is large (the chain's mesh of 4000 nodes, its 64 explorers of 1000 steps)
  const auto count = [&](const std::string& name, double byDefault) {
    for (const auto& [field, value] : fields)
      if (field == name)
        return mxIsNumeric(value.get()) && mxGetNumberOfElements(value.get()) == 1
                   ? mxGetScalar(value.get())
                   : 0.0;  // refused before any run
    return byDefault;
  };
  if (count("walkers", 0) > 8) b.tooLong = true;
  if (analysis == 5 && (count("nodes", 4000) * count("heights", 24) > 64 * 8 ||
                        count("explorers", 64) * count("explore_steps", 1000) > 8 * 20))
    b.tooLong = true;
  b.add(substitute::makeStruct(std::move(fields)));
}

Built build(fuzz::ByteReader& in) {
  Built b;
  const unsigned command = in.pick(kCommandCount + 2);
  if (command == kCommandCount + 1) {
    b.command = "terrain";
    b.add(text("terrain"));
  } else if (command < kCommandCount) {
    b.command = kCommandNames[command];
    b.add(text(kCommandNames[command]));
  } else {
    b.add(decoded(in));
  }
  b.batch = b.command == "sweep" || b.command == "basin";

  const unsigned kind = in.pick(8);
  const bool spatial = kind == 1 || kind == 5;
  const bool ab = kind == 3;  // the planar walker with its legs' mass at any point
  b.add(kind == 6   ? decoded(in)
        : kind == 7 ? text("biped")
                    : text(spatial ? "spatial"
                           : ab    ? "planar_ab"
                                   : "planar"));

  // params: the walker's own fields, some replaced, dropped or added; or any array at all
  if (in.pick(8) == 0) {
    b.add(decoded(in));
  } else {
    std::vector<std::pair<std::string, ArrayPtr>> fields;
    for (const auto& [name, value] : spatial ? kSpatialDefaults
                                     : ab    ? kPlanarABDefaults
                                             : kPlanarDefaults) {
      const unsigned how = in.pick(16);
      if (how == 0) continue;
      fields.emplace_back(
          name, how == 1 ? decoded(in)
                         : substitute::makeScalar(how == 2 ? fuzz::decodeValue(in) : value));
    }
    if (in.pick(8) == 0) fields.emplace_back("extra", decoded(in));
    b.add(substitute::makeStruct(std::move(fields)));
  }

  // the command's own inputs, well formed or not
  const unsigned count = b.command == "terrain" && in.pick(4) != 0
                             ? 0
                             : in.pick(b.command == "boundary" ? 7
                                       : b.command == "curve"  ? 8
                                                               : 5);
  if (b.command == "terrain" && count == 0) buildTerrain(in, b);
  for (unsigned k = 0; k < count; ++k) {
    const unsigned how = in.pick(10);
    if (how == 0) {
      b.add(decoded(in));
    } else if (how <= 2) {
      // the walker's state: the spatial walker's map and gait take the reduced post-impact state
      // [roll; stance angle; roll rate; stance rate; inter-leg rate] (near its gait on a ramp)
      const bool reduced = b.command == "map" || b.command == "fixedpoint" || b.command == "lqr" ||
                           b.command == "control";
      b.add(column(in, ab         ? std::vector<double>{-0.25, 0.25, 1.0, 0.45}
                       : !spatial ? std::vector<double>{-0.25, 0.25, 1.0, 0.45, 0.2}
                       : reduced  ? std::vector<double>{0, -0.271, 0, 1.092, -0.715}
                                  : std::vector<double>{-0.05, -0.15, 0.3, 0, 0.8, -1.0}));
    } else if (how <= 4) {
      b.add(column(in, {-0.27, 1.09, 0.38}));
    } else if (how == 5 && b.command == "lyapunov") {
      // nsteps (at least 16), or [transient, nsteps]
      const double steps = 16 + in.pick(17);
      b.add(in.pick(2) == 0 ? substitute::makeScalar(steps)
                            : substitute::makeRow({static_cast<double>(in.pick(4)), steps}));
    } else if (how == 5 && b.command == "control") {
      // a controller as 'lqr' returns it: the gait, its width and a gain
      std::vector<std::pair<std::string, ArrayPtr>> fields;
      fields.emplace_back("x", column(in, {0, -0.271, 0, 1.092, -0.715}));
      fields.emplace_back("w", substitute::makeScalar(nearby(in, 0.1)));
      fields.emplace_back("K", column(in, {0, 0, 0, 0, 0}));
      b.add(substitute::makeStruct(std::move(fields)));
    } else if (how == 5) {
      b.add(substitute::makeScalar(1 + in.pick(4)));
    } else if (how == 6) {
      b.add(text(in.pick(2) == 0 ? "slope" : "Mp/M"));
    } else if (how == 7) {
      const double from = nearby(in, 0.05), step = nearby(in, 0.005);
      b.add(substitute::makeRow({from, nearby(in, from + 2 * step), step}));
    } else {
      // a few starts or values
      const std::size_t n = 1 + in.pick(4);
      std::vector<double> v;
      for (std::size_t i = 0; i < n; ++i)
        for (double base : {-0.27, 1.09, 0.38}) v.push_back(nearby(in, base));
      b.add(how == 8 ? substitute::makeDouble(3, n, v)
                     : substitute::makeRow({v.begin(), v.begin() + n}));
    }
  }

  // options: decoded fields, then the caps that keep one call short
  if (in.pick(3) != 0) {
    ArrayPtr opts = substitute::makeStruct(1, 1);
    const unsigned n = in.pick(6);
    for (unsigned k = 0; k < n; ++k) {
      const char* name = kOptionNames[in.pick(static_cast<unsigned>(kOptionNames.size()))];
      const unsigned how = in.pick(6);
      substitute::setField(opts.get(), name,
                           how == 0   ? decoded(in)
                           : how == 1 ? text(in.pick(2) == 0 ? "fuzz-partial.mat" : "lines")
                                      : substitute::makeScalar(fuzz::decodeValue(in)));
    }
    auto cap = [&](const char* name, double highest) {
      const mxArray* f = mxGetField(opts.get(), 0, name);
      const bool numeric = f != nullptr && mxIsDouble(f) && !mxIsComplex(f) && !mxIsSparse(f) &&
                           mxGetNumberOfElements(f) == 1;
      if (f == nullptr || (numeric && mxGetScalar(f) > highest))
        substitute::setField(opts.get(), name, substitute::makeScalar(highest));
    };
    cap("MaxSteps", 4);
    cap("MaxSolverSteps", 3000);
    cap("MaxNewton", 3);
    cap("Threads", 3);
    cap("MaxTime", 3);
    b.opts = opts.get();
    b.add(std::move(opts));
  } else {
    ArrayPtr opts = substitute::makeStruct(1, 1);
    const std::pair<const char*, double> bounds[] = {{"MaxSteps", 4},
                                                     {"MaxSolverSteps", 3000},
                                                     {"MaxNewton", 3},
                                                     {"MaxTime", 3},
                                                     {"Threads", 2}};
    for (const auto& bound : bounds)
      substitute::setField(opts.get(), bound.first, substitute::makeScalar(bound.second));
    b.opts = opts.get();
    b.add(std::move(opts));
  }

  // a continuation over a range of many points is a long run, not a hostile input
  if (b.command == "continue" || b.command == "boundary" || b.command == "curve" ||
      b.command == "cascade")
    for (const mxArray* a : b.inputs)
      if (mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) == 3 &&
          mxGetM(a) == 1) {
        const double* r = mxGetPr(a);
        if (!(std::fabs(r[1] - r[0]) <= 8 * std::fabs(r[2]))) b.tooLong = true;
      }
  // so are many steps of a period-k gait, many doublings (each branch in steps a quarter of its
  // parent's) and a long Lyapunov walk (the inputs are counted from the command, 0)
  const auto asked = [&](std::size_t k) {
    return k < b.inputs.size() ? countAsked(b.inputs[k]) : 0.0;
  };
  if ((b.command == "periodic" && asked(4) > 8) || (b.command == "cascade" && asked(6) > 2) ||
      (b.command == "lyapunov" && asked(4) > 64))
    b.tooLong = true;
  return b;
}

// Every number of a result, in field order; NaN equals NaN.
void flatten(const mxArray* a, std::vector<double>& out) {
  if (a == nullptr) return;
  if (mxIsStruct(a)) {
    for (int f = 0; f < mxGetNumberOfFields(a); ++f)
      flatten(mxGetField(a, 0, mxGetFieldNameByNumber(a, f)), out);
  } else if (mxIsCell(a)) {
    for (std::size_t k = 0; k < mxGetNumberOfElements(a); ++k) flatten(mxGetCell(a, k), out);
  } else if (mxIsDouble(a)) {
    for (std::size_t k = 0; k < mxGetNumberOfElements(a); ++k) out.push_back(mxGetPr(a)[k]);
  }
}

// The command and its text and struct inputs (scalar fields with their values) on stderr before
// the call, and how it ended after: what a corpus file or a finding stands for.
void traceInputs(const Built& call) {
  std::string line = call.command.empty() ? std::string("?") : call.command;
  for (const mxArray* a : call.inputs) {
    if (mxIsChar(a)) {
      const std::size_t n = mxGetNumberOfElements(a);
      std::vector<char> s(n + 1);
      mxGetString(a, s.data(), s.size());
      line += std::string(" '") + s.data() + "'";
    } else if (mxIsStruct(a) && mxGetNumberOfElements(a) == 1) {
      line += " {";
      for (int f = 0; f < mxGetNumberOfFields(a); ++f) {
        const mxArray* v = mxGetField(a, 0, mxGetFieldNameByNumber(a, f));
        line += std::string(f == 0 ? "" : " ") + mxGetFieldNameByNumber(a, f);
        if (v != nullptr && mxIsDouble(v) && !mxIsComplex(v) && !mxIsSparse(v) &&
            mxGetNumberOfElements(v) == 1)
          line += "=" + std::to_string(mxGetScalar(v));
      }
      line += "}";
    } else {
      line += " [" + std::to_string(mxGetM(a)) + "x" + std::to_string(mxGetN(a)) + "]";
    }
  }
  std::fprintf(stderr, "%s ->", line.c_str());
}

const substitute::Plugin& plugin() {
  static const auto* loaded = new substitute::Plugin(TAVIK_WALK_PLUGIN);
  return *loaded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plugin();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  substitute::reset();
  {
    fuzz::ByteReader bytes(data, size);
    // one call in eight has its n-th array creation fail (n up to 32); the rest run clean
    const std::uint8_t faultByte = bytes.byte();
    fuzz::Faults faults;
    faults.arrayAt = faultByte >= 224 ? 1 + (faultByte & 0x1F) : 0;
    Built call = build(bytes);
    if (call.tooLong) return 0;
    // one call in eight is interrupted (Ctrl-C) at its first to fourth poll
    const std::uint8_t interruptByte = bytes.byte();
    const int interruptAt = interruptByte >= 224 ? 1 + (interruptByte & 3) : 0;
    const bool trace = std::getenv("TAVIK_FUZZ_TRACE") != nullptr;
    if (trace) traceInputs(call);
    substitute::failArrayCreation(faults.arrayAt);
    substitute::injectInterrupt(interruptAt);
    const substitute::CallRecord got = substitute::call(plugin(), call.inputs, 1);
    if (got.interrupted) {
      // the host's own interrupt: no message, no result, at most the partial result saved
      if (!got.error.empty()) violated("an interrupt with a message: " + got.error);
      if (!got.interruptAcknowledged) violated("an interrupt raised without being taken over");
      if (got.functionsCalled.size() > 1 ||
          (got.functionsCalled.size() == 1 && got.functionsCalled[0] != "tavik_walk_save"))
        violated("an interrupted call ran other host functions");
      if (got.scratchLeaked != 0) violated("an interrupted call leaked scratch memory");
      substitute::reset();
      return 0;
    }
    if (!got.functionsCalled.empty()) violated("a call that was not interrupted saved something");
    if (trace)
      std::fprintf(stderr, " %s\n", got.failed ? got.error.substr(0, 60).c_str() : "result");

    if (got.failed) {
      if (!knownMessage(got.error)) violated("unknown message: " + got.error);
      if (faults.arrayAt == 0 && got.error.find("cannot create") == 0)
        violated("an array failed without a fault");
    } else {
      const mxArray* out = got.result.get();
      if (out == nullptr || !mxIsStruct(out) || mxGetNumberOfElements(out) != 1)
        violated("the result is not a 1x1 struct");
    }
    if (!got.printed.empty() && got.printed.back() != '\n')
      violated("progress output not in whole lines: " + got.printed);

    // a batch that ran gives the same numbers on one thread
    if (!got.failed && call.batch && faults.arrayAt == 0) {
      substitute::setField(call.opts, "Threads", substitute::makeScalar(1));
      const substitute::CallRecord serial = substitute::call(plugin(), call.inputs, 1);
      if (serial.failed) violated("the serial batch failed: " + serial.error);
      std::vector<double> a, b;
      flatten(got.result.get(), a);
      flatten(serial.result.get(), b);
      // the solver statistics too: sums of counts, whatever the order
      if (a.size() != b.size()) violated("serial batch of another size");
      for (std::size_t k = 0; k < a.size(); ++k)
        if (!fuzz::sameValue(a[k], b[k])) violated("serial batch differs at " + std::to_string(k));
    }
  }
  substitute::reset();
  return 0;
}
