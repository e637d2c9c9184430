// SPDX-License-Identifier: BSD-3-Clause
// tavik_walk as a host sees it: loaded by file name, called through mexFunction, on the substitute
// host. Messages for bad input, results against the engine called directly, the spatial hip-width
// flip, batches the same for any thread count, progress lines, and injected array faults.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cascade.h"
#include "engine.h"
#include "gateway_harness.h"
#include "spatial_control.h"

using namespace std::string_literals;

namespace {

using substitute::ArrayPtr;
using substitute::CallRecord;
using substitute::ClassId;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kDeg = 3.14159265358979323846 / 180;

// The 3 degree gait's neighbourhood: a post-impact state that walks, and its reduced form.
const std::vector<double> kPlanarStart = {-0.25, 0.25, 1.0, 0.45, 0.2};
const std::vector<double> kGaitGuess = {-0.27, 1.09, 0.38};
const std::vector<double> kSpatialStart = {-0.05, -0.15, 0.30, 0, 0.80, -1.00};
// the spatial walker's gait on 3 degrees at w = 0, the planar gait: [roll; stance angle; roll
// rate; stance rate; inter-leg rate]
const std::vector<double> kSpatialGaitGuess = {0, -0.271, 0, 1.092, -0.715};

ArrayPtr planarParams(double slope = 3 * kDeg) {
  std::vector<std::pair<std::string, ArrayPtr>> f;
  const char* names[] = {"M", "Mp", "g", "L", "alpha", "slope", "c"};
  const double values[] = {5, 10, 9.81, 1, 0, slope, 0.5};
  for (int k = 0; k < 7; ++k) f.emplace_back(names[k], substitute::makeScalar(values[k]));
  return substitute::makeStruct(std::move(f));
}

ArrayPtr spatialParams(double w = 0.1, double slope = 0) {
  std::vector<std::pair<std::string, ArrayPtr>> f;
  const char* names[] = {"M", "Mp", "g", "l", "slope", "w"};
  const double values[] = {5, 10, 9.81, 1, slope, w};
  for (int k = 0; k < 6; ++k) f.emplace_back(names[k], substitute::makeScalar(values[k]));
  return substitute::makeStruct(std::move(f));
}

// the planar walker's as the planar_ab walker has them: leg mass at mid-leg, no inertia
ArrayPtr planarABParams(double a = 0.5, double I = 0) {
  std::vector<std::pair<std::string, ArrayPtr>> f;
  const char* names[] = {"M", "Mp", "g", "L", "a", "I", "slope"};
  const double values[] = {5, 10, 9.81, 1, a, I, 3 * kDeg};
  for (int k = 0; k < 7; ++k) f.emplace_back(names[k], substitute::makeScalar(values[k]));
  return substitute::makeStruct(std::move(f));
}

ArrayPtr options(std::vector<std::pair<std::string, double>> fields) {
  std::vector<std::pair<std::string, ArrayPtr>> f;
  for (auto& field : fields) f.emplace_back(field.first, substitute::makeScalar(field.second));
  return substitute::makeStruct(std::move(f));
}

// A controller struct as 'lqr' returns it, with the fields 'control' reads: the gait guess, the
// width w and the gain K (every element k).
ArrayPtr controller(double w, double k) {
  std::vector<std::pair<std::string, ArrayPtr>> f;
  f.emplace_back("x", substitute::makeColumn(kSpatialGaitGuess));
  f.emplace_back("w", substitute::makeScalar(w));
  f.emplace_back("K", substitute::makeRow({k, k, k, k, k}));
  return substitute::makeStruct(std::move(f));
}

ArrayPtr structWith(const char* name, ArrayPtr value) {
  ArrayPtr s = substitute::makeStruct(1, 1);
  substitute::setField(s.get(), name, std::move(value));
  return s;
}

engine::Walker planarWalker(double slope = 3 * kDeg) {
  engine::Walker w;
  w.record = engine::PlanarParams{5, 10, 9.81, 1, 0, slope, 0.5};
  return w;
}

const mxArray* field(const mxArray* s, const char* name) {
  const mxArray* f = mxGetField(s, 0, name);
  EXPECT_NE(f, nullptr) << "no field " << name;
  return f;
}
double scalarField(const mxArray* s, const char* name) {
  const mxArray* f = field(s, name);
  return f == nullptr ? kNaN : mxGetScalar(f);
}
// The user's interrupt once the call has printed a progress line "tavik_walk WHAT: N of M UNIT"
// with N above 0: it comes after a known amount of work, whatever the machine's speed (valgrind
// on 2 cores, or 64), where an interrupt at the n-th poll comes after n tenths of a second.
void interruptOnceSomeAreDone(const std::string& what, const std::string& unit) {
  substitute::injectInterruptWhen([head = "tavik_walk " + what + ": ",
                                   unit](const substitute::CallRecord& so_far) {
    const std::string& text = so_far.printed;
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
      unsigned done = 0, total = 0;
      char word[32];
      if (std::sscanf(text.c_str() + at + head.size(), "%u of %u %31[a-z]", &done, &total, word) ==
              3 &&
          done > 0 && word == unit)
        return true;
    }
    return false;
  });
}

std::vector<double> values(const mxArray* s, const char* name) {
  const mxArray* f = field(s, name);
  return f == nullptr ? std::vector<double>{} : harness::column(f);
}
std::string text(const mxArray* a) {
  char buffer[64];
  return a != nullptr && mxGetString(a, buffer, sizeof buffer) == 0 ? buffer : "?";
}

class TavikWalk : public harness::GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    plugin_ = std::make_unique<substitute::Plugin>(TAVIK_WALK_PLUGIN);
  }
  CallRecord call(const std::vector<const mxArray*>& inputs) {
    return substitute::call(*plugin_, inputs);
  }
  std::string errorOf(const std::vector<const mxArray*>& inputs) {
    CallRecord r = call(inputs);
    EXPECT_TRUE(r.failed) << "the call returned";
    EXPECT_TRUE(r.printed.empty()) << r.printed;
    return r.error;
  }
  // A successful call's result struct; the record keeps it alive.
  const mxArray* resultOf(const std::vector<const mxArray*>& inputs) {
    records_.push_back(call(inputs));
    const CallRecord& r = records_.back();
    EXPECT_FALSE(r.failed) << r.error;
    if (r.failed || r.result == nullptr) return nullptr;
    EXPECT_TRUE(mxIsStruct(r.result.get()));
    return r.result.get();
  }
  const mxArray* str(const char* s) {
    return in.str(std::u16string(s, s + std::char_traits<char>::length(s)));
  }

  std::unique_ptr<substitute::Plugin> plugin_;
  std::vector<CallRecord> records_;
};

TEST_F(TavikWalk, EveryBadInputHasItsMessage) {
  const mxArray* planar = in.add(planarParams());
  const mxArray* spatial = in.add(spatialParams());
  const mxArray* q = in.col(kPlanarStart);
  const mxArray* x = in.col(kGaitGuess);
  ArrayPtr noMp = planarParams();
  substitute::removeField(noMp.get(), "Mp");
  ArrayPtr infiniteG = planarParams();
  substitute::setField(infiniteG.get(), "g", substitute::makeScalar(kInf));
  ArrayPtr textL = planarParams();
  substitute::setField(textL.get(), "L", substitute::makeChar(u"1"));
  ArrayPtr vectorM = planarParams();
  substitute::setField(vectorM.get(), "M", substitute::makeRow({5, 5}));
  ArrayPtr negativeL = planarParams();
  substitute::setField(negativeL.get(), "L", substitute::makeScalar(-1));
  const mxArray* noMpA = in.add(std::move(noMp));
  const mxArray* infiniteGA = in.add(std::move(infiniteG));
  const mxArray* textLA = in.add(std::move(textL));
  const mxArray* vectorMA = in.add(std::move(vectorM));
  const mxArray* negativeLA = in.add(std::move(negativeL));
  const mxArray* X = in.add(substitute::makeDouble(3, 2, {-0.27, 1.09, 0.38, -0.2, 1.0, 0.3}));
  const mxArray* x5 = in.col(kSpatialGaitGuess);
  const mxArray* ab = in.add(planarABParams());
  ArrayPtr noA = planarABParams();
  substitute::removeField(noA.get(), "a");
  const mxArray* noAA = in.add(std::move(noA));

  struct Case {
    const char* what;
    std::vector<const mxArray*> inputs;
    std::string message;  // the whole message; "…" stands for text left out
  };
  const Case cases[] = {
      {"no inputs", {}, "usage: r = tavik_walk(command, kind, params, ..., opts)…"},
      {"two inputs", {str("step"), str("planar")}, "usage: …"},
      {"unknown command",
       {str("jump"), str("planar"), planar, q},
       "unknown command 'jump': use 'step', 'walk', 'map', 'fixedpoint', 'continue', 'sweep', "
       "'basin', 'boundary', 'curve', 'terrain', 'periodic', 'cascade', 'lyapunov', 'lqr' or "
       "'control'"},
      {"command not text", {in.num(1), str("planar"), planar, q}, "unknown command (not text): …"},
      {"commands are case-sensitive",
       {str("STEP"), str("planar"), planar, q},
       "unknown command 'STEP': …"},
      {"unknown walker",
       {str("step"), str("biped"), planar, q},
       "unknown walker 'biped': use 'planar', 'spatial' or 'planar_ab'"},
      {"walker as a char column",
       {str("step"), in.add(substitute::makeDouble(2, 1)), planar, q},
       "unknown walker (not text): …"},
      {"planar-only command",
       {str("sweep"), str("spatial"), spatial, str("slope"), in.row({0.05}), x},
       "the command 'sweep' is for the planar walker only (the spatial walker has no gait on level "
       "ground)"},
      {"spatial-only command",
       {str("lqr"), str("planar"), planar, x, x, x},
       "the command 'lqr' is for the spatial walker only"},
      {"planar parameter on the spatial walker",
       {str("continue"), str("spatial"), spatial, str("L"), in.row({0, 0.1, 0.01}), x5},
       "the parameter of the spatial walker to vary must be 'w', 'slope' or 'Mp/M', not 'L'"},
      {"planar_ab: its terrain record read as the planar walker's",
       {str("terrain"), str("planar_ab"), ab, str("walkers"), x},
       "the terrain must be a 1-by-1 struct; for 'walkers' its fields are: gait sigma walkers seed "
       "first"},
      {"planar_ab: a spatial-only command",
       {str("lqr"), str("planar_ab"), ab, x, x, x},
       "the command 'lqr' is for the spatial walker only"},
      {"planar_ab: the damping, which it has not",
       {str("continue"), str("planar_ab"), ab, str("c"), in.row({0, 0.1, 0.01}), x},
       "the parameter of the planar_ab walker to vary must be 'slope', 'Mp/M', 'L' or 'a/L', not "
       "'c'"},
      {"planar_ab: the planar walker's state",
       {str("step"), str("planar_ab"), ab, q},
       "q must be …"},
      {"planar_ab: no a", {str("step"), str("planar_ab"), noAA, x}, "params.a is missing"},
      {"planar_ab: the leg mass beyond the hip",
       {str("fixedpoint"), str("planar_ab"), in.add(planarABParams(1.5)), x},
       "bad parameters or options: the parameters must be within their ranges: M, g, L > 0; Mp, "
       "I >= 0; 0 <= a <= L; |slope| <= 30 deg"},
      {"planar_ab: the leg mass at the hip without inertia",
       {str("fixedpoint"), str("planar_ab"), in.add(planarABParams(1, 0)), x},
       "bad parameters or options: a leg mass at the hip (a = L) needs I > 0"},
      {"spatial basin of planar starts",
       {str("basin"), str("spatial"), spatial, X, x5},
       "the starts X must be a 5-by-n matrix (n >= 1), one post-impact start per column"},
      {"controller without a gain",
       {str("control"), str("spatial"), spatial, x5, in.num(10),
        in.add(structWith("x", substitute::makeColumn(kSpatialGaitGuess)))},
       "the controller must be a 1-by-1 struct with the fields x (the gait, 5 elements), w (its "
       "hip width) and K (the gain, 5 elements), as 'lqr' returns"},
      {"controller of another width",
       {str("control"), str("spatial"), spatial, x5, in.num(10), in.add(controller(0.2, 0))},
       "bad input to the controlled walk: the walker's hip width must be the controller's width w "
       "or -w"},
      {"controller without a stabilising gain",
       {str("control"), str("spatial"), spatial, x5, in.num(10), in.add(controller(0.1, kNaN))},
       "the controller's gain K must be finite (the design found no stabilising gain)"},
      {"weight Q of four",
       {str("lqr"), str("spatial"), spatial, x5, in.row({1, 1, 1, 1}), in.num(1)},
       "Q must be a 5-by-5 symmetric positive semidefinite matrix, a vector of its 5 diagonal "
       "elements, or [] for eye(5)"},
      {"weight Q not positive semidefinite",
       {str("lqr"), str("spatial"), spatial, x5, in.row({1, 1, -1, 1, 1}), in.num(1)},
       "bad input to the controller design: the weight Q must be positive semidefinite"},
      {"weight R zero",
       {str("lqr"), str("spatial"), spatial, x5, in.zeros(0, 0), in.num(0)},
       "R must be a positive number, or [] for 1"},
      {"spatial step map at a planar state",
       {str("map"), str("spatial"), spatial, x},
       "x must be a vector of 5 elements [roll; stance angle; roll rate; stance rate; inter-leg "
       "rate] just after heel strike"},
      {"state missing",
       {str("step"), str("planar"), planar},
       "wrong number of inputs: use tavik_walk('step', kind, params, q, opts)"},
      {"too many inputs",
       {str("walk"), str("planar"), planar, q, in.num(3), in.add(options({})), in.num(1)},
       "wrong number of inputs: use tavik_walk('walk', kind, params, q, nsteps, opts)"},
      {"params not a struct",
       {str("step"), str("planar"), in.num(5), q},
       "params must be a 1-by-1 struct with the fields M Mp g L alpha slope c"},
      {"params of the spatial walker",
       {str("step"), str("spatial"), in.add(substitute::makeStruct(1, 2)), in.col(kSpatialStart)},
       "params must be a 1-by-1 struct with the fields M Mp g l slope w"},
      {"missing parameter", {str("step"), str("planar"), noMpA, q}, "params.Mp is missing"},
      {"the planar walker's parameters on the spatial one",
       {str("step"), str("spatial"), planar, in.col(kSpatialStart)},
       "params.l is missing"},
      {"infinite parameter",
       {str("step"), str("planar"), infiniteGA, q},
       "params.g must be finite"},
      {"text parameter", {str("step"), str("planar"), textLA, q}, "params.L must be a real number"},
      {"vector parameter",
       {str("step"), str("planar"), vectorMA, q},
       "params.M must be a real number"},
      {"leg length not positive",
       {str("step"), str("planar"), negativeLA, q},
       "bad parameters or options: …"},
      // a slope beyond 30 degrees is taken for degrees given by mistake, as the walking library
      // takes it
      {"planar slope in degrees",
       {str("step"), str("planar"), in.add(planarParams(2.5)), q},
       "slope = 2.5 rad (143.2 deg) is beyond what the walker can walk on (at most 30 deg, 0.5236 "
       "rad); angles are in radians: 2.5 deg is 0.0436332 rad"},
      {"spatial slope in degrees",
       {str("walk"), str("spatial"), in.add(spatialParams(0.1, -3)), in.col(kSpatialStart),
        in.num(2)},
       "slope = -3 rad (-171.9 deg) is beyond … -3 deg is -0.0523599 rad"},
      {"progress of another style",
       {str("step"), str("planar"), planar, q,
        in.add(structWith("Progress", substitute::makeChar(u"dots")))},
       "option Progress must be true, false, 'lines' or 'terminal'"},
      {"short state",
       {str("step"), str("planar"), planar, in.col({1, 2, 3})},
       "q must be a vector of 5 elements (stance angle, swing angle, their rates, aux rate)"},
      {"state of a matrix",
       {str("step"), str("spatial"), spatial, in.add(substitute::makeDouble(2, 3))},
       "q must be a vector of 6 elements (roll, stance angle, inter-leg angle, their rates)"},
      {"NaN in the state",
       {str("step"), str("planar"), planar, in.col({kNaN, 0, 0, 0, 0})},
       "q must be finite (it holds a NaN or an infinity)"},
      {"int32 state",
       {str("step"), str("planar"), planar, in.add(substitute::makeNumeric(ClassId::Int32, 5, 1))},
       "q must be a vector of 5 elements (stance angle, swing angle, their rates, aux rate) of "
       "real doubles"},
      {"complex state",
       {str("step"), str("planar"), planar,
        in.add(substitute::makeComplex(5, 1, kPlanarStart, {0, 0, 0, 0, 1}))},
       "q must be a vector of 5 elements … of real doubles"},
      {"zero steps",
       {str("walk"), str("planar"), planar, q, in.num(0)},
       "nsteps must be a whole number from 1 to MaxSteps (100000000)"},
      {"fractional steps",
       {str("walk"), str("planar"), planar, q, in.num(2.5)},
       "nsteps must be a whole number from 1 to MaxSteps (100000000)"},
      {"more steps than MaxSteps",
       {str("walk"), str("planar"), planar, q, in.num(30), in.add(options({{"MaxSteps", 20}}))},
       "nsteps must be a whole number from 1 to MaxSteps (20)"},
      {"reduced state of four",
       {str("map"), str("planar"), planar, in.col({1, 2, 3, 4})},
       "x must be a vector of 3 elements [stance angle; stance rate; swing rate] just after heel "
       "strike"},
      {"unknown parameter to vary",
       {str("continue"), str("planar"), planar, str("M"), in.row({0.05, 0.06, 0.01}), x},
       "the parameter to vary must be 'slope', 'Mp/M', 'L' or 'c', not 'M'"},
      {"range of two",
       {str("continue"), str("planar"), planar, str("slope"), in.row({0.05, 0.06}), x},
       "the range must be [from, to, step]"},
      {"range without a step",
       {str("continue"), str("planar"), planar, str("slope"), in.row({0.05, 0.06, 0}), x},
       "the range's step must not be zero, and the range at most 10000 steps"},
      {"range of a billion steps",
       {str("continue"), str("planar"), planar, str("slope"), in.row({0, 1, 1e-12}), x},
       "the range's step must not be zero, and the range at most 10000 steps"},
      {"no values",
       {str("sweep"), str("planar"), planar, str("slope"), in.zeros(0, 0), x},
       "the values must be a vector of parameter values"},
      {"infinite value",
       {str("sweep"), str("planar"), planar, str("slope"), in.row({0.05, kInf}), x},
       "the values must be finite (it holds a NaN or an infinity)"},
      {"starts of two rows",
       {str("sweep"), str("planar"), planar, str("slope"), in.row({0.05}), in.zeros(2, 1)},
       "the starts X0 must be a 3-by-n matrix (n >= 1), one post-impact start per column"},
      {"starts not one per value",
       {str("sweep"), str("planar"), planar, str("slope"), in.row({0.05, 0.06, 0.07}), X},
       "the starts X0 must have one column, or one column per value"},
      {"basin grid of no starts",
       {str("basin"), str("planar"), planar, in.zeros(3, 0), x},
       "the starts X must be a 3-by-n matrix (n >= 1), one post-impact start per column"},
      {"basin grid with a NaN",
       {str("basin"), str("planar"), planar, in.add(substitute::makeDouble(3, 1, {kNaN, 1, 0.3})),
        x},
       "the starts X must be finite (it holds a NaN or an infinity)"},
      {"basin grid as a cell",
       {str("basin"), str("planar"), planar, in.add(substitute::makeCell(3, 2)), x},
       "the starts X must be a 3-by-n matrix (n >= 1), one post-impact start per column of real "
       "doubles"},
      {"options not a struct",
       {str("step"), str("planar"), planar, q, in.num(1)},
       "the options must be a 1-by-1 struct (fields named like walk_options)"},
      {"options as name/value pairs",
       {str("step"), str("planar"), planar, q, str("RelTol"), in.num(1e-9)},
       "options come as one struct, not as name/value pairs: use tavik_walk('step', kind, params, "
       "q, opts) with opts = struct(name, value, ...)"},
      {"unknown option",
       {str("step"), str("planar"), planar, q, in.add(options({{"Reltol", 1e-9}}))},
       "unknown option 'Reltol'"},
      {"non-finite option",
       {str("step"), str("planar"), planar, q, in.add(options({{"MaxTime", kInf}}))},
       "option MaxTime must be finite"},
      {"option of text",
       {str("step"), str("planar"), planar, q,
        in.add(structWith("RelTol", substitute::makeChar(u"1e-9")))},
       "option RelTol must be a real number"},
      {"fractional whole-number option",
       {str("step"), str("planar"), planar, q, in.add(options({{"MaxSteps", 1.5}}))},
       "option MaxSteps must be a whole number from 0 to 100000000"},
      {"too many threads",
       {str("step"), str("planar"), planar, q, in.add(options({{"Threads", 1e6}}))},
       "option Threads must be a whole number from 0 to 1024"},
      {"a block too long",
       {str("step"), str("planar"), planar, q, in.add(options({{"Block", 65}}))},
       "option Block must be a whole number from 1 to 64"},
      {"a tolerance out of range",
       {str("step"), str("planar"), planar, q, in.add(options({{"RelTol", -1}}))},
       "bad parameters or options: …"},
      {"no gait from the guess",
       {str("basin"), str("planar"), planar, X, in.col({-1.5, 0, 0})},
       "the period-one gait was not found from the given guess (…"},
  };
  for (const Case& c : cases) {
    const std::string got = errorOf(c.inputs);
    const std::string& want = c.message;
    const std::size_t dots = want.find("…");
    if (dots == std::string::npos) {
      EXPECT_EQ(got, want) << c.what;
    } else {
      // the text before and after the elision must be there, in order
      EXPECT_EQ(got.substr(0, dots), want.substr(0, dots)) << c.what << ": " << got;
      const std::string tail = want.substr(dots + std::strlen("…"));
      EXPECT_EQ(got.substr(got.size() - std::min(got.size(), tail.size())), tail)
          << c.what << ": " << got;
    }
  }
}

TEST_F(TavikWalk, StepAndWalkGiveTheEnginesNumbersBitForBit) {
  const mxArray* params = in.add(planarParams());
  engine::State q{};
  std::copy(kPlanarStart.begin(), kPlanarStart.end(), q.begin());
  engine::Walker walker = planarWalker();
  const engine::StepResult want = engine::step(walker, q, engine::Settings{});
  ASSERT_EQ(want.status, engine::Status::Ok);

  const mxArray* r = resultOf({str("step"), str("planar"), params, in.row(kPlanarStart)});
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(mxIsLogical(field(r, "ok")) && scalarField(r, "ok") == 1);
  EXPECT_EQ(text(field(r, "reason")), "heel strike");
  EXPECT_EQ(scalarField(r, "period"), want.period);
  EXPECT_EQ(values(r, "qplus"), std::vector<double>(want.qplus.begin(), want.qplus.begin() + 5));
  EXPECT_EQ(mxGetN(field(r, "qplus")), 1u) << "states are columns";
  EXPECT_EQ(scalarField(r, "lost"), want.lost);
  EXPECT_TRUE(std::isnan(scalarField(r, "w"))) << "the planar walker has no hip width";
  EXPECT_EQ(scalarField(field(r, "stats"), "evaluations"),
            static_cast<double>(want.stats.rhsEvaluations));

  // a walk of five steps: one column per heel strike, each step the engine's own
  const mxArray* w =
      resultOf({str("walk"), str("planar"), params, in.col(kPlanarStart), in.num(5)});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(text(field(w, "reason")), "completed");
  EXPECT_EQ(scalarField(w, "steps"), 5);
  EXPECT_EQ(mxGetM(field(w, "qplus")), 5u);
  EXPECT_EQ(mxGetN(field(w, "qplus")), 5u);
  EXPECT_EQ(mxGetN(field(w, "period")), 5u);
  EXPECT_EQ(values(w, "period")[0], want.period);
  const std::vector<double> qplus = values(w, "qplus");
  EXPECT_EQ(std::vector<double>(qplus.end() - 5, qplus.end()), values(w, "q"))
      << "the walk ends in the last post-impact state";

  // a walker too slow to vault over its stance foot: the fall is the reason, not an error
  const mxArray* fall =
      resultOf({str("walk"), str("planar"), params, in.col({-0.27, 0.27, 0.2, 0, 0}), in.num(3)});
  ASSERT_NE(fall, nullptr);
  EXPECT_EQ(text(field(fall, "reason")), "fell");
  EXPECT_EQ(scalarField(fall, "steps"), 0);
  EXPECT_LT(std::cos(values(fall, "qend")[0]), 1e-6) << "hip on the ground";
}

// The road-to-chaos commands hand the engine's numbers through unchanged.
TEST_F(TavikWalk, PeriodicCascadeAndLyapunovGiveTheEnginesNumbers) {
  const mxArray* params = in.add(planarParams());
  const engine::Reduced guess{kGaitGuess[0], kGaitGuess[1], kGaitGuess[2]};
  const engine::PlanarParams p = std::get<engine::PlanarParams>(planarWalker().record);

  const auto g = engine::findPeriodicGait(p, {guess}, 2, {});
  const mxArray* r = resultOf({str("periodic"), str("planar"), params, in.col(kGaitGuess),
                               in.num(2), in.add(options({{"Progress", 0}}))});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(scalarField(r, "least_period"), 1) << "at 3 degrees the cycle is the gait";
  EXPECT_EQ(mxGetM(field(r, "x")), 3u);
  EXPECT_EQ(mxGetN(field(r, "x")), 2u);
  EXPECT_EQ(mxGetN(field(r, "J")), 6u);
  EXPECT_EQ(values(r, "half_angle"), g.halfAngles);
  EXPECT_EQ(scalarField(r, "spectral_radius"), g.spectralRadius);

  const auto c = engine::followCascade(p, {guess}, engine::Parameter::Slope, 3 * kDeg, 4.6 * kDeg,
                                       0.2 * kDeg, 1, {});
  const mxArray* cr = resultOf({str("cascade"), str("planar"), params, str("slope"),
                                in.row({3 * kDeg, 4.6 * kDeg, 0.2 * kDeg}), in.col(kGaitGuess),
                                in.num(1), in.add(options({{"Progress", 0}}))});
  ASSERT_NE(cr, nullptr);
  EXPECT_EQ(text(field(cr, "reason")), "completed");
  EXPECT_EQ(values(cr, "doublings"), c.doublings);
  const mxArray* branches = field(cr, "branches");
  ASSERT_EQ(mxGetNumberOfElements(branches), c.branches.size());
  EXPECT_EQ(harness::column(mxGetField(branches, 0, "values")), c.branches[0].values);
  EXPECT_EQ(mxGetNumberOfElements(field(cr, "bifurcations")), c.bifurcations.size());

  const auto l = engine::lyapunovExponent(p, guess, 10, 32, {});
  const mxArray* lr = resultOf({str("lyapunov"), str("planar"), params, in.col(kGaitGuess),
                                in.row({10, 32}), in.add(options({{"Progress", 0}}))});
  ASSERT_NE(lr, nullptr);
  EXPECT_EQ(scalarField(lr, "per_step"), l.perStep);
  EXPECT_EQ(scalarField(lr, "per_second_error"), l.perSecondError);
  EXPECT_EQ(scalarField(lr, "steps"), 32);
}

TEST_F(TavikWalk, SpatialHipWidthFlipsAtEveryHeelStrikeAndParamsStayAsGiven) {
  const mxArray* params = in.add(spatialParams(0.1));
  const mxArray* r = resultOf({str("step"), str("spatial"), params, in.col(kSpatialStart)});
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(text(field(r, "reason")), "heel strike");
  EXPECT_EQ(scalarField(r, "w"), -0.1) << "the next step belongs to the mirrored walker";
  EXPECT_EQ(mxGetScalar(mxGetField(params, 0, "w")), 0.1);

  const mxArray* w =
      resultOf({str("walk"), str("spatial"), params, in.col(kSpatialStart), in.num(10)});
  ASSERT_NE(w, nullptr);
  const std::vector<double> next = values(w, "w_next");
  ASSERT_GE(next.size(), 2u);
  for (std::size_t k = 0; k < next.size(); ++k)
    EXPECT_EQ(next[k], 0.1 * (k % 2 == 0 ? -1 : 1)) << "after step " << k + 1;
  EXPECT_EQ(text(field(w, "reason")), "rolled over");
  // kinetic energy is never gained at heel strike
  const std::vector<double> before = values(w, "Tminus"), after = values(w, "Tplus");
  for (std::size_t k = 0; k < before.size(); ++k) EXPECT_LE(after[k], before[k]);
}

TEST_F(TavikWalk, MapFixedPointAndContinuationAgreeWithEachOther) {
  const mxArray* params = in.add(planarParams());
  const mxArray* fp = resultOf({str("fixedpoint"), str("planar"), params, in.col(kGaitGuess)});
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(scalarField(fp, "converged"), 1);
  const std::vector<double> x = values(fp, "x");
  EXPECT_LT(scalarField(fp, "residual"), 1e-10);
  EXPECT_TRUE(mxIsComplex(field(fp, "eigs")));

  // the step map at the fixed point returns it, and its Jacobian is the fixed point's
  const mxArray* m = resultOf({str("map"), str("planar"), params, in.col(x)});
  ASSERT_NE(m, nullptr);
  const std::vector<double> P = values(m, "P"), J = values(m, "J"), Jfp = values(fp, "J");
  ASSERT_EQ(P.size(), 3u);
  ASSERT_EQ(J.size(), 9u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(P[k], x[k], 1e-10);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(J[k], Jfp[k], 1e-7);

  // continued from 3 to 3.5 degrees: the first point is that gait, the last at 3.5 degrees; at
  // the steps taken, or with OnRange at the range's three values
  for (const double onRange : {0, 1}) {
    const mxArray* c = resultOf({str("continue"), str("planar"), params, str("slope"),
                                 in.row({3 * kDeg, 3.5 * kDeg, 0.25 * kDeg}), in.col(kGaitGuess),
                                 in.add(options({{"OnRange", onRange}}))});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(text(field(c, "reason")), "completed");
    const std::size_t n = mxGetN(field(c, "x"));
    if (onRange != 0)
      ASSERT_EQ(n, 3u);
    else
      ASSERT_GE(n, 3u);
    EXPECT_EQ(values(c, "values").back(), 3.5 * kDeg);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(values(c, "x")[k], x[k], 1e-10);
    EXPECT_EQ(scalarField(field(c, "doubling"), "found"), 0) << "stable up to 3.5 degrees";
  }
}

TEST_F(TavikWalk, SpatialGaitOnARampHasItsMultipliersWithTheirModes) {
  const mxArray* params = in.add(spatialParams(0.05, 3 * kDeg));
  const std::vector<double> guess = {0, -0.271, 0, 1.092, -0.715};
  const mxArray* g = resultOf({str("fixedpoint"), str("spatial"), params, in.col(guess)});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(scalarField(g, "converged"), 1) << text(field(g, "detail"));
  EXPECT_EQ(values(g, "x").size(), 5u);
  EXPECT_EQ(values(g, "q").size(), 6u);
  EXPECT_TRUE(mxIsComplex(field(g, "eigs")));
  const mxArray* modes = field(g, "modes");
  ASSERT_TRUE(mxIsCell(modes));
  int roll = 0;
  for (int k = 0; k < 5; ++k) roll += text(mxGetCell(modes, k)) == "roll";
  EXPECT_EQ(roll, 2);
  EXPECT_GT(scalarField(g, "roll_radius"), 1);
  EXPECT_LT(scalarField(g, "pitch_radius"), 1);
  EXPECT_EQ(text(field(g, "stability")).rfind("unstable", 0), 0u);

  // the step map there gives the mirror image, for the mirrored walker
  const std::vector<double> x = values(g, "x");
  const mxArray* m = resultOf({str("map"), str("spatial"), params, in.col(x)});
  ASSERT_NE(m, nullptr);
  const std::vector<double> P = values(m, "P");
  const double mirror[] = {-1, 1, -1, 1, 1};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(P[k], mirror[k] * x[k], 1e-10);
  EXPECT_EQ(scalarField(m, "w_next"), -0.05);
  EXPECT_EQ(values(m, "J").size(), 25u);
}

TEST_F(TavikWalk, SpatialBranchControllerControlledWalkAndRollBasin) {
  const mxArray* quiet = in.add(options({{"Progress", 0}}));
  // the gait followed in w from the planar gait to the walker's own width
  const mxArray* c = resultOf({str("continue"), str("spatial"), in.add(spatialParams(0, 3 * kDeg)),
                               str("w"), in.row({0, 0.1, 0.02}), in.col(kSpatialGaitGuess), quiet});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(text(field(c, "reason")), "completed");
  EXPECT_EQ(text(field(c, "parameter")), "w");
  ASSERT_GE(mxGetN(field(c, "x")), 6u);
  EXPECT_EQ(values(c, "values").back(), 0.1);  // the last gait is the walker's own
  EXPECT_EQ(mxGetM(field(c, "modes")), 5u);
  EXPECT_EQ(mxGetNumberOfElements(field(c, "bifurcations")), 0u);
  for (double r : values(c, "roll_radius")) EXPECT_GT(r, 11);
  const std::vector<double> all = values(c, "x");
  const std::vector<double> gait(all.end() - 5, all.end());

  // the design, as the engine gives it
  const mxArray* params = in.add(spatialParams(0.1, 3 * kDeg));
  const mxArray* design = resultOf(
      {str("lqr"), str("spatial"), params, in.col(gait), in.zeros(0, 0), in.zeros(0, 0), quiet});
  ASSERT_NE(design, nullptr);
  ASSERT_EQ(scalarField(design, "designed"), 1) << text(field(design, "detail"));
  engine::Matrix5 Q{};
  for (int i = 0; i < 5; ++i) Q[i][i] = 1;
  engine::SpatialReduced guess;
  std::copy(gait.begin(), gait.end(), guess.begin());
  const engine::SpatialLqrResult direct =
      engine::designSpatialLqr({5, 10, 9.81, 1, 3 * kDeg, 0.1}, guess, Q, 1, {});
  ASSERT_EQ(direct.status, engine::Status::Ok);
  const std::vector<double> K = values(design, "K");
  ASSERT_EQ(K.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(K[i], direct.K[i]);
  EXPECT_LT(scalarField(design, "closed_radius"), 1);
  EXPECT_EQ(scalarField(design, "controllable"), 1);
  EXPECT_EQ(mxGetNumberOfElements(field(design, "uncontrollable")), 0u);
  EXPECT_EQ(values(design, "Jw").size(), 5u);

  // the map's width column is the design's
  const mxArray* m = resultOf({str("map"), str("spatial"), params, field(design, "x"), quiet});
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(values(m, "Jw")[i], direct.widthJacobian[i], 1e-9 * std::fabs(direct.B[2]));

  // from a milliradian of roll: the walk with the design as its controller, and without
  std::vector<double> start = values(design, "x");
  start[0] += 1e-3;
  const mxArray* walk = resultOf(
      {str("control"), str("spatial"), params, in.col(start), in.num(1000), design, quiet});
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(text(field(walk, "reason")), "completed");
  EXPECT_EQ(scalarField(walk, "steps"), 1000);
  EXPECT_EQ(values(walk, "widths").size(), 1000u);
  EXPECT_EQ(mxGetN(field(walk, "x")), 1001u);
  EXPECT_NEAR(scalarField(walk, "width_mean"), 0.1, 1e-4);
  EXPECT_LT(scalarField(walk, "width_std"), 1e-3);
  EXPECT_LT(values(walk, "deviation").back(), 1e-9);
  ArrayPtr passiveController = substitute::makeStruct(1, 1);
  substitute::setField(passiveController.get(), "x", substitute::makeColumn(values(design, "x")));
  substitute::setField(passiveController.get(), "w", substitute::makeScalar(0.1));
  substitute::setField(passiveController.get(), "K", substitute::makeRow({0, 0, 0, 0, 0}));
  const mxArray* passive = in.add(std::move(passiveController));
  const mxArray* fall = resultOf(
      {str("control"), str("spatial"), params, in.col(start), in.num(1000), passive, quiet});
  ASSERT_NE(fall, nullptr);
  EXPECT_EQ(text(field(fall, "reason")), "rolled over");
  EXPECT_LE(scalarField(fall, "steps"), 4);

  // the roll basin over roll and roll rate, passive (from the gait's guess) and controlled, on one
  // thread and on three
  std::vector<double> grid;
  for (double rate : {-0.05, 0.0, 0.05})
    for (double roll : {-0.01, 0.01}) {
      std::vector<double> x = values(design, "x");
      x[0] += roll;
      x[2] += rate;
      grid.insert(grid.end(), x.begin(), x.end());
    }
  const mxArray* X = in.add(substitute::makeDouble(5, 6, grid));
  for (const mxArray* gaitOrController : {in.col(gait), design}) {
    std::vector<double> outcomes[2];
    int run = 0;
    for (double threads : {1.0, 3.0}) {
      const mxArray* b =
          resultOf({str("basin"), str("spatial"), params, X, gaitOrController,
                    in.add(options({{"Threads", threads}, {"MaxSteps", 100}, {"Progress", 0}}))});
      ASSERT_NE(b, nullptr);
      const bool controlled = scalarField(b, "controlled") == 1;
      EXPECT_EQ(controlled, gaitOrController == design);
      for (double v : values(b, "outcome")) EXPECT_EQ(v, controlled ? 1 : 0);
      const mxArray* rolled = field(b, "rolled");
      for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(mxGetLogicals(rolled)[k], !controlled);
      outcomes[run] = values(b, "steps");
      ++run;
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
  }
}

TEST_F(TavikWalk, BatchesAreTheSameForAnyThreadCountAndPrintWholeLines) {
  const mxArray* params = in.add(planarParams());
  std::vector<double> grid;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) {
      grid.push_back(-0.35 + 0.05 * a);
      grid.push_back(0.8 + 0.15 * b);
      grid.push_back(0.35);
    }
  grid.insert(grid.end(), kGaitGuess.begin(), kGaitGuess.end());
  const mxArray* X = in.add(substitute::makeDouble(3, 17, grid));
  std::vector<std::vector<double>> outcomes;
  for (double threads : {1.0, 3.0, 0.0}) {
    const mxArray* b = resultOf({str("basin"), str("planar"), params, X, in.col(kGaitGuess),
                                 in.add(options({{"MaxSteps", 30}, {"Threads", threads}}))});
    ASSERT_NE(b, nullptr);
    std::vector<double> all = values(b, "outcome");
    for (double v : values(b, "steps")) all.push_back(v);
    for (double v : values(b, "period")) all.push_back(v);
    outcomes.push_back(all);
  }
  EXPECT_EQ(outcomes[0].size(), 3u * 17);
  for (std::size_t k = 1; k < outcomes.size(); ++k) {
    ASSERT_EQ(outcomes[k].size(), outcomes[0].size());
    for (std::size_t i = 0; i < outcomes[0].size(); ++i)
      EXPECT_TRUE(std::memcmp(&outcomes[k][i], &outcomes[0][i], sizeof(double)) == 0 ||
                  (std::isnan(outcomes[k][i]) && std::isnan(outcomes[0][i])))
          << "element " << i;
  }
  EXPECT_EQ(outcomes[0][16], 1) << "the gait's own cell reaches the gait";

  const mxArray* slopes = in.row({2 * kDeg, 3 * kDeg, 4.6 * kDeg});
  std::vector<double> first;
  for (double threads : {1.0, 2.0}) {
    records_.push_back(call(
        {str("sweep"), str("planar"), params, str("slope"), slopes, in.col(kGaitGuess),
         in.add(options({{"MaxSteps", 96}, {"Threads", threads}, {"ProgressInterval", 1e-3}}))}));
    const CallRecord& r = records_.back();
    ASSERT_FALSE(r.failed) << r.error;
    // progress lines come whole, each ended by a line feed
    EXPECT_TRUE(r.printed.empty() || r.printed.back() == '\n') << r.printed;
    const std::vector<double> angles = values(r.result.get(), "angles");
    EXPECT_EQ(angles.size(), 32u * 3);
    if (first.empty())
      first = angles;
    else
      EXPECT_EQ(0, std::memcmp(first.data(), angles.data(), first.size() * sizeof(double)));
    const mxArray* reasons = field(r.result.get(), "reason");
    ASSERT_TRUE(mxIsCell(reasons));
    EXPECT_EQ(text(mxGetCell(reasons, 0)), "completed");
  }
}

TEST_F(TavikWalk, ArraysThatCannotBeCreatedAreAnErrorNotACrash) {
  const mxArray* params = in.add(planarParams());
  const std::vector<const mxArray*> forms[] = {
      {str("step"), str("planar"), params, in.col(kPlanarStart)},
      {str("walk"), str("planar"), params, in.col(kPlanarStart), in.num(2)},
      {str("fixedpoint"), str("planar"), params, in.col(kGaitGuess)},
  };
  for (const auto& inputs : forms) {
    const std::size_t created = call(inputs).arraysCreated;
    ASSERT_GT(created, 3u);
    for (std::size_t nth = 1; nth <= created; ++nth) {
      substitute::failArrayCreation(static_cast<int>(nth));
      EXPECT_EQ(errorOf(inputs), "cannot create the result arrays (out of memory)")
          << "array " << nth;
    }
  }
}

// Every gait states its stability; a continuation names its boundaries, and a doubling it did not
// find is NaN with the engine's reason.
TEST_F(TavikWalk, GaitsStateStabilityAndContinuationsNameTheirBoundaries) {
  const mxArray* fast = resultOf(
      {str("fixedpoint"), str("planar"), in.add(planarParams()), in.col({-0.257, 1.21, 0.71})});
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(text(field(fast, "stability")), "unstable (|\u03bb| = 4.29)");
  EXPECT_FALSE(mxGetLogicals(field(fast, "stable"))[0]);
  EXPECT_NEAR(scalarField(fast, "spectral_radius"), 4.29, 5e-3);

  // at 5 degrees the gait is already past its doubling: going down it regains stability
  const mxArray* params = in.add(planarParams(5 * kDeg));
  const mxArray* start = resultOf({str("fixedpoint"), str("planar"), params, in.col(kGaitGuess)});
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(text(field(start, "stability")).rfind("unstable (|\u03bb| = ", 0), 0u);
  const mxArray* x = field(start, "x");
  const mxArray* down = resultOf({str("continue"), str("planar"), params, str("slope"),
                                  in.row({5 * kDeg, 4 * kDeg, -0.25 * kDeg}), x});
  ASSERT_NE(down, nullptr);
  const mxArray* doubling = field(down, "doubling");
  EXPECT_TRUE(mxGetLogicals(field(doubling, "found"))[0]);
  EXPECT_EQ(text(field(doubling, "detail")),
            "an eigenvalue is already below -1 at the start of the range");
  EXPECT_EQ(text(field(doubling, "direction")), "gains stability");
  const mxArray* list = field(down, "bifurcations");
  ASSERT_EQ(mxGetNumberOfElements(list), 1u);
  char kind[32];
  ASSERT_EQ(mxGetString(mxGetField(list, 0, "kind"), kind, sizeof kind), 0);
  EXPECT_STREQ(kind, "period doubling");
  EXPECT_NEAR(mxGetScalar(mxGetField(list, 0, "value")), scalarField(doubling, "value"), 1e-12);
  EXPECT_NEAR(mxGetPr(mxGetField(list, 0, "eigs"))[0], -1, 1e-6);

  // a range that never leaves the region beyond -1: nothing found, NaN throughout
  const mxArray* beyond = resultOf({str("continue"), str("planar"), params, str("slope"),
                                    in.row({5 * kDeg, 4.6 * kDeg, -0.2 * kDeg}), x});
  ASSERT_NE(beyond, nullptr);
  const mxArray* none = field(beyond, "doubling");
  EXPECT_FALSE(mxGetLogicals(field(none, "found"))[0]);
  EXPECT_EQ(text(field(none, "reason")),
            "an eigenvalue is already below -1 at the start of the range");
  EXPECT_TRUE(std::isnan(scalarField(none, "value")));
  for (double v : values(field(none, "gait"), "x")) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(mxGetNumberOfElements(field(beyond, "bifurcations")), 0u);
  for (double v : values(beyond, "spectral_radius")) EXPECT_GT(v, 1);
}

// The boundary command: the doubling slope along the curve over the mass ratios, each point with
// its gait; the curve command the same curve, and its kind read by name.
TEST_F(TavikWalk, BoundaryGivesTheDoublingSlopeForEachValue) {
  const mxArray* b = resultOf({str("boundary"), str("planar"), in.add(planarParams()), str("slope"),
                               in.row({3 * kDeg, 5 * kDeg, 0.25 * kDeg}), str("Mp/M"),
                               in.row({2, 2.2, 0.2}), in.col(kGaitGuess)});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(text(field(b, "reason")), "completed");
  EXPECT_EQ(text(field(b, "kind")), "period doubling");
  const std::vector<double> at = values(b, "at"), second = values(b, "values");
  ASSERT_GE(at.size(), 2u);
  EXPECT_NEAR(at[0] / kDeg, 4.3909, 1e-4);
  EXPECT_EQ(second.front(), 2);
  EXPECT_EQ(second.back(), 2.2);
  const mxArray* gaits = field(b, "gaits");
  ASSERT_EQ(mxGetNumberOfElements(gaits), at.size());
  EXPECT_NEAR(mxGetPr(mxGetField(gaits, 1, "eigs"))[0], -1, 1e-6);
  const mxArray* c =
      resultOf({str("curve"), str("planar"), in.add(planarParams()), str("period doubling"),
                str("slope"), in.row({3 * kDeg, 5 * kDeg, 0.25 * kDeg}), str("Mp/M"),
                in.row({2, 2.2, 0.2}), in.col(kGaitGuess)});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(values(c, "at"), at);
  EXPECT_EQ(errorOf({str("boundary"), str("planar"), in.add(planarParams()), str("slope"),
                     in.row({0.05, 0.08, 0.01}), str("slope"), in.row({2, 2.2, 0.2}),
                     in.col(kGaitGuess)}),
            "the two parameters of the boundary must differ");
  EXPECT_EQ(
      errorOf({str("curve"), str("planar"), in.add(planarParams()), str("flip"), str("slope"),
               in.row({0.05, 0.08, 0.01}), str("Mp/M"), in.row({2, 2.2, 0.2}), in.col(kGaitGuess)}),
      "the kind of curve must be 'period doubling', 'fold' or 'Neimark-Sacker', not 'flip'");
}

// Ctrl-C, injected: every long command stops at the next poll and ends with the host's interrupt,
// holding nothing; asked to, it first hands what it had done to tavik_walk_save.
TEST_F(TavikWalk, AnInterruptEndsEveryLongRunAndSavesWhatWasDone) {
  const mxArray* params = in.add(planarParams());
  std::vector<double> grid;
  // 20,000 starts: seconds of work, so that a run is still going at any interrupt below
  for (int k = 0; k < 20000; ++k) {
    grid.push_back(-0.35 + 0.000006 * k);
    grid.push_back(1.0);
    grid.push_back(0.38);
  }
  const mxArray* X = in.add(substitute::makeDouble(3, 20000, grid));
  std::vector<double> slopes;
  for (int k = 0; k < 200; ++k) slopes.push_back((2 + 0.01 * k) * kDeg);
  const mxArray* few = in.add(options({{"Threads", 2}, {"Progress", 0}}));
  // the spatial walker at w = 0 on 3 degrees, and 20,000 starts of its roll basin
  const mxArray* spatial = in.add(spatialParams(0, 3 * kDeg));
  std::vector<double> spatialGrid;
  for (int k = 0; k < 20000; ++k) {
    spatialGrid.insert(spatialGrid.end(), kSpatialGaitGuess.begin(), kSpatialGaitGuess.end());
    spatialGrid[5 * k] = 1e-6 * k;
  }
  const mxArray* spatialStarts = in.add(substitute::makeDouble(5, 20000, spatialGrid));
  const std::vector<const mxArray*> runs[] = {
      {str("walk"), str("planar"), params, in.col(kPlanarStart), in.num(200), few},
      {str("fixedpoint"), str("planar"), params, in.col(kGaitGuess), few},
      {str("continue"), str("planar"), params, str("slope"),
       in.row({3 * kDeg, 4 * kDeg, 0.01 * kDeg}), in.col(kGaitGuess), few},
      {str("sweep"), str("planar"), params, str("slope"), in.row(slopes), in.col(kGaitGuess), few},
      {str("basin"), str("planar"), params, X, in.col(kGaitGuess), few},
      {str("boundary"), str("planar"), params, str("slope"),
       in.row({3 * kDeg, 5 * kDeg, 0.25 * kDeg}), str("Mp/M"), in.row({2, 3, 0.1}),
       in.col(kGaitGuess), few},
      {str("continue"), str("spatial"), spatial, str("w"), in.row({0, 0.1, 0.001}),
       in.col(kSpatialGaitGuess), few},
      {str("control"), str("spatial"), spatial, in.col(kSpatialGaitGuess), in.num(100000),
       in.add(controller(0, 0)), few},
      {str("basin"), str("spatial"), spatial, spatialStarts, in.col(kSpatialGaitGuess), few},
  };
  // the first poll of a batch comes 0.1 s in, of a walk, a Newton search or a branch after its
  // first step, iteration or point
  for (const auto& inputs : runs) {
    substitute::injectInterrupt(1);
    const CallRecord r = call(inputs);
    EXPECT_TRUE(r.interrupted) << r.error;
    EXPECT_TRUE(r.error.empty());
    EXPECT_TRUE(r.interruptAcknowledged);
    EXPECT_GE(r.interruptPolls, 1);
    EXPECT_TRUE(r.functionsCalled.empty());
    EXPECT_EQ(r.scratchLeaked, 0u);
  }

  // the basin, asked to save, interrupted once some starts are walked: the cells walked carry
  // their outcome, the rest NaN
  ArrayPtr save = substitute::makeStruct(1, 1);
  substitute::setField(save.get(), "SaveTo", substitute::makeChar(u"partial.mat"));
  substitute::setField(save.get(), "Threads", substitute::makeScalar(2));
  substitute::setField(save.get(), "ProgressInterval", substitute::makeScalar(1e-3));
  const mxArray* saving = in.add(std::move(save));
  const mxArray* gait = resultOf({str("fixedpoint"), str("planar"), params, in.col(kGaitGuess)});
  ASSERT_NE(gait, nullptr);
  interruptOnceSomeAreDone("basin", "starts");
  const CallRecord r = call({str("basin"), str("planar"), params, X, field(gait, "x"), saving});
  EXPECT_TRUE(r.interrupted);
  ASSERT_EQ(r.functionsCalled, std::vector<std::string>{"tavik_walk_save"});
  const auto& args = r.functionArguments[0];
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(text(args[0].get()), "partial.mat");
  const std::vector<double> outcome = values(args[1].get(), "outcome");
  ASSERT_EQ(outcome.size(), 20000u);
  const auto walked =
      std::count_if(outcome.begin(), outcome.end(), [](double v) { return std::isfinite(v); });
  EXPECT_GT(walked, 0);
  EXPECT_LT(walked, 20000);
  for (double v : outcome) EXPECT_TRUE(std::isnan(v) || v == 0 || v == 1 || v == 2 || v == 3);

  // with no interrupt, SaveTo does nothing; a SaveTo that is no file name is rejected
  const CallRecord quiet =
      call({str("fixedpoint"), str("planar"), params, in.col(kGaitGuess), saving});
  EXPECT_FALSE(quiet.failed) << quiet.error;
  EXPECT_TRUE(quiet.functionsCalled.empty());
  std::vector<ArrayPtr> bad;
  bad.push_back(substitute::makeScalar(1));
  bad.push_back(substitute::makeChar(u"a\0b"s));  // a NUL would name another file
  bad.push_back(substitute::makeCell(1, 1));
  for (ArrayPtr& value : bad) {
    EXPECT_EQ(errorOf({str("fixedpoint"), str("planar"), params, in.col(kGaitGuess),
                       in.add(structWith("SaveTo", std::move(value)))}),
              "option SaveTo must be a file name (a character row, or '' for none)");
  }
}

// The terrain's long runs end at an interrupt like every other: the walkers finished before it
// are saved with the steps a whole run gives them, those not finished NaN.
TEST_F(TavikWalk, TerrainRunsEndAtAnInterruptAndSaveTheFinishedWalkers) {
  const mxArray* params = in.add(planarParams());
  const auto terrain = [&](std::vector<std::pair<std::string, double>> fields) {
    ArrayPtr t = options(std::move(fields));
    substitute::setField(t.get(), "gait", substitute::makeColumn(kGaitGuess));
    return in.add(std::move(t));
  };
  // runs that last far longer than the polls they are interrupted at, on any machine: minutes
  // of walkers, a chain whose mesh rows take seconds (each run here ends at its interrupt)
  const auto walkers = [&](double count) {
    return terrain({{"sigma", 0.002}, {"walkers", count}, {"seed", 7}});
  };
  const mxArray* many = walkers(20000);
  const mxArray* few = in.add(options({{"Threads", 2}, {"Progress", 0}, {"MaxSteps", 4000}}));
  ArrayPtr flat = substitute::makeStruct(1, 1);
  substitute::setField(flat.get(), "gait", substitute::makeColumn(kGaitGuess));
  substitute::setField(flat.get(), "dh", substitute::makeRow(std::vector<double>(4000, 0.0)));
  const std::vector<const mxArray*> runs[] = {
      {str("terrain"), str("planar"), params, str("walkers"), many, few},
      {str("terrain"), str("planar"), params, str("heights"), in.add(std::move(flat)), few},
      {str("terrain"), str("planar"), params, str("largest"), terrain({}), few},
      {str("terrain"), str("planar"), params, str("markov"),
       terrain({{"sigma", 0.003}, {"nodes", 300}, {"heights", 96}, {"explorers", 8}}), few},
  };
  for (const auto& inputs : runs) {
    for (int poll : {1, 3}) {
      substitute::injectInterrupt(poll);
      const CallRecord r = call(inputs);
      EXPECT_TRUE(r.interrupted) << text(inputs[3]) << " " << r.error;
      EXPECT_TRUE(r.error.empty());
      EXPECT_TRUE(r.interruptAcknowledged);
      EXPECT_GE(r.interruptPolls, poll);
      // it stops at once: the batch's last report, the chain's look after its solve
      EXPECT_LE(r.interruptPolls, poll + 3);
      EXPECT_TRUE(r.functionsCalled.empty());
      EXPECT_EQ(r.scratchLeaked, 0u);
    }
  }

  // a progress line at every poll, and the interrupt at the poll after one that reports a walker
  // done
  ArrayPtr save = options({{"Threads", 2}, {"MaxSteps", 4000}, {"ProgressInterval", 1e-3}});
  substitute::setField(save.get(), "SaveTo", substitute::makeChar(u"walkers.mat"));
  interruptOnceSomeAreDone("terrain walkers", "walkers");
  const CallRecord r =
      call({str("terrain"), str("planar"), params, str("walkers"), many, in.add(std::move(save))});
  EXPECT_TRUE(r.interrupted) << r.error;
  ASSERT_EQ(r.functionsCalled, std::vector<std::string>{"tavik_walk_save"});
  const mxArray* partial = r.functionArguments[0][1].get();
  EXPECT_EQ(text(field(partial, "reason")), "cancelled");
  const std::vector<double> steps = values(partial, "steps");
  ASSERT_EQ(steps.size(), 20000u);
  std::size_t finished = 0, last = 0;
  double sum = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (std::isnan(steps[i])) continue;
    ++finished;
    sum += steps[i];
    last = i;
  }
  EXPECT_GT(finished, 0u);
  EXPECT_LT(finished, steps.size());
  // the mean of no walker would be NaN, whatever its sign bit
  const double mean = scalarField(partial, "mean");
  if (finished == 0) {
    EXPECT_TRUE(std::isnan(mean)) << mean;
  } else {
    EXPECT_DOUBLE_EQ(mean, sum / static_cast<double>(finished));
  }

  // each finished walker took the steps a whole run gives it (walker k is the same in any run)
  const mxArray* whole = resultOf({str("terrain"), str("planar"), params, str("walkers"),
                                   walkers(static_cast<double>(last + 1)), few});
  ASSERT_NE(whole, nullptr);
  const std::vector<double> all = values(whole, "steps");
  ASSERT_EQ(all.size(), last + 1);
  for (std::size_t i = 0; i <= last; ++i) {
    if (std::isnan(steps[i])) continue;
    EXPECT_EQ(steps[i], all[i]) << "walker " << i + 1;
  }
}

// Progress lines: whole lines, with the work done, the time so far and the time left.
TEST_F(TavikWalk, ProgressLinesEstimateTheTimeLeft) {
  std::vector<double> slopes;
  for (int k = 0; k < 60; ++k) slopes.push_back((2 + 0.04 * k) * kDeg);
  const CallRecord r =
      call({str("sweep"), str("planar"), in.add(planarParams()), str("slope"), in.row(slopes),
            in.col(kGaitGuess), in.add(options({{"Threads", 1}, {"ProgressInterval", 1e-3}}))});
  ASSERT_FALSE(r.failed) << r.error;
  ASSERT_FALSE(r.printed.empty());
  std::size_t lines = 0, estimates = 0;
  for (std::size_t at = 0; at < r.printed.size();) {
    const std::size_t end = r.printed.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a line not ended: " << r.printed.substr(at);
    const std::string line = r.printed.substr(at, end - at);
    unsigned done = 0, total = 0;
    double seconds = 0, left = 0;
    char unit[16];
    if (std::sscanf(line.c_str(), "tavik_walk sweep: %u of %u %15[a-z], %lf s, about %lf s left",
                    &done, &total, unit, &seconds, &left) == 5) {
      ++estimates;
      EXPECT_LT(done, total);
    } else {
      EXPECT_EQ(std::sscanf(line.c_str(), "tavik_walk sweep: %u of %u %15[a-z], %lf s", &done,
                            &total, unit, &seconds),
                4)
          << line;
    }
    EXPECT_STREQ(unit, "values");
    EXPECT_EQ(total, 60u);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    ++lines;
    at = end + 1;
  }
  EXPECT_GE(estimates, 1u);
  EXPECT_EQ(r.printed.substr(r.printed.rfind("tavik_walk")),
            r.printed.substr(r.printed.rfind("tavik_walk sweep: 60 of 60 values")));
}

}  // namespace
